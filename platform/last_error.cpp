/*
 * One constant table serves both lookups, errno to Windows code and Windows code to text, so a new
 * code needs just one row. Each lookup scans from the top and stops at the first match. Neither
 * touches the thread's last error; SetLastErrorFromErrno stores a translated code through
 * SetLastError.
 */
#include "platform/last_error.h"

#include <array>

// The Windows build's C library has no quota error; there the disk-full row stands alone.
#ifndef EDQUOT
#define EDQUOT ENOSPC
#endif

namespace platform {
namespace {

// One row per Windows code: its meaning, and the errno values that become it (0 ends the list;
// codes with no errno source are raised by the platform functions themselves).
struct ErrorRow {
  uint32_t code;
  const char* meaning;
  // Places left out are filled with zero: {ENOENT} is ENOENT, 0, 0. A fourth errno for one code
  // needs a larger array.
  std::array<int, 3> errnos;
};

// An errno belongs in one row only, as a repeat further down would never be reached. EISDIR gives
// access denied, the code the Windows file functions set for a folder.
constexpr ErrorRow kErrors[] = {
    {kErrorSuccess, "success", {}},
    {kErrorInvalidFunction, "function not supported", {ENOSYS, EOPNOTSUPP}},
    {kErrorFileNotFound, "file not found", {ENOENT}},
    {kErrorPathNotFound, "folder not found", {ENOTDIR}},
    {kErrorTooManyOpenFiles, "too many open files", {EMFILE, ENFILE}},
    {kErrorAccessDenied, "access denied", {EACCES, EPERM, EISDIR}},
    {kErrorInvalidHandle, "invalid handle", {EBADF}},
    {kErrorNotEnoughMemory, "not enough memory", {ENOMEM}},
    {kErrorInvalidData, "invalid data", {}},
    {kErrorNotSameDevice, "not the same device", {EXDEV}},
    {kErrorWriteProtect, "medium is write-protected", {EROFS}},
    {kErrorGenFailure, "general failure", {}},
    {kErrorSharingViolation, "file in use by another process", {ETXTBSY}},
    {kErrorLockViolation, "file is locked", {EWOULDBLOCK, EDEADLK}},
    {kErrorFileExists, "file exists", {EEXIST}},
    {kErrorInvalidParameter, "invalid parameter", {EINVAL}},
    {kErrorDiskFull, "disk full", {ENOSPC, EDQUOT}},
    {kErrorInsufficientBuffer, "buffer too small", {}},
    {kErrorInvalidName, "invalid file name", {EILSEQ}},
    {kErrorModNotFound, "module not found", {}},
    {kErrorProcNotFound, "function not found", {}},
    {kErrorDirNotEmpty, "folder not empty", {ENOTEMPTY}},
    {kErrorBusy, "resource busy", {EBUSY}},
    {kErrorBadExeFormat, "not a valid module", {ENOEXEC}},
    {kErrorEnvVarNotFound, "environment variable not found", {}},
    {kErrorFilenameTooLong, "file name too long", {ENAMETOOLONG}},
    {kErrorFileTooLarge, "file too large", {EFBIG}},
    {kErrorMoreData, "more data is available", {}},
    {kErrorNoUnicodeTranslation, "no mapping for the character", {}},
    {kErrorIoDevice, "input/output error", {EIO}},
    {kErrorTimeout, "timed out", {ETIMEDOUT}},
    {kErrorResourceDataNotFound, "resource data not found", {}},
    {kErrorResourceTypeNotFound, "resource type not found", {}},
    {kErrorResourceNameNotFound, "resource not found", {}},
    {kErrorCantResolveFilename, "file name cannot be resolved", {ELOOP}},
};

}  // namespace

// Zero is answered before the scan, which skips zero entries and would end in kErrorGenFailure.
// ENFILE matches the second entry of its row and gives 4.
uint32_t ErrorFromErrno(int err) {
  if (err == 0) return kErrorSuccess;
  for (const ErrorRow& row : kErrors)
    for (int e : row.errnos)
      if (e != 0 && e == err) return row.code;
  return kErrorGenFailure;
}

// With the default argument errno is read at the call, so call this before anything that may
// change it.
void SetLastErrorFromErrno(int err) { SetLastError(ErrorFromErrno(err)); }

// The text is a literal that lives as long as the program and must not be freed.
const char* ErrorMeaning(uint32_t code) {
  for (const ErrorRow& row : kErrors)
    if (row.code == code) return row.meaning;
  return "unknown error";
}

}  // namespace platform
