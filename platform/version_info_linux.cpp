/*
 * Reads a module's version out of its ELF file and serves it through Win32-shaped calls. A
 * bounds-checked file sits under a reader that hides class and byte order; the note search runs on
 * top, over sections and then over segments. The block calls resolve a name to a path, read the
 * version from disk each time and pack it into a tagged structure, which the query call recognises
 * by that tag and size. Failures are reported through the last-error value.
 */
#include "platform/version_info.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/last_error.h"
#include "platform/module.h"

namespace platform {
namespace {

// Reads a module file at offsets that are checked against its size before every read.
class BoundedFile {
 public:
  // Opens the file and records its size or the reason for failure. When open fails, fstat is
  // skipped, so errno is still open's. Directories, devices and the like count as a bad format,
  // and the size stays 0.
  explicit BoundedFile(const char* path) : fd_(::open(path, O_RDONLY | O_CLOEXEC)) {
    struct stat info {};
    if (fd_ >= 0 && ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode))
      size_ = static_cast<uint64_t>(info.st_size);
    else error_ = fd_ < 0 ? ErrorFromErrno(errno) : kErrorBadExeFormat;
  }
  ~BoundedFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  // The descriptor has one owner; a copy would close it twice.
  BoundedFile(const BoundedFile&) = delete;
  BoundedFile& operator=(const BoundedFile&) = delete;

  uint32_t error() const { return error_; }
  uint64_t size() const { return size_; }
  // Compares by subtraction because offset + length could wrap for values taken from a damaged
  // file. With size 100, offset 90 and length 20, 20 exceeds the remaining 10 and the range is
  // refused.
  bool Holds(uint64_t offset, uint64_t length) const { return offset <= size_ && length <= size_ - offset; }

  // A short read, as when the file shrinks after it was opened, counts as failure.
  bool Read(uint64_t offset, void* out, size_t length) const {
    if (error_ || !Holds(offset, length)) return false;
    return ::pread(fd_, out, length, off_t(offset)) == ssize_t(length);
  }

 private:
  int fd_;
  uint64_t size_ = 0;
  uint32_t error_ = kErrorSuccess;
};

// Fields of either ELF class and either byte order.
class ElfReader {
 public:
  ElfReader(const BoundedFile& file, bool wide, bool bigEndian)
      : file_(file), wide_(wide), bigEndian_(bigEndian) {}

  bool wide() const { return wide_; }

  // Assembles the value from its lowest byte up, whatever the host's own order. The bytes 01 02
  // give 0x0201 from a little-endian file and 0x0102 from a big-endian one. The width must not
  // exceed 8, the size of the buffer.
  std::optional<uint64_t> Field(uint64_t offset, size_t width) const {
    uint8_t bytes[8];
    if (!file_.Read(offset, bytes, width)) return std::nullopt;
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i)
      value |= static_cast<uint64_t>(bytes[bigEndian_ ? width - 1 - i : i]) << (8 * i);
    return value;
  }
  // A field that is 4 bytes in 32-bit files and 8 in 64-bit ones.
  std::optional<uint64_t> Word(uint64_t offset) const { return Field(offset, wide_ ? 8 : 4); }

  const BoundedFile& file() const { return file_; }

 private:
  // Held by reference, so the file must outlive the reader.
  const BoundedFile& file_;
  bool wide_;
  bool bigEndian_;
};

// Rounds up to a multiple: 6 with alignment 4 is (6 + 3) / 4 * 4 = 8. The alignment must not be
// zero.
uint64_t AlignUp(uint64_t value, uint64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// Walks the notes in [offset, offset + size) for ours.
std::optional<FileVersion> FindNote(const ElfReader& elf, uint64_t offset, uint64_t size,
                                    uint64_t alignment) {
  if (!elf.file().Holds(offset, size)) return std::nullopt;
  // Values such as 0 or 1 are treated as 4, which also keeps AlignUp from dividing by zero.
  alignment = alignment == 8 ? 8 : 4;
  const uint64_t end = offset + size;
  // Twelve bytes are the three size and type fields. The subtraction cannot wrap, since offset
  // starts at or below end and advances only to a next that was checked against it.
  while (end - offset >= 12) {
    const auto nameSize = elf.Field(offset, 4), descriptionSize = elf.Field(offset + 4, 4),
               type = elf.Field(offset + 8, 4);
    if (!nameSize || !descriptionSize || !type) return std::nullopt;
    const uint64_t name = offset + 12;
    const uint64_t description = name + AlignUp(*nameSize, alignment);  // sizes are 32-bit: no overflow
    const uint64_t next = description + AlignUp(*descriptionSize, alignment);
    if (next > end) return std::nullopt;
    char text[6];
    // The name size counts the terminating zero, hence 6 for "Quarn", and the comparison includes
    // it. Our note has its name at 12, its description at 20 and its end at 28, under either
    // alignment.
    if (*nameSize == 6 && *type == kFileVersionNoteType && *descriptionSize == 8 &&
        elf.file().Read(name, text, 6) && std::memcmp(text, "Quarn", 6) == 0) {
      uint16_t parts[4];
      for (int i = 0; i < 4; ++i) {
        const auto part = elf.Field(description + 2 * static_cast<uint64_t>(i), 2);
        if (!part) return std::nullopt;
        parts[i] = uint16_t(*part);
      }
      return FileVersion{parts[0], parts[1], parts[2], parts[3]};
    }
    offset = next;
  }
  return std::nullopt;
}

// A table of `count` entries of `entrySize` bytes at `offset`, checked to lie in the file.
bool TableFits(const ElfReader& elf, uint64_t offset, uint64_t count, uint64_t entrySize) {
  // The division bounds count first, so the product in the second test cannot overflow.
  return entrySize != 0 && count <= elf.file().size() / entrySize &&
         elf.file().Holds(offset, count * entrySize);
}

// The error follows the progress made: the file's own error, then a bad format until the ELF
// header has been read, then "not found" for a valid file without our note. It is meaningful only
// when no version is returned.
std::optional<FileVersion> ReadVersion(const char* path, uint32_t& error) {
  BoundedFile file(path);
  if ((error = file.error())) return std::nullopt;
  unsigned char ident[EI_NIDENT];
  error = kErrorBadExeFormat;
  if (!file.Read(0, ident, sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0) return std::nullopt;
  if ((ident[EI_CLASS] != ELFCLASS32 && ident[EI_CLASS] != ELFCLASS64) ||
      (ident[EI_DATA] != ELFDATA2LSB && ident[EI_DATA] != ELFDATA2MSB))
    return std::nullopt;
  const ElfReader elf(file, ident[EI_CLASS] == ELFCLASS64, ident[EI_DATA] == ELFDATA2MSB);
  const bool wide = elf.wide();
  // Header offsets differ by class because addresses and offsets widen from 4 to 8 bytes: the
  // section table's offset is at 32 in a 32-bit file and at 40 in a 64-bit one.
  const auto phoff = elf.Word(wide ? 32 : 28), shoff = elf.Word(wide ? 40 : 32);
  const auto phentsize = elf.Field(wide ? 54 : 42, 2), phnum = elf.Field(wide ? 56 : 44, 2);
  const auto shentsize = elf.Field(wide ? 58 : 46, 2);
  auto shnum = elf.Field(wide ? 60 : 48, 2);
  if (!phoff || !shoff || !phentsize || !phnum || !shentsize || !shnum) return std::nullopt;
  error = kErrorResourceTypeNotFound;

  // Sections first; with more than 0xFF00 of them the count is in section 0's size.
  if (*shoff != 0 && *shnum == 0) shnum = elf.Word(*shoff + (wide ? 32 : 20));
  // An unusable section table is not final; the segments below are still tried.
  if (*shoff != 0 && shnum && TableFits(elf, *shoff, *shnum, *shentsize)) {
    for (uint64_t i = 0; i < *shnum; ++i) {
      const uint64_t at = *shoff + i * *shentsize;
      const auto type = elf.Field(at + 4, 4);
      if (!type || *type != SHT_NOTE) continue;
      const auto offset = elf.Word(at + (wide ? 24 : 16)), size = elf.Word(at + (wide ? 32 : 20));
      const auto alignment = elf.Word(at + (wide ? 48 : 32));
      // An unreadable entry is skipped, as another may still hold the note.
      if (!offset || !size || !alignment) continue;
      if (auto version = FindNote(elf, *offset, *size, *alignment)) return version;
    }
  }
  // Then note segments, for files whose section table was stripped.
  if (*phoff != 0 && TableFits(elf, *phoff, *phnum, *phentsize)) {
    for (uint64_t i = 0; i < *phnum; ++i) {
      const uint64_t at = *phoff + i * *phentsize;
      const auto type = elf.Field(at, 4);
      if (!type || *type != PT_NOTE) continue;
      const auto offset = elf.Word(at + (wide ? 8 : 4)), size = elf.Word(at + (wide ? 32 : 16));
      const auto alignment = elf.Word(at + (wide ? 48 : 28));
      if (!offset || !size || !alignment) continue;
      if (auto version = FindNote(elf, *offset, *size, *alignment)) return version;
    }
  }
  return std::nullopt;
}

constexpr char kBlockTag[4] = {'Q', 'V', 'B', '1'};

// The block handed to callers: 8 bytes of tag and size, then the 52 bytes of fixed information.
// VerQueryValue depends on this layout.
struct VersionBlock {
  char tag[4];
  uint32_t size;
  FixedFileInfo fixed;
};

// A name that is not a loaded module is taken as a path. That miss is no failure to the caller, so
// the last error is put back.
std::string ResolveFileName(const char* fileName) {
  const uint32_t saved = GetLastError();
  auto loaded = GetModuleFileName(fileName);
  SetLastError(saved);
  return loaded ? *loaded : std::string(fileName);
}

std::optional<FileVersion> VersionOfName(const char* fileName) {
  if (!fileName || !*fileName) {
    SetLastError(kErrorInvalidParameter);
    return std::nullopt;
  }
  return GetFileVersion(ResolveFileName(fileName).c_str());
}

}  // namespace

std::optional<FileVersion> GetFileVersion(const char* filePath) {
  if (!filePath || !*filePath) {
    SetLastError(kErrorInvalidParameter);
    return std::nullopt;
  }
  uint32_t error = kErrorSuccess;
  auto version = ReadVersion(filePath, error);
  if (!version) SetLastError(error);
  return version;
}

// The size is constant, but the file is read anyway, since 0 must tell that it has no version.
uint32_t GetFileVersionInfoSize(const char* fileName, uint32_t* handle) {
  if (handle) *handle = 0;
  return VersionOfName(fileName) ? static_cast<uint32_t>(sizeof(VersionBlock)) : 0;
}

bool GetFileVersionInfo(const char* fileName, uint32_t, uint32_t size, void* data) {
  if (!data) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  // The version is looked up before the size is checked, so a file without one reports that rather
  // than a small buffer.
  const auto version = VersionOfName(fileName);
  if (!version) return false;
  if (size < sizeof(VersionBlock)) {
    SetLastError(kErrorInsufficientBuffer);
    return false;
  }
  VersionBlock block{};
  std::memcpy(block.tag, kBlockTag, sizeof kBlockTag);
  block.size = sizeof block;
  const uint32_t ms = static_cast<uint32_t>(version->major) << 16 | version->minor;
  const uint32_t ls = static_cast<uint32_t>(version->build) << 16 | version->revision;
  block.fixed = {0xFEEF04BD, 0x00010000, ms, ls, ms, ls, 0x3F, 0, 0, 2 /* a library */, 0, 0, 0};
  std::memcpy(data, &block, sizeof block);
  return true;
}

// The result points into the caller's block, without a copy, and lasts only as long as that block.
// The length is zeroed first so that failures leave it 0.
bool VerQueryValue(const void* block, const char* subBlock, void** buffer, uint32_t* length) {
  if (length) *length = 0;
  if (!block || !subBlock || !buffer || !length) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  const auto* version = static_cast<const VersionBlock*>(block);
  if (std::memcmp(version->tag, kBlockTag, sizeof kBlockTag) != 0 || version->size != sizeof(VersionBlock)) {
    SetLastError(kErrorInvalidData);
    return false;
  }
  if (std::strcmp(subBlock, "\\") != 0) {
    SetLastError(kErrorResourceTypeNotFound);
    return false;
  }
  *buffer = const_cast<FixedFileInfo*>(&version->fixed);
  *length = sizeof(FixedFileInfo);
  return true;
}

}  // namespace platform
