// A test-only object whose table has a slot of every shape the contract uses, declared with
// the project's calling-convention macros. Built twice: as it should be, and with two slots
// declared in the wrong convention (QUARN_SLOT_MISMATCH), so the slot check is seen to fail.
#include <cstdint>

#include "platform/callconv.h"

#ifdef QUARN_SLOT_MISMATCH
#define FIXTURE_IDENTITY_CALL QUARN_THISCALL      // object in ECX instead of on the stack
#define FIXTURE_FIVE_CALL __attribute__((cdecl))  // the caller removes the arguments
#define FIXTURE_EXPORT_CALL QUARN_STDCALL         // an export that removes its own
#else
#define FIXTURE_EXPORT_CALL
#define FIXTURE_IDENTITY_CALL QUARN_STDCALL
#define FIXTURE_FIVE_CALL QUARN_THISCALL
#endif

namespace {

struct Shapes {
  virtual int32_t FIXTURE_IDENTITY_CALL QueryInterface(const void* iid, void** out) = 0;
  virtual uint32_t QUARN_STDCALL AddRef() = 0;
  virtual uint32_t QUARN_STDCALL Release() = 0;
  virtual bool FIXTURE_FIVE_CALL Five(const char* path, void** out, uint32_t a, uint32_t b,
                                      void** status) = 0;
  virtual uint64_t QUARN_THISCALL Wide() = 0;
  virtual bool QUARN_THISCALL Seek(uint64_t frame, void** status) = 0;
  virtual void QUARN_THISCALL Nothing() = 0;
};

struct Fixture final : Shapes {
  int32_t FIXTURE_IDENTITY_CALL QueryInterface(const void*, void** out) override {
    if (!out) return static_cast<int32_t>(0x80070057u);
    *out = this;
    return 0;
  }
  uint32_t QUARN_STDCALL AddRef() override { return ++count; }
  uint32_t QUARN_STDCALL Release() override { return --count; }
  // Reads its arguments only: in the mismatched build they arrive shifted by one word.
  bool FIXTURE_FIVE_CALL Five(const char* path, void** out, uint32_t a, uint32_t b, void** status) override {
    return path && out && status && a + 1 == b;
  }
  uint64_t QUARN_THISCALL Wide() override { return 0x0123456789ABCDEFull; }
  bool QUARN_THISCALL Seek(uint64_t frame, void** status) override {
    if (status) *status = nullptr;
    return frame == 0x100000002ull;
  }
  void QUARN_THISCALL Nothing() override {}
  uint32_t count = 1;
};

Fixture fixture;

}  // namespace

extern "C" __attribute__((dllexport)) void* FixtureObject() { return static_cast<Shapes*>(&fixture); }

// Exported by its plain name in both builds (the .def file), like the plug-in's two exports.
extern "C" uint32_t FIXTURE_EXPORT_CALL FixtureSum(uint32_t a, uint32_t b) { return a + b; }
