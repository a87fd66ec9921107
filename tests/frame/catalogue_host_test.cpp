// A host that knows only the published catalogue: identifiers as bytes, slot numbers and
// argument lists. It includes no header of the plug-in and calls every slot of the
// enumerator and the descriptors through the raw tables.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Query passes the address of this struct straight to slot 0, so it has to be exactly sixteen
// bytes with no padding; a byte array guarantees that.
struct Iid {
  uint8_t bytes[16];
};

// {D1-D2-D3-D4-D5} in the in-memory layout: first three fields little-endian.
Iid Parse(const char* s) {
  Iid id{};
  // Reads n hex digits without checking them. OR with 0x20 folds upper case to lower, so 'C'
  // (0x43) becomes 'c' (0x63), and minus 'a' plus 10 gives 12.
  auto hex = [](const char* p, int n) {
    unsigned v = 0;
    for (int i = 0; i < n; ++i)
      v = v * 16 + static_cast<unsigned>(std::isdigit(p[i]) ? p[i] - '0' : (p[i] | 0x20) - 'a' + 10);
    return v;
  };
  // The offsets step over the brace at 0 and the dashes at 9 and 14: digits 1 to 8, 10 to 13 and
  // 15 to 18.
  const unsigned d1 = hex(s + 1, 8), d2 = hex(s + 10, 4), d3 = hex(s + 15, 4);
  // The bytes are copied as the machine holds them, which gives the wanted layout on a
  // little-endian machine: 0x0D7EA5C4 is stored as C4 A5 7E 0D. For the two-byte fields the copy
  // takes the low half of the unsigned.
  std::memcpy(id.bytes, &d1, 4);
  std::memcpy(id.bytes + 4, &d2, 2);
  std::memcpy(id.bytes + 6, &d3, 2);
  // Text positions of the last eight bytes, which keep their written order. The jump from 22 to 25
  // skips the dash at 24.
  const int tail[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) id.bytes[8 + i] = static_cast<uint8_t>(hex(s + tail[i], 2));
  return id;
}

const Iid kUnknown = Parse("{00000000-0000-0000-C000-000000000046}");
const Iid kPluginComponent = Parse("{0D7EA5C4-DAF9-4738-BB57-EEFDE39CFF8C}");
const Iid kComponentEnumerator = Parse("{FC2E77B1-6278-452B-9756-7AC24E807778}");
const Iid kVendorInfo = Parse("{1446D8C0-3989-4143-86B4-D585A96EF8AE}");
const Iid kReaderFactory = Parse("{C69677F6-15F4-4555-B55E-4FF3E0EE8477}");
const Iid kEncoderFactory = Parse("{BB980E93-637F-4373-8F7D-A8AA103CA732}");
const Iid kFileExtensionList = Parse("{243C1749-490A-492E-8F84-01C302D1252D}");
const Iid kAggregatable = Parse("{BD8395AF-39ED-4DDC-95CF-5DFF4620E279}");
const Iid kDefaultsEditor = Parse("{F50907A0-C032-4935-A3E0-832003E44F06}");
// Asked for just to be refused: the status object answers it with the no-interface code.
const Iid kStatusDetail = Parse("{3CCD01A1-474C-4517-A9C4-D1E30D62922B}");

// Slot n of the table of interface pointer `obj`, called with obj as the object.
template <class R, class... A>
R Call(void* obj, int slot, A... args) {
  // The first word of what an interface pointer points to is the address of its function table.
  void** table = *static_cast<void***>(obj);
  // The argument types deduced at the call become the signature that is called, so callers have to
  // cast to the slot's real types. A bare nullptr, for example, would be passed as std::nullptr_t
  // and not as a pointer.
  return reinterpret_cast<R (*)(void*, A...)>(table[slot])(obj, args...);
}

// Slots 0 to 2 have this meaning just for interfaces that begin with the IUnknown methods. The two
// factories do not: Release on the encoder factory would call CreateEncoder.
int32_t Query(void* obj, const Iid& iid, void** out) { return Call<int32_t>(obj, 0, &iid, out); }
uint32_t AddRef(void* obj) { return Call<uint32_t>(obj, 1); }
uint32_t Release(void* obj) { return Call<uint32_t>(obj, 2); }

// The plug-in stays loaded for the whole run, as a host keeps it while it uses it.
class CatalogueHost : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("DISPLAY");  // the settings dialog must not open a window
    // The static initializer loads the library in the first SetUp and keeps the handle for later
    // tests. If loading fails, the handle stays null, so every later SetUp fails here as well and
    // the test bodies are skipped.
    static void* lib = dlopen((std::string(QUARN_BUILD_DIR) + "/aac.so").c_str(), RTLD_NOW);
    ASSERT_NE(lib, nullptr) << dlerror();
    getPrimary_ = reinterpret_cast<bool (*)(void**)>(dlsym(lib, "QUARN_PLUGIN_GetPrimaryAudioObject"));
    ready_ = reinterpret_cast<int32_t (*)()>(dlsym(lib, "QUARN_PLUGIN_ReadyToFinish"));
    ASSERT_TRUE(getPrimary_ && ready_);
  }
  bool (*getPrimary_)(void**) = nullptr;
  int32_t (*ready_)() = nullptr;
};

TEST_F(CatalogueHost, EnumeratorSlots) {
  void* root = nullptr;
  ASSERT_TRUE(getPrimary_(&root));
  EXPECT_STREQ(Call<const char*>(root, 3), "MP4 Enumerator");
  EXPECT_EQ(Call<int32_t>(root, 4), 2);
  // Starts as a non-null dummy, so the null checked below can only have been written by the call.
  void* status = reinterpret_cast<void*>(1);
  EXPECT_TRUE(Call<bool>(root, 5, static_cast<void*>(nullptr), &status));
  EXPECT_EQ(status, nullptr);
  EXPECT_TRUE(Call<bool>(root, 6));

  void* list = nullptr;
  ASSERT_EQ(Query(root, kComponentEnumerator, &list), 0);
  // The second table pointer follows the first directly, 8 bytes on in a 64-bit build: the
  // enumerator has no header between its tables.
  EXPECT_EQ(static_cast<char*>(list) - static_cast<char*>(root), static_cast<ptrdiff_t>(sizeof(void*)));
  void* back = nullptr;
  ASSERT_EQ(Query(list, kUnknown, &back), 0);
  EXPECT_EQ(back, root);
  EXPECT_EQ(Call<int32_t>(list, 3), 2);
  // Compares two returned counts with each other, so the test does not depend on how many
  // references are out.
  const uint32_t count = AddRef(list);
  EXPECT_EQ(Release(list), count - 1);
  // The code has its top bit set, so it is written unsigned and cast to the signed result type.
  EXPECT_EQ(Query(root, kUnknown, nullptr), static_cast<int32_t>(0x80070057u));
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(Query(root, kVendorInfo, &none), static_cast<int32_t>(0x80004002u));
  EXPECT_EQ(none, nullptr);
  // Three references were taken: one by the export and one by each successful query. The refused
  // queries took none.
  Release(back);
  Release(list);
  Release(root);
  EXPECT_EQ(ready_(), 1);
}

TEST_F(CatalogueHost, DescriptorSlots) {
  void* root = nullptr;
  ASSERT_TRUE(getPrimary_(&root));
  void* list = nullptr;
  ASSERT_EQ(Query(root, kComponentEnumerator, &list), 0);
  for (int index : {0, 1}) {
    SCOPED_TRACE(index);
    void* component = nullptr;
    ASSERT_TRUE(Call<bool>(list, 4, static_cast<int32_t>(index), &component));
    EXPECT_STREQ(Call<const char*>(component, 3), "MPEG-4 Advanced Audio Coding (AAC)");
    // Index 0 is the importer with kind 3, index 1 the exporter with kind 4.
    EXPECT_EQ(Call<int32_t>(component, 4), 3 + index);
    void* status = reinterpret_cast<void*>(1);
    EXPECT_TRUE(Call<bool>(component, 5, static_cast<void*>(nullptr), &status));
    EXPECT_EQ(status, nullptr);

    void* identity = nullptr;
    ASSERT_EQ(Query(component, kAggregatable, &identity), 0);
    // IAggregatable 3..7: SetOuter, GetOuter, NonDelegatingQueryInterface, AddRef, Release.
    void* outer = reinterpret_cast<void*>(1);
    EXPECT_TRUE(Call<bool>(identity, 4, &outer));
    EXPECT_EQ(outer, nullptr);
    // Setting null keeps the descriptor on its own, so the later queries and releases still reach
    // its own count.
    EXPECT_TRUE(Call<bool>(identity, 3, static_cast<void*>(nullptr)));
    void* viaOwn = nullptr;
    EXPECT_EQ(Call<int32_t>(identity, 5, &kPluginComponent, &viaOwn), 0);
    EXPECT_EQ(viaOwn, component);
    const uint32_t up = Call<uint32_t>(identity, 6);
    EXPECT_EQ(Call<uint32_t>(identity, 7), up - 1);

    void* vendor = nullptr;
    ASSERT_EQ(Query(component, kVendorInfo, &vendor), 0);
    // Between the two tables lie the identity table pointer, the outer pointer and 8 more bytes:
    // 24 in a 64-bit build.
    EXPECT_EQ(static_cast<char*>(vendor) - static_cast<char*>(identity),
              static_cast<ptrdiff_t>(2 * sizeof(void*) + 8));
    EXPECT_STREQ(Call<const char*>(vendor, 3), "Vantor Software AG");
    EXPECT_FALSE(Call<bool>(vendor, 4));
    Call<void>(vendor, 5);

    void* ext = nullptr;
    ASSERT_EQ(Query(component, kFileExtensionList, &ext), 0);
    EXPECT_EQ(Call<int32_t>(ext, 3), 1);
    EXPECT_STREQ(Call<const char*>(ext, 4, static_cast<int32_t>(0)), "mp4");
    EXPECT_EQ(Call<const char*>(ext, 4, static_cast<int32_t>(1)), nullptr);

    void* factory = nullptr;
    if (index == 0) {
      ASSERT_EQ(Query(component, kReaderFactory, &factory), 0);
      // Called directly on the factory pointer, whose first slot is already a method of its own.
      EXPECT_EQ(Call<uint32_t>(factory, 0), 266736u);  // no IUnknown slots
      // CreateReader (path, out reader, two unused values, out status) on a missing file.
      const std::string missing = std::string(QUARN_BUILD_DIR) + "/no-such-source.m4a";
      // The reader starts non-null and the status null, so a slot that left either untouched would
      // fail the checks below.
      void* reader = reinterpret_cast<void*>(1);
      void* status = nullptr;
      EXPECT_FALSE(Call<bool>(factory, 1, missing.c_str(), &reader, static_cast<uint32_t>(0),
                              static_cast<uint32_t>(0), &status));
      EXPECT_EQ(reader, nullptr);
      ASSERT_NE(status, nullptr);
      // IStatus 3 GetMessage, 4 GetErrorCode, 5 GetSystemError.
      EXPECT_STREQ(Call<const char*>(status, 3), "");
      EXPECT_EQ(Call<uint32_t>(status, 4), 0u);
      EXPECT_EQ(Call<uint32_t>(status, 5), 2u);
      void* detail = reinterpret_cast<void*>(1);
      EXPECT_EQ(Query(status, kStatusDetail, &detail), static_cast<int32_t>(0x80004002u));
      EXPECT_EQ(detail, nullptr);
      EXPECT_EQ(Release(status), 0u);
    } else {
      ASSERT_EQ(Query(component, kEncoderFactory, &factory), 0);
      EXPECT_TRUE(Call<bool>(factory, 1));
      EXPECT_FALSE(Call<bool>(factory, 0, static_cast<void*>(nullptr), static_cast<int32_t>(0)));
      // CreateEncoder (out encoder, format, out status) hands out an encoder with one reference.
      const uint32_t format[3] = {48000, 16, 1};
      void* encoder = nullptr;
      void* status = reinterpret_cast<void*>(1);
      ASSERT_TRUE(Call<bool>(factory, 2, &encoder, format, &status));
      EXPECT_EQ(status, nullptr);
      ASSERT_NE(encoder, nullptr);
      // Without a display or an automation client the dialogs cannot run: not confirmed.
      EXPECT_FALSE(Call<bool>(factory, 0, &encoder, static_cast<int32_t>(1)));
      void* editor = nullptr;
      ASSERT_EQ(Query(component, kDefaultsEditor, &editor), 0);
      EXPECT_FALSE(Call<bool>(editor, 3));
      Release(editor);
      // A result of 0 shows that neither the failed dialog call nor the editor query left a
      // reference on the encoder.
      EXPECT_EQ(Release(encoder), 0u);
    }
    // It has to go through another interface of the same descriptor, since the factory pointer has
    // no Release slot.
    Release(identity);  // the factory's reference
    EXPECT_TRUE(Call<bool>(component, 6));
    // One reference each: the component from the enumerator, viaOwn from the non-delegating query
    // and the other three from Query.
    for (void* p : {identity, vendor, ext, viaOwn, component}) Release(p);
  }
  Release(list);
  Release(root);
  EXPECT_EQ(ready_(), 1);
}

}  // namespace
