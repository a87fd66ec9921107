/*
 * Serves byte ranges from an open file or a memory buffer through one interface. Both kinds test
 * the range against their size before touching a byte, so a range past the end gives Truncated,
 * not a platform error. A file's size is taken once, when it is opened, and later reads are
 * checked against that value.
 */
#include "mp4/source.h"

#include <cstring>

#include "platform/files.h"
#include "platform/last_error.h"

namespace mp4 {
namespace {

// Subtracting after the first test avoids the wrap that offset + n could have. With size 100 and
// offset 90, n = 10 passes and 11 fails; an empty range at offset 100 passes.
bool RangeOk(uint64_t offset, uint64_t n, uint64_t size) { return offset <= size && n <= size - offset; }

// The failure the last platform call reported.
Error IoError(const std::string& what) {
  const uint32_t code = platform::GetLastError();
  return Error::Io(code, what + ": " + platform::ErrorMeaning(code));
}

class FileSource final : public ByteSource {
 public:
  FileSource(platform::File file, uint64_t size) : file_(std::move(file)), size_(size) {}
  uint64_t size() const override { return size_; }
  Result<void> ReadAt(uint64_t offset, std::span<uint8_t> out) const override {
    if (!RangeOk(offset, out.size(), size_)) return Error::Truncated("read past the end of the file");
    size_t done = 0;
    if (!file_.ReadAt(offset, out.data(), out.size(), &done)) return IoError("read failed");
    // The range was within the size taken at opening, so a short read is an error; `out` may then
    // be partly filled.
    if (done < out.size()) return Error::Truncated("file shorter than when it was opened");
    return {};
  }

 private:
  platform::File file_;
  uint64_t size_;
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  uint64_t size() const override { return bytes_.size(); }
  Result<void> ReadAt(uint64_t offset, std::span<uint8_t> out) const override {
    if (!RangeOk(offset, out.size(), bytes_.size())) return Error::Truncated("read past the end of the data");
    // An empty span or vector may have a null data pointer, which memcpy must not get even for
    // zero bytes.
    if (!out.empty()) std::memcpy(out.data(), bytes_.data() + offset, out.size());
    return {};
  }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace

Result<std::unique_ptr<ByteSource>> ByteSource::OpenFile(const std::string& path) {
  // A folder or a device is refused by the open, before any read could block on it.
  std::optional<platform::File> file = platform::File::OpenForReading(path.c_str());
  if (!file) return IoError("cannot open " + path);
  const std::optional<uint64_t> size = file->Size();
  if (!size) return IoError("cannot stat " + path);
  return std::unique_ptr<ByteSource>(new FileSource(std::move(*file), *size));
}

std::unique_ptr<ByteSource> ByteSource::FromMemory(std::vector<uint8_t> bytes) {
  return std::make_unique<MemorySource>(std::move(bytes));
}

}  // namespace mp4
