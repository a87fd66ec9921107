#include "mp4/source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mp4 {
namespace {

bool RangeOk(uint64_t offset, uint64_t n, uint64_t size) {
  return offset <= size && n <= size - offset;
}

class FileSource final : public ByteSource {
 public:
  FileSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
  ~FileSource() override { ::close(fd_); }
  uint64_t size() const override { return size_; }
  Result<void> ReadAt(uint64_t offset, std::span<uint8_t> out) const override {
    if (!RangeOk(offset, out.size(), size_)) return Error::Truncated("read past the end of the file");
    size_t done = 0;
    while (done < out.size()) {
      ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, off_t(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return Error::Io(errno, std::string("read failed: ") + std::strerror(errno));
      }
      if (n == 0) return Error::Truncated("file shorter than when it was opened");
      done += size_t(n);
    }
    return {};
  }

 private:
  int fd_;
  uint64_t size_;
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  uint64_t size() const override { return bytes_.size(); }
  Result<void> ReadAt(uint64_t offset, std::span<uint8_t> out) const override {
    if (!RangeOk(offset, out.size(), bytes_.size())) return Error::Truncated("read past the end of the data");
    if (!out.empty()) std::memcpy(out.data(), bytes_.data() + offset, out.size());
    return {};
  }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace

Result<std::unique_ptr<ByteSource>> ByteSource::OpenFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Error::Io(errno, "cannot open " + path + ": " + std::strerror(errno));
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    errno = err;
    return Error::Io(err, "cannot stat " + path);
  }
  if (!S_ISREG(st.st_mode)) {
    // A folder or a device is refused here, before any read could block on it.
    ::close(fd);
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return Error::Io(errno, path + " is not a regular file");
  }
  return std::unique_ptr<ByteSource>(new FileSource(fd, uint64_t(st.st_size)));
}

std::unique_ptr<ByteSource> ByteSource::FromMemory(std::vector<uint8_t> bytes) {
  return std::make_unique<MemorySource>(std::move(bytes));
}

}  // namespace mp4
