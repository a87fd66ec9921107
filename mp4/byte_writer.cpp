/*
 * Out-of-line members of ByteWriter, both of which grow the output at its end.
 */
#include "mp4/byte_writer.h"

namespace mp4 {

void ByteWriter::Zeros(size_t n) { out_.insert(out_.end(), n, 0); }

void ByteWriter::Append(const void* data, size_t n) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  out_.insert(out_.end(), bytes, bytes + n);
}

}  // namespace mp4
