// OutputFile: a file written at its end through a buffer, with patches at earlier offsets.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "mp4/result.h"
#include "platform/files.h"

namespace mp4 {

/// Every failed system call comes back as ErrorKind::Io with the system's code; a short write
/// (a full disk) is platform::kErrorDiskFull. Nothing is dropped silently.
class OutputFile {
 public:
  /// Creates or truncates `path` (with the system's default permissions).
  static Result<OutputFile> Create(const std::string& path);
  /// Creates a new file with a unique name beside `path` (same folder, for a move over it with
  /// platform::MoveFileReplacing) with the permissions of `path`; `tempPath` receives its name.
  static Result<OutputFile> CreateBeside(const std::string& path, std::string& tempPath);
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
  /// Cuts the file back to `size` bytes (what is buffered is dropped); appends go after them.
  Result<void> CutTo(uint64_t size);
  /// Flush, then sync: once it succeeds the bytes are on the disk.
  Result<void> Sync();
  Result<void> Close();
  bool isOpen() const { return file_.has_value(); }

 private:
  OutputFile(platform::File file, uint64_t end, std::string path)
      : file_(std::move(file)), written_(end), path_(std::move(path)) {}
  Result<void> WriteAll(uint64_t offset, std::span<const uint8_t> bytes);

  std::optional<platform::File> file_;
  uint64_t written_ = 0;  // bytes in the file (the buffer goes after them)
  std::vector<uint8_t> buffer_;
  std::string path_;
};

}  // namespace mp4
