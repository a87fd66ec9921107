#include "ui/process_state.h"

#include <cwchar>

#include "ui/system_headers_win32.h"

namespace ui {

// The first copy of ui/ to ask puts a state on the heap and its address into a small shared
// memory block named after the process; the others find it there. Neither the block nor the
// state is ever released: the copy that made them may belong to a DLL that is unloaded first.
ProcessState& SharedState() {
  static ProcessState* const state = [] {
    wchar_t name[64];
    std::swprintf(name, 64, L"Local\\quarn-ui-state-%lu", static_cast<unsigned long>(GetCurrentProcessId()));
    HANDLE block = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(void*), name);
    void* view = block ? MapViewOfFile(block, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(void*)) : nullptr;
    auto* made = new ProcessState;
    if (!view) return made;  // alone, as it would be without other copies
    void* found = InterlockedCompareExchangePointer(static_cast<void* volatile*>(view), made, nullptr);
    if (!found) return made;
    delete made;
    return static_cast<ProcessState*>(found);
  }();
  return *state;
}

}  // namespace ui
