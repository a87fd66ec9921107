/*
 * Collects appended bytes in a buffer and hands them to the platform file in large blocks, while
 * still allowing patches and cuts in what is already written. written_ is where the next block
 * goes, and buffer_ holds the bytes that follow it. Append fills the buffer and Flush moves it to
 * the file through WriteAll. WriteAt, Sync and Close flush first, so they act on everything
 * appended so far.
 */
#include "mp4/output_file.h"

#include "platform/last_error.h"

namespace mp4 {
namespace {

constexpr size_t kBufferSize = 1 << 20;

// The failure the last platform call reported.
Error IoError(const std::string& what, const std::string& path) {
  // Taken before the message is built, because building it may overwrite the thread's last error.
  const uint32_t code = platform::GetLastError();
  return Error::Io(code, what + " " + path + ": " + platform::ErrorMeaning(code));
}

}  // namespace

Result<OutputFile> OutputFile::Create(const std::string& path) {
  std::optional<platform::File> file = platform::File::CreateOrTruncate(path.c_str());
  if (!file) return IoError("cannot create", path);
  return OutputFile(std::move(*file), 0, path);
}

Result<OutputFile> OutputFile::CreateBeside(const std::string& path, std::string& tempPath) {
  std::string name;
  std::optional<platform::File> file = platform::File::CreateBeside(path.c_str(), &name);
  if (!file) return IoError("cannot create a temporary file beside", path);
  tempPath = name;
  return OutputFile(std::move(*file), 0, name);
}

Result<OutputFile> OutputFile::OpenExisting(const std::string& path) {
  std::optional<platform::File> file = platform::File::OpenForUpdate(path.c_str());
  if (!file) return IoError("cannot open", path);
  const std::optional<uint64_t> size = file->Size();
  if (!size) return IoError("cannot stat", path);
  return OutputFile(std::move(*file), *size, path);
}

OutputFile::OutputFile(OutputFile&& o) noexcept
    : file_(std::move(o.file_)),
      written_(o.written_),
      buffer_(std::move(o.buffer_)),
      path_(std::move(o.path_)) {
  // A moved-from optional still holds a value, so without the reset isOpen() would stay true and
  // the destructor would close a file this object no longer owns.
  o.file_.reset();
}

OutputFile& OutputFile::operator=(OutputFile&& o) noexcept {
  if (this != &o) {
    if (isOpen()) (void)Close();
    file_ = std::move(o.file_);
    written_ = o.written_;
    buffer_ = std::move(o.buffer_);
    path_ = std::move(o.path_);
    o.file_.reset();
  }
  return *this;
}

OutputFile::~OutputFile() {
  if (isOpen()) (void)Close();
}

Result<void> OutputFile::WriteAll(uint64_t offset, std::span<const uint8_t> bytes) {
  if (!file_->WriteAt(offset, bytes.data(), bytes.size())) return IoError("cannot write", path_);
  return {};
}

Result<void> OutputFile::Append(std::span<const uint8_t> bytes) {
  if (!isOpen()) return Error::Invalid("file is closed");
  if (buffer_.size() + bytes.size() > kBufferSize) MP4_TRY(Flush());
  // The buffer is empty here: any buffered byte plus a block this large exceeds the limit, so the
  // flush above has run. The block can therefore go straight to written_ without overtaking older
  // bytes.
  if (bytes.size() >= kBufferSize) {
    MP4_TRY(WriteAll(written_, bytes));
    written_ += bytes.size();
    return {};
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  return {};
}

Result<void> OutputFile::Flush() {
  if (!isOpen()) return Error::Invalid("file is closed");
  if (buffer_.empty()) return {};
  // If this fails, written_ and buffer_ keep their values, so a later Flush writes the same bytes
  // at the same offset.
  MP4_TRY(WriteAll(written_, buffer_));
  written_ += buffer_.size();
  buffer_.clear();
  return {};
}

Result<void> OutputFile::CutTo(uint64_t size) {
  if (!isOpen()) return Error::Invalid("file is closed");
  buffer_.clear();
  if (size > written_) return Error::Invalid("cut past the end of the file");
  if (!file_->Truncate(size)) return IoError("cannot cut", path_);
  written_ = size;
  return {};
}

Result<void> OutputFile::WriteAt(uint64_t offset, std::span<const uint8_t> bytes) {
  MP4_TRY(Flush());
  // Subtracting instead of adding avoids overflow with a huge offset. With 100 bytes written, 10
  // bytes at offset 90 fit and 11 are refused, so a patch cannot move the end of the file.
  if (offset > written_ || bytes.size() > written_ - offset)
    return Error::Invalid("patch outside the written file");
  return WriteAll(offset, bytes);
}

Result<void> OutputFile::Sync() {
  MP4_TRY(Flush());
  if (!file_->Sync()) return IoError("cannot sync", path_);
  return {};
}

Result<void> OutputFile::Close() {
  if (!isOpen()) return {};
  Result<void> flushed = Flush();
  // The file leaves the object before it is closed, so the object counts as closed whatever the
  // outcome, and a second Close succeeds without doing anything. If both steps fail, the flush
  // error is the one returned.
  platform::File file = std::move(*file_);
  file_.reset();
  if (!file.Close() && flushed.ok()) return IoError("cannot close", path_);
  return flushed;
}

}  // namespace mp4
