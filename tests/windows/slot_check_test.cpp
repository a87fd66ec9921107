// The slot check itself: on an object declared with the project's calling-convention macros
// every slot keeps the contract, and on the deliberately mismatched build the check fails.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/windows/slot_call.h"

namespace {

using slot_test::Call;
using slot_test::Convention;
using slot_test::Word;

HMODULE LoadFixture(const char* name) {
  return LoadLibraryA((std::string(QUARN_BUILD_DIR) + "/tests/" + name).c_str());
}

struct Outcomes {
  slot_test::SlotOutcome query, addRef, release, five, wide, seek, nothing, sum;
};

Outcomes CallEverySlot(HMODULE module) {
  Outcomes o;
  void* get = reinterpret_cast<void*>(GetProcAddress(module, "FixtureObject"));
  void* sum = reinterpret_cast<void*>(GetProcAddress(module, "FixtureSum"));
  if (!get || !sum) {
    ADD_FAILURE() << "the fixture lacks its exports";
    return o;
  }
  const uint32_t terms[2] = {40, 2};
  o.sum = slot_test::CallFunction(sum, nullptr, Convention::C, terms, 2);
  void* object = slot_test::CallFunction(get, nullptr, Convention::C, nullptr, 0).Pointer();
  static const char kPath[] = "C:\\x.mp4";
  void* out = reinterpret_cast<void*>(1);
  void* status = reinterpret_cast<void*>(1);
  uint32_t iid[4] = {};  // writable: the mismatched QueryInterface stores through it
  o.query = Call(object, 0, Convention::Stdcall, {Word(iid), Word(&out)});
  o.addRef = Call(object, 1, Convention::Stdcall, {});
  o.release = Call(object, 2, Convention::Stdcall, {});
  o.five = Call(object, 3, Convention::MemberCall, {Word(kPath), Word(&out), 6, 7, Word(&status)});
  o.wide = Call(object, 4, Convention::MemberCall, {});
  o.seek = Call(object, 5, Convention::MemberCall, {2, 1, Word(&status)});
  o.nothing = Call(object, 6, Convention::MemberCall, {});
  return o;
}

TEST(SlotCheck, SlotsDeclaredWithTheMacrosKeepTheContract) {
  HMODULE module = LoadFixture("slot-fixture.dll");
  ASSERT_NE(module, nullptr);
  const Outcomes o = CallEverySlot(module);
  for (const auto* s : {&o.query, &o.addRef, &o.release, &o.five, &o.wide, &o.seek, &o.nothing, &o.sum})
    EXPECT_TRUE(s->Kept()) << "call " << (s - &o.query) << ": " << s->Describe();
  EXPECT_EQ(o.sum.eax, 42u);
  EXPECT_EQ(o.query.expected, 12);
  EXPECT_EQ(o.five.expected, 20);
  EXPECT_EQ(o.seek.expected, 12);
  // The results came through as well: the arguments arrived where the slots looked for them.
  EXPECT_EQ(o.query.eax, 0u);
  EXPECT_EQ(o.addRef.eax, 2u);
  EXPECT_EQ(o.release.eax, 1u);
  EXPECT_TRUE(o.five.Bool());
  EXPECT_EQ(o.wide.U64(), 0x0123456789ABCDEFull);
  EXPECT_TRUE(o.seek.Bool());
}

TEST(SlotCheck, MismatchedDeclarationsAreCaught) {
  HMODULE module = LoadFixture("slot-fixture-mismatch.dll");
  ASSERT_NE(module, nullptr);
  const Outcomes o = CallEverySlot(module);
  // QueryInterface as a member call takes only its two arguments off; a slot in the C
  // convention takes none; an export in the stdcall convention takes its own.
  EXPECT_FALSE(o.query.Kept());
  EXPECT_EQ(o.query.removed, 8);
  EXPECT_FALSE(o.five.Kept());
  EXPECT_EQ(o.five.removed, 0);
  EXPECT_FALSE(o.sum.Kept());
  EXPECT_EQ(o.sum.removed, 8);
  for (const auto* s : {&o.addRef, &o.release, &o.wide, &o.seek, &o.nothing})
    EXPECT_TRUE(s->Kept()) << s->Describe();
}

}  // namespace
