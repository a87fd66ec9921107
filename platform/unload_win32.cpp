// Linked into each DLL of the project (platform/CMakeLists.txt): what the runtime linked
// statically into a DLL keeps until the thread or the process ends is given back when a host
// unloads the DLL, so that loading and unloading it again and again leaves nothing behind.
// - The thread runtime keeps state for each thread that calls in (a handle of the thread, an
//   event, thread-local blocks) until the thread ends; the unloading thread outlives the DLL,
//   so the DLL's thread-end callbacks run for it.
// - The C++ runtime's reserve for exceptions thrown when memory runs out is freed.
// At process exit the system takes everything, and nothing is done.
#include "platform/win32.h"

namespace __gnu_cxx {
void __freeres() noexcept;  // the C++ runtime's own release of its reserves
}  // namespace __gnu_cxx

namespace {

void NTAPI ReleaseRuntimeState(PVOID module, DWORD reason, PVOID reserved);

// Before the thread runtime's own callback (section .CRT$XLF), so that it still holds the
// thread's state when this one asks it to let go.
[[gnu::section(".CRT$XLE"), gnu::used]] PIMAGE_TLS_CALLBACK kReleaseCallback = ReleaseRuntimeState;

void NTAPI ReleaseRuntimeState(PVOID module, DWORD reason, PVOID reserved) {
  if (reason != DLL_PROCESS_DETACH || reserved != nullptr) return;  // only FreeLibrary
  // The module handle is the address of its own image.
  const auto* base = static_cast<const unsigned char*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_TLS];
  if (entry.VirtualAddress == 0) return;
  const auto* tls = reinterpret_cast<const IMAGE_TLS_DIRECTORY*>(base + entry.VirtualAddress);
  // The callbacks are an array of absolute addresses ending in null.
  for (auto* callback = reinterpret_cast<const PIMAGE_TLS_CALLBACK*>(tls->AddressOfCallBacks);
       callback && *callback; ++callback) {
    if (*callback != kReleaseCallback) (*callback)(module, DLL_THREAD_DETACH, nullptr);
  }
  __gnu_cxx::__freeres();
}

}  // namespace
