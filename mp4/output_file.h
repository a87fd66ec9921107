// OutputFile: a file written at its end through a buffer, with patches at earlier offsets.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "mp4/result.h"

namespace mp4 {

/// Every failed system call comes back as ErrorKind::Io with its errno; a short write (a full
/// disk) is ENOSPC. Nothing is dropped silently.
class OutputFile {
 public:
  /// Creates or truncates `path` (mode 0666 before the umask). errno is left as open() set it.
  static Result<OutputFile> Create(const std::string& path);
  /// Creates a new file with a unique name beside `path` (same folder, for a rename over it)
  /// with the given permission bits; `tempPath` receives its name.
  static Result<OutputFile> CreateBeside(const std::string& path, unsigned mode, std::string& tempPath);
  /// Opens an existing file for writing; appends go after its current end.
  static Result<OutputFile> OpenExisting(const std::string& path);

  OutputFile() = default;  // not open
  OutputFile(OutputFile&& o) noexcept;
  OutputFile& operator=(OutputFile&& o) noexcept;
  ~OutputFile();  // writes what is buffered (errors lost: call Close to see them)

  uint64_t position() const { return written_ + buffer_.size(); }
  Result<void> Append(std::span<const uint8_t> bytes);
  /// Writes at an earlier offset (the buffer is written first).
  Result<void> WriteAt(uint64_t offset, std::span<const uint8_t> bytes);
  Result<void> Flush();
  /// Flush, then fsync: once it succeeds the bytes are on the disk.
  Result<void> Sync();
  Result<void> Close();
  bool isOpen() const { return fd_ >= 0; }

 private:
  OutputFile(int fd, uint64_t end, std::string path) : fd_(fd), written_(end), path_(std::move(path)) {}
  Result<void> WriteAll(uint64_t offset, std::span<const uint8_t> bytes);

  int fd_ = -1;
  uint64_t written_ = 0;  // bytes in the file (the buffer goes after them)
  std::vector<uint8_t> buffer_;
  std::string path_;
};

}  // namespace mp4
