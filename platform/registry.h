// The Windows registry's two hives the plug-in uses. On Windows these calls are the system's
// registry (registry_win32.cpp): every value is set whole or not at all and seen at once by
// every process; it reaches the disk when the system flushes the hive, so a crash of the
// machine (not of the program) can lose the latest changes. On Linux the stand-in keeps them
// as registry-editor export files:
// HKEY_CURRENT_USER in $XDG_CONFIG_HOME/quarn-registry/user.reg (default ~/.config/...),
// HKEY_LOCAL_MACHINE in /etc/quarn-registry/system.reg; QUARN_REGISTRY_DIR puts both in one
// folder. A process parses a hive once and again only when the file changed (its identity,
// size or modification time), so values another process wrote are seen at the next call;
// every change is made under a lock and lands by rename, so no crash leaves a half-written
// hive. A hive file over 4 MiB is refused with kErrorFileTooLarge, never read.
// Results are Windows error codes: 0 success, kErrorFileNotFound for a missing key or value.
// Text is stored as the bytes given (UTF-8 on this platform), without code page conversion.
#pragma once

#include <cstdint>

#include "platform/api.h"

namespace platform {

enum class Hive { CurrentUser, LocalMachine };

// An open key; null is no key. Handles are checked, so a closed one is refused, not used.
using RegKey = struct RegKeyObject*;

inline constexpr uint32_t REG_NONE = 0;
inline constexpr uint32_t REG_SZ = 1;
inline constexpr uint32_t REG_EXPAND_SZ = 2;
inline constexpr uint32_t REG_BINARY = 3;
inline constexpr uint32_t REG_DWORD = 4;
inline constexpr uint32_t REG_MULTI_SZ = 7;

// Access rights: setting a value needs KEY_SET_VALUE, which KEY_READ lacks.
inline constexpr uint32_t KEY_QUERY_VALUE = 0x0001;
inline constexpr uint32_t KEY_SET_VALUE = 0x0002;
inline constexpr uint32_t KEY_READ = 0x20019;
inline constexpr uint32_t KEY_WRITE = 0x20006;
inline constexpr uint32_t KEY_ALL_ACCESS = 0xF003F;

// Subkeys are paths with backslashes, compared without regard to case; empty components (a
// trailing backslash, "a\\\\b") are ignored, and an empty or null subkey is the hive's root.

// Opens an existing key.
QUARN_PLATFORM_API uint32_t RegOpenKey(Hive hive, const char* subkey, uint32_t access, RegKey* out);
// Opens a key with all access, creating it and every missing parent.
QUARN_PLATFORM_API uint32_t RegCreateKey(Hive hive, const char* subkey, RegKey* out);

// Copies a value (null or empty name: the default value) into the caller's buffer. *size holds
// the buffer's size and receives the value's; a larger value gives kErrorMoreData and leaves
// the buffer alone. A null data pointer asks for the size alone. The type is reported when
// asked for, also with kErrorMoreData. REG_SZ data counts its zero byte: "abc" is 4 bytes.
QUARN_PLATFORM_API uint32_t RegQueryValue(RegKey key, const char* name, uint32_t* type, uint8_t* data,
                                          uint32_t* size);

QUARN_PLATFORM_API uint32_t RegSetValue(RegKey key, const char* name, uint32_t type, const uint8_t* data,
                                        uint32_t size);
QUARN_PLATFORM_API uint32_t RegSetValueDword(RegKey key, const char* name, uint32_t value);
QUARN_PLATFORM_API uint32_t RegSetValueString(RegKey key, const char* name, const char* text);

// One value of a batch (see RegSetValues); the pointers need only live during the call.
struct RegValueWrite {
  const char* name;  // null or empty: the default value
  uint32_t type;
  const uint8_t* data;
  uint32_t size;
};

// Sets `count` values of one key as one change. An entry that RegSetValue would refuse
// refuses the whole batch before anything is written.
// Here the batch lands in one rewrite of the hive under its lock: another process sees all of
// it or none of it, a crash leaves none of it, and of two batches saved at once the later one
// stands whole.
// On Windows the registry has no change spanning several values: they are set one after the
// other (RegSetValueExA) while the library's named mutex of the user's session is held, so two
// batches of this library never interleave; a reader, which takes no mutex, can see part of a
// batch, and a crash can leave the values set before it.
QUARN_PLATFORM_API uint32_t RegSetValues(RegKey key, const RegValueWrite* values, uint32_t count);

QUARN_PLATFORM_API uint32_t RegCloseKey(RegKey key);

}  // namespace platform
