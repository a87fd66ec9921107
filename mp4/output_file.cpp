#include "mp4/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace mp4 {
namespace {

constexpr size_t kBufferSize = 1 << 20;

Error IoError(int err, const std::string& what, const std::string& path) {
  return Error::Io(err, what + " " + path + ": " + std::strerror(err));
}

}  // namespace

Result<OutputFile> OutputFile::Create(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return IoError(errno, "cannot create", path);
  return OutputFile(fd, 0, path);
}

Result<OutputFile> OutputFile::CreateBeside(const std::string& path, unsigned mode, std::string& tempPath) {
  std::string name = path + ".tmp-XXXXXX";
  int fd = ::mkstemp(name.data());
  if (fd < 0) return IoError(errno, "cannot create a temporary file beside", path);
  if (::fchmod(fd, mode_t(mode & 07777)) != 0) {
    int err = errno;
    ::close(fd);
    ::unlink(name.c_str());
    errno = err;
    return IoError(err, "cannot set the permissions of", name);
  }
  tempPath = name;
  return OutputFile(fd, 0, name);
}

Result<OutputFile> OutputFile::OpenExisting(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return IoError(errno, "cannot open", path);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    errno = err;
    return IoError(err, "cannot stat", path);
  }
  return OutputFile(fd, uint64_t(st.st_size), path);
}

OutputFile::OutputFile(OutputFile&& o) noexcept
    : fd_(o.fd_), written_(o.written_), buffer_(std::move(o.buffer_)), path_(std::move(o.path_)) {
  o.fd_ = -1;
}

OutputFile& OutputFile::operator=(OutputFile&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) (void)Close();
    fd_ = o.fd_;
    written_ = o.written_;
    buffer_ = std::move(o.buffer_);
    path_ = std::move(o.path_);
    o.fd_ = -1;
  }
  return *this;
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) (void)Close();
}

Result<void> OutputFile::WriteAll(uint64_t offset, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, off_t(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return IoError(errno, "cannot write", path_);
    }
    if (n == 0) return IoError(ENOSPC, "cannot write", path_);
    done += size_t(n);
  }
  return {};
}

Result<void> OutputFile::Append(std::span<const uint8_t> bytes) {
  if (fd_ < 0) return Error::Invalid("file is closed");
  if (buffer_.size() + bytes.size() > kBufferSize) MP4_TRY(Flush());
  if (bytes.size() >= kBufferSize) {
    MP4_TRY(WriteAll(written_, bytes));
    written_ += bytes.size();
    return {};
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  return {};
}

Result<void> OutputFile::Flush() {
  if (fd_ < 0) return Error::Invalid("file is closed");
  if (buffer_.empty()) return {};
  MP4_TRY(WriteAll(written_, buffer_));
  written_ += buffer_.size();
  buffer_.clear();
  return {};
}

Result<void> OutputFile::WriteAt(uint64_t offset, std::span<const uint8_t> bytes) {
  MP4_TRY(Flush());
  if (offset > written_ || bytes.size() > written_ - offset)
    return Error::Invalid("patch outside the written file");
  return WriteAll(offset, bytes);
}

Result<void> OutputFile::Sync() {
  MP4_TRY(Flush());
  if (::fsync(fd_) != 0) return IoError(errno, "cannot sync", path_);
  return {};
}

Result<void> OutputFile::Close() {
  if (fd_ < 0) return {};
  Result<void> flushed = Flush();
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && flushed.ok()) return IoError(errno, "cannot close", path_);
  return flushed;
}

}  // namespace mp4
