// ByteSource: random access to the bytes of a file or of a memory buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "mp4/result.h"

namespace mp4 {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t size() const = 0;
  /// Fills `out` from `offset`. Truncated when the range passes the end, Io on a read error.
  virtual Result<void> ReadAt(uint64_t offset, std::span<uint8_t> out) const = 0;

  /// Opens a regular file read-only. A failure carries the system's code (a folder, pipe or
  /// device is platform::kErrorAccessDenied).
  static Result<std::unique_ptr<ByteSource>> OpenFile(const std::string& path);
  static std::unique_ptr<ByteSource> FromMemory(std::vector<uint8_t> bytes);
};

}  // namespace mp4
