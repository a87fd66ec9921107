// File versions of modules, stamped by quarn_file_version() in cmake/FileVersion.cmake and read
// back from the file: on Linux an ELF note (QUARN_FILE_VERSION), on Windows the VERSIONINFO
// resource, read by the system's version library.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/api.h"

namespace platform {

// Four 16-bit parts, most significant first ("1.2.3.4").
struct FileVersion {
  uint16_t major = 0, minor = 0, build = 0, revision = 0;
  friend bool operator==(const FileVersion&, const FileVersion&) = default;
};

// The note's layout in the binary: name "Quarn", type kFileVersionNoteType, four parts.
inline constexpr uint32_t kFileVersionNoteType = 0x51560001;
struct FileVersionNote {
  uint32_t nameSize, descriptionSize, type;
  char name[8];
  uint16_t parts[4];
};

// Gives the module being built this file version. Use once per module, at namespace scope.
#define QUARN_FILE_VERSION(a, b, c, d)                                                  \
  [[gnu::used, gnu::section(".note.quarn.version"),                                     \
    gnu::aligned(4)]] static const ::platform::FileVersionNote quarnFileVersionNote = { \
      6, 8, ::platform::kFileVersionNoteType, "Quarn", {a, b, c, d}}

// The file version of a module file on disk. Absent when the file carries none
// (kErrorResourceTypeNotFound), is no module (kErrorBadExeFormat) or cannot be read.
QUARN_PLATFORM_API std::optional<FileVersion> GetFileVersion(const char* filePath);

// The Win32-shaped calls. A file name is a loaded module's Windows name ("aacenc32.dll" is the
// loaded libaacenc32.so) or else a path.

// The fixed part of a version block, laid out as on Windows.
struct FixedFileInfo {
  uint32_t signature;  // 0xFEEF04BD
  uint32_t strucVersion;
  uint32_t fileVersionMS, fileVersionLS;  // major << 16 | minor, build << 16 | revision
  uint32_t productVersionMS, productVersionLS;
  uint32_t fileFlagsMask, fileFlags, fileOS, fileType, fileSubtype, fileDateMS, fileDateLS;
};

// The size of the file's version block; 0 when it has none. *handle, when given, is set to 0.
QUARN_PLATFORM_API uint32_t GetFileVersionInfoSize(const char* fileName, uint32_t* handle);
// Copies the version block into data (at least the size above, else kErrorInsufficientBuffer).
QUARN_PLATFORM_API bool GetFileVersionInfo(const char* fileName, uint32_t handle, uint32_t size, void* data);
// "\\" gives the block's FixedFileInfo; on Linux anything else is not found (false, *length 0),
// on Windows the system answers the other queries of a version block too.
QUARN_PLATFORM_API bool VerQueryValue(const void* block, const char* subBlock, void** buffer,
                                      uint32_t* length);

}  // namespace platform
