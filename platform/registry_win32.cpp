#include "platform/registry.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/last_error.h"
#include "platform/registry_model.h"
#include "platform/win32.h"

// The system's registry. Keys are the system's handles: the system checks them, so a closed one
// is refused. Every change is the system's own: a value is set whole or not at all, and what
// one process sets the next call of any process sees at once. It reaches the disk when the
// system flushes the hive, not when the call returns; a crash of the machine in between may
// lose it, a crash of the program does not. Text goes in and out through the system's "A"
// calls, so it is in the process's ANSI code page.
namespace platform {
namespace {

HKEY Root(Hive hive) { return hive == Hive::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }
HKEY System(RegKey key) { return reinterpret_cast<HKEY>(key); }

uint32_t Result(LSTATUS status) {
  if (status != ERROR_SUCCESS) SetLastError(static_cast<uint32_t>(status));
  return static_cast<uint32_t>(status);
}

// The subkey with empty components dropped, as on every system ("a\\\\b\\" is "a\\b").
std::string KeyPath(const char* subkey) {
  std::string path;
  for (const std::string& component : registry::SplitKeyPath(subkey ? subkey : "")) {
    if (!path.empty()) path += '\\';
    path += component;
  }
  return path;
}

}  // namespace

uint32_t RegOpenKey(Hive hive, const char* subkey, uint32_t access, RegKey* out) {
  if (!out) return Result(ERROR_INVALID_PARAMETER);
  *out = nullptr;
  HKEY key = nullptr;
  const LSTATUS status = ::RegOpenKeyExA(Root(hive), KeyPath(subkey).c_str(), 0, access, &key);
  if (status == ERROR_SUCCESS) *out = reinterpret_cast<RegKey>(key);
  return Result(status);
}

uint32_t RegCreateKey(Hive hive, const char* subkey, RegKey* out) {
  if (!out) return Result(ERROR_INVALID_PARAMETER);
  *out = nullptr;
  HKEY key = nullptr;
  const LSTATUS status = ::RegCreateKeyExA(Root(hive), KeyPath(subkey).c_str(), 0, nullptr,
                                           REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (status == ERROR_SUCCESS) *out = reinterpret_cast<RegKey>(key);
  return Result(status);
}

uint32_t RegQueryValue(RegKey key, const char* name, uint32_t* type, uint8_t* data, uint32_t* size) {
  if (!key) return Result(ERROR_INVALID_HANDLE);
  if (data && !size) return Result(ERROR_INVALID_PARAMETER);
  DWORD valueType = 0;
  if (!data) {
    DWORD needed = 0;
    const LSTATUS status = ::RegQueryValueExA(System(key), name, nullptr, &valueType, nullptr, &needed);
    if (status == ERROR_SUCCESS) {
      if (type) *type = valueType;
      if (size) *size = needed;
    }
    return Result(status);
  }
  // The system leaves the caller's buffer undefined when the value does not fit; a copy keeps
  // it as it was.
  std::vector<uint8_t> copy(*size ? *size : 1);
  DWORD length = *size;
  const LSTATUS status = ::RegQueryValueExA(System(key), name, nullptr, &valueType, copy.data(), &length);
  if (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
    if (type) *type = valueType;
    *size = length;
  }
  if (status == ERROR_SUCCESS) std::memcpy(data, copy.data(), length);
  return Result(status);
}

uint32_t RegSetValue(RegKey key, const char* name, uint32_t type, const uint8_t* data, uint32_t size) {
  if (!key) return Result(ERROR_INVALID_HANDLE);
  if (!data && size) return Result(ERROR_INVALID_PARAMETER);
  return Result(::RegSetValueExA(System(key), name, 0, type, data, size));
}

uint32_t RegSetValues(RegKey key, const RegValueWrite* values, uint32_t count) {
  if (!key) return Result(ERROR_INVALID_HANDLE);
  if (!values && count) return Result(ERROR_INVALID_PARAMETER);
  for (uint32_t i = 0; i < count; ++i)
    if (!values[i].data && values[i].size) return Result(ERROR_INVALID_PARAMETER);
  // One mutex for every batch of the session: batches are rare and small.
  HANDLE mutex = ::CreateMutexA(nullptr, FALSE, "Local\\QuarnRegistryBatch");
  if (!mutex) return Result(LSTATUS(::GetLastError()));
  LSTATUS status = ERROR_SUCCESS;
  // An abandoned mutex means its holder died; what it set stands, and this batch goes on.
  const DWORD waited = ::WaitForSingleObject(mutex, INFINITE);
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
    for (uint32_t i = 0; i < count && status == ERROR_SUCCESS; ++i)
      status =
          ::RegSetValueExA(System(key), values[i].name, 0, values[i].type, values[i].data, values[i].size);
    ::ReleaseMutex(mutex);
  } else {
    status = LSTATUS(::GetLastError());
  }
  ::CloseHandle(mutex);
  return Result(status);
}

uint32_t RegCloseKey(RegKey key) {
  if (!key) return Result(ERROR_INVALID_HANDLE);
  return Result(::RegCloseKey(System(key)));
}

}  // namespace platform
