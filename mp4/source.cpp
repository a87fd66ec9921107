#include "mp4/source.h"

#include <algorithm>
#include <cstring>
#include <vector>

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

// Reads smaller than the window are served from a window of the file read ahead of them: the
// reader asks for one access unit (a few hundred bytes) at a time, and under Wine every call
// to the system is a round trip to its server. Larger reads go to the file directly.
class FileSource final : public ByteSource {
 public:
  static constexpr size_t kWindow = 64 * 1024;

  FileSource(platform::File file, uint64_t size) : file_(std::move(file)), size_(size) {}
  uint64_t size() const override { return size_; }
  Result<void> ReadAt(uint64_t offset, std::span<uint8_t> out) const override {
    if (!RangeOk(offset, out.size(), size_)) return Error::Truncated("read past the end of the file");
    if (out.size() >= kWindow) return ReadFile(offset, out);
    if (offset < windowStart_ || offset - windowStart_ + out.size() > windowLength_) {
      window_.resize(kWindow);
      const size_t wanted = static_cast<size_t>(std::min<uint64_t>(kWindow, size_ - offset));
      windowLength_ = 0;
      size_t done = 0;
      if (!file_.ReadAt(offset, window_.data(), wanted, &done)) return IoError("read failed");
      windowStart_ = offset;
      windowLength_ = done;
      if (done < out.size()) return Error::Truncated("file shorter than when it was opened");
    }
    if (!out.empty()) std::memcpy(out.data(), window_.data() + (offset - windowStart_), out.size());
    return {};
  }

 private:
  Result<void> ReadFile(uint64_t offset, std::span<uint8_t> out) const {
    size_t done = 0;
    if (!file_.ReadAt(offset, out.data(), out.size(), &done)) return IoError("read failed");
    if (done < out.size()) return Error::Truncated("file shorter than when it was opened");
    return {};
  }

  platform::File file_;
  uint64_t size_;
  // What was read ahead: windowLength_ bytes of the file from windowStart_.
  mutable std::vector<uint8_t> window_;
  mutable uint64_t windowStart_ = 0;
  mutable size_t windowLength_ = 0;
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
