// Calling a slot of a binary interface through the thunk of slot_thunk.S, as a 32-bit host
// does, and what the call did to the stack. Includes no header of the plug-in.
#pragma once

#include <cstdint>
#include <cstddef>
#include <initializer_list>
#include <string>

namespace slot_test {

/// Who gets the object: the stack (QueryInterface, AddRef, Release and the non-delegating
/// slots) or ECX (every other slot); an exported function gets none and removes nothing.
enum class Convention { Stdcall, MemberCall, C };

struct SlotCall {
  void* slot;
  void* object;
  uint32_t convention;
  uint32_t argCount;
  const uint32_t* args;
  uint32_t eax, edx;
  int32_t removed;
  uint32_t calleeSaved;
  uint32_t before;
};

extern "C" void CallSlot(SlotCall* call);

/// The outcome of one call: its result registers and whether the slot kept the contract.
struct SlotOutcome {
  uint32_t eax = 0, edx = 0;
  int32_t removed = 0;   // bytes the slot removed from the stack
  int32_t expected = 0;  // bytes it should have removed
  bool calleeSaved = false;
  bool Kept() const { return removed == expected && calleeSaved; }
  bool Bool() const { return (eax & 0xFF) != 0; }
  uint64_t U64() const { return static_cast<uint64_t>(edx) << 32 | eax; }
  void* Pointer() const { return reinterpret_cast<void*>(uintptr_t(eax)); }
  std::string Describe() const {
    return "removed " + std::to_string(removed) + " bytes, expected " + std::to_string(expected) +
           (calleeSaved ? "" : ", callee-saved registers changed");
  }
};

/// Calls `function` with `object` (none for Convention::C) and 32-bit argument words `args`.
inline SlotOutcome CallFunction(void* function, void* object, Convention convention, const uint32_t* args,
                                size_t count) {
  SlotCall c{};
  c.slot = function;
  c.object = object;
  c.convention = static_cast<uint32_t>(convention);
  c.argCount = static_cast<uint32_t>(count);
  c.args = args;
  CallSlot(&c);
  SlotOutcome out;
  out.eax = c.eax;
  out.edx = c.edx;
  out.removed = c.removed;
  out.expected = convention == Convention::C
                     ? 0
                     : static_cast<int32_t>(4 * count + (convention == Convention::Stdcall ? 4 : 0));
  out.calleeSaved = c.calleeSaved != 0;
  return out;
}

/// Slot `slot` of the table of interface pointer `object`, with 32-bit argument words `args`.
inline SlotOutcome Call(void* object, int slot, Convention convention, std::initializer_list<uint32_t> args) {
  return CallFunction((*static_cast<void***>(object))[slot], object, convention, args.begin(), args.size());
}

/// A pointer as one argument word.
inline uint32_t Word(const void* p) { return static_cast<uint32_t>(uintptr_t(p)); }

}  // namespace slot_test
