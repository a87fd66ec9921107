// A 32-bit host that knows only the published catalogue and the library's own extension
// (identifiers, slot numbers, argument words) calls every slot of every interface of every
// object aac.dll hands out through the slot thunk, and checks that each slot removed exactly
// its arguments and kept the registers a caller relies on. It includes no header of the
// plug-in.
#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <algorithm>
#include <string>
#include <vector>

#include "tests/common/temp_dir.h"
#include "tests/windows/slot_call.h"

namespace {

using slot_test::Convention;
using slot_test::SlotOutcome;
using slot_test::Word;

struct Iid {
  uint8_t bytes[16];
};

// {D1-D2-D3-D4-D5} in its in-memory layout: the first three fields little-endian.
Iid Parse(const char* s) {
  Iid id{};
  auto hex = [](const char* p, int n) {
    unsigned v = 0;
    for (int i = 0; i < n; ++i)
      v = v * 16 + static_cast<unsigned>(std::isdigit(p[i]) ? p[i] - '0' : (p[i] | 0x20) - 'a' + 10);
    return v;
  };
  const unsigned d1 = hex(s + 1, 8), d2 = hex(s + 10, 4), d3 = hex(s + 15, 4);
  std::memcpy(id.bytes, &d1, 4);
  std::memcpy(id.bytes + 4, &d2, 2);
  std::memcpy(id.bytes + 6, &d3, 2);
  const int tail[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) id.bytes[8 + i] = static_cast<uint8_t>(hex(s + tail[i], 2));
  return id;
}

// What a slot is given, word by word. Out words are fresh for each call; an interface that
// comes back through OutRef is released again (through its own checked Release).
enum class Arg {
  Zero,        // 0, or a null pointer
  One,         // 1
  UnknownIid,  // the identifier of IUnknown
  OutRef,      // receives an interface pointer with one reference
  OutStatus,   // receives a status object or null
  OutWord,     // receives a 32-bit value
  Path,        // the object's file: the source of a reader, the output of an encoder
  Text,        // a tag text
  Format,      // a PcmFormat the caller fills (48000 Hz, 16 bits, 2 channels)
  FormatOut,   // a PcmFormat the slot fills
  Buffer,      // 8192 bytes of silence, or room for them
  BufferSize,  // 8192
  RecordSize,  // 64, the size of an encoder's settings record
  Frame64,     // a 64-bit frame number: two words, 0
  EncoderList  // an array of one encoder identity pointer; the next word is its count
};

struct Slot {
  const char* name;
  Convention convention;
  std::vector<Arg> args;
};

struct Interface {
  const char* name;
  Iid iid;
  bool unknownSlots;        // false: the table starts with the interface's own slots
  std::vector<Slot> slots;  // after the three IUnknown slots when unknownSlots
};

constexpr Convention S = Convention::Stdcall;
constexpr Convention M = Convention::MemberCall;

const std::vector<Interface>& Catalogue() {
  // clang-format off
  static const std::vector<Interface> kCatalogue = {
      {"IAggregatable", Parse("{BD8395AF-39ED-4DDC-95CF-5DFF4620E279}"), true,
       {{"SetOuter", M, {Arg::Zero}},
        {"GetOuter", M, {Arg::OutRef}},
        {"NonDelegatingQueryInterface", S, {Arg::UnknownIid, Arg::OutRef}},
        {"NonDelegatingAddRef", S, {}},
        {"NonDelegatingRelease", S, {}}}},
      {"IPluginComponent", Parse("{0D7EA5C4-DAF9-4738-BB57-EEFDE39CFF8C}"), true,
       {{"GetName", M, {}}, {"GetKind", M, {}}, {"Init", M, {Arg::Zero, Arg::OutStatus}}, {"Exit", M, {}}}},
      {"IComponentEnumerator", Parse("{FC2E77B1-6278-452B-9756-7AC24E807778}"), true,
       {{"GetCount", M, {}}, {"GetComponent", M, {Arg::Zero, Arg::OutRef}}}},
      {"IVendorInfo", Parse("{1446D8C0-3989-4143-86B4-D585A96EF8AE}"), true,
       {{"GetVendor", M, {}}, {"HasVendorLogo", M, {}}, {"ShowVendorInfo", M, {}}}},
      {"IReaderFactory", Parse("{C69677F6-15F4-4555-B55E-4FF3E0EE8477}"), false,
       {{"GetReaderFlags", M, {}},
        {"CreateReader", M, {Arg::Path, Arg::OutRef, Arg::Zero, Arg::Zero, Arg::OutStatus}}}},
      {"IEncoderFactory", Parse("{BB980E93-637F-4373-8F7D-A8AA103CA732}"), false,
       {{"ConfigureEncoders", M, {Arg::EncoderList, Arg::One}},
        {"CanConfigureEncoders", M, {}},
        {"CreateEncoder", M, {Arg::OutRef, Arg::Format, Arg::OutStatus}}}},
      {"IFileExtensionList", Parse("{243C1749-490A-492E-8F84-01C302D1252D}"), true,
       {{"GetExtensionCount", M, {}}, {"GetExtension", M, {Arg::Zero}}}},
      {"IDefaultsEditor", Parse("{F50907A0-C032-4935-A3E0-832003E44F06}"), true, {{"EditDefaults", M, {}}}},
      {"IAudioFile", Parse("{FA6A3CF1-E837-42C2-ADDC-8B5044D6848E}"), true,
       {{"SetFileName", M, {Arg::Path, Arg::OutStatus}}, {"GetFileName", M, {}}, {"GetFileCount", M, {}}}},
      {"IComponentObject", Parse("{B7381FAD-0B9C-4CBB-9EB6-7ED73D8BF8F9}"), true,
       {{"GetComponent", M, {Arg::OutRef}}, {"GetFlags", M, {}}, {"SetFlags", M, {Arg::Zero}}}},
      {"ITagWriter", Parse("{FB863BAF-AB38-4851-8B61-1402B27D2FA4}"), true,
       {{"SetTitle", M, {Arg::Text}},
        {"SetArtist", M, {Arg::Text}},
        {"SetAlbum", M, {Arg::Text}},
        {"SetYear", M, {Arg::Text}},
        {"SetGenre", M, {Arg::Text}}}},
      {"ISourceLength", Parse("{39A4F833-E01E-4758-ADB2-602304289AB8}"), true,
       {{"SetSourceLength", M, {Arg::BufferSize}}}},
      {"IStreamSession", Parse("{B388F5E3-94B2-40FF-BCE9-0AC8DBF551CB}"), true,
       {{"Open", M, {Arg::OutStatus}}, {"Close", M, {Arg::OutStatus}}, {"IsOpen", M, {}}}},
      {"IPcmSink", Parse("{B011FB4D-3A88-4A32-BCD6-DBF0DDBFCFC0}"), true,
       {{"Write", M, {Arg::Buffer, Arg::BufferSize, Arg::Zero, Arg::OutStatus}}, {"GetFormat", M, {Arg::FormatOut}}}},
      {"IEncoderAccess", Parse("{CC2C9841-0EFC-4A93-BA6A-2A8BBD10FF15}"), true, {{"GetEncoder", M, {}}}},
      // The library's own extension beside the catalogue: the encoder's settings record.
      {"ISettingsRecord", Parse("{136E0B3F-2972-4576-ABE8-5EAE5CAC7EB2}"), true,
       {{"GetSettingsRecord", M, {Arg::Buffer, Arg::RecordSize}}}},
      {"IStreamInfo", Parse("{97419CAA-38E4-4A93-9895-E03FB96F253E}"), true,
       {{"GetDescription", M, {}}, {"GetDurationMs", M, {}}}},
      {"IPcmSource", Parse("{3F1BCD1C-90E7-467B-9F75-E8D8E5D61BDA}"), true,
       {{"GetFormat", M, {Arg::FormatOut}},
        {"Read", M, {Arg::Buffer, Arg::BufferSize, Arg::OutWord, Arg::OutWord, Arg::OutStatus}},
        {"GetTotalBytes", M, {}}}},
      {"ISeekable", Parse("{BEC79707-7BAC-415B-9F90-48F9D875B40C}"), true,
       {{"Seek", M, {Arg::Frame64, Arg::OutStatus}}}},
      {"IFrameCounter", Parse("{C29CD009-7187-498F-8F07-30E22FEE392B}"), true,
       {{"GetPositionFrames", M, {}}, {"GetFrameSize", M, {}}, {"GetLengthFrames", M, {}}}},
      {"IFileDetails", Parse("{D3787698-F154-4C09-9F19-EE43D0F1F4BE}"), true,
       {{"GetDetailsExtension", M, {Arg::OutRef}},
        {"SetDetailsExtension", M, {Arg::Zero}},
        {"ShowDetails", M, {Arg::Zero}},
        {"CloseDetails", M, {Arg::Zero}},
        {"CanEditDetails", M, {Arg::Zero}},
        {"SaveDetails", M, {Arg::Zero}},
        {"HasDetailsChanged", M, {}}}},
      {"ITagReader", Parse("{D5741427-89F9-409B-9349-5B82E520571F}"), true,
       {{"GetTitle", M, {}}, {"GetArtist", M, {}}, {"GetAlbum", M, {}}, {"GetYear", M, {}}, {"GetGenre", M, {}}}},
      {"IBitRateInfo", Parse("{65DBC9B4-8A5E-4192-A309-ECDC94CE0364}"), true, {{"GetBitRate", M, {}}}},
      {"IStatus", Parse("{C6D81A4A-A3CB-4D32-9BB9-B370BC4EDE6C}"), true,
       {{"GetMessage", M, {}}, {"GetErrorCode", M, {}}, {"GetSystemError", M, {}}}},
      {"IStatusDetail", Parse("{3CCD01A1-474C-4517-A9C4-D1E30D62922B}"), true, {{"GetDetail", M, {}}}},
  };
  // clang-format on
  return kCatalogue;
}

const Interface& Find(const char* name) {
  for (const Interface& i : Catalogue())
    if (std::strcmp(i.name, name) == 0) return i;
  throw std::logic_error(name);  // a name missing from the catalogue above: a fault of this test
}

const Iid kUnknown = Parse("{00000000-0000-0000-C000-000000000046}");

// Every call the sweep made, with what went wrong.
struct Log {
  int calls = 0;
  std::vector<std::string> broken;
  void Check(const std::string& what, const SlotOutcome& o) {
    ++calls;
    if (!o.Kept()) broken.push_back(what + ": " + o.Describe());
  }
};

// The IUnknown slots, checked like every other.
struct Unknown {
  Log* log;
  std::string who;
  int32_t Query(void* object, const Iid& iid, void** out) {
    const SlotOutcome o = slot_test::Call(object, 0, S, {Word(&iid), Word(out)});
    log->Check(who + " QueryInterface", o);
    return static_cast<int32_t>(o.eax);
  }
  uint32_t AddRef(void* object) {
    const SlotOutcome o = slot_test::Call(object, 1, S, {});
    log->Check(who + " AddRef", o);
    return o.eax;
  }
  uint32_t Release(void* object) {
    const SlotOutcome o = slot_test::Call(object, 2, S, {});
    log->Check(who + " Release", o);
    return o.eax;
  }
};

// The inputs a sweep hands to the slots.
struct Inputs {
  std::string path;                 // Arg::Path
  void* encoderIdentity = nullptr;  // Arg::EncoderList
};

// Calls every slot of every catalogue interface that `identity` answers to. Returns the names
// of the interfaces it found.
std::vector<std::string> Sweep(void* identity, const std::string& who, const Inputs& inputs, Log* log) {
  Unknown unknown{log, who};
  std::vector<std::string> found;
  // QueryInterface, AddRef and Release of the identity itself.
  void* self = nullptr;
  if (unknown.Query(identity, kUnknown, &self) == 0 && self) unknown.Release(self);
  unknown.AddRef(identity);
  unknown.Release(identity);

  static const char kText[] = "Slot check";
  std::vector<uint8_t> buffer(8192);
  for (const Interface& iface : Catalogue()) {
    void* pointer = nullptr;
    if (unknown.Query(identity, iface.iid, &pointer) != 0 || !pointer) continue;
    found.push_back(iface.name);
    const int first = iface.unknownSlots ? 3 : 0;
    if (iface.unknownSlots) {
      Unknown viaPointer{log, who + " " + iface.name};
      viaPointer.AddRef(pointer);
      viaPointer.Release(pointer);
    }
    for (size_t s = 0; s < iface.slots.size(); ++s) {
      const Slot& slot = iface.slots[s];
      void* outs[8] = {};
      uint32_t format[3] = {48000, 16, 2};
      void* encoders[1] = {inputs.encoderIdentity};
      std::vector<uint32_t> words;
      int out = 0;
      for (Arg a : slot.args) {
        switch (a) {
          case Arg::Zero: words.push_back(0); break;
          case Arg::One: words.push_back(1); break;
          case Arg::UnknownIid: words.push_back(Word(&kUnknown)); break;
          case Arg::OutRef:
          case Arg::OutStatus:
          case Arg::OutWord: words.push_back(Word(&outs[out++])); break;
          case Arg::Path: words.push_back(Word(inputs.path.c_str())); break;
          case Arg::Text: words.push_back(Word(kText)); break;
          case Arg::Format:
          case Arg::FormatOut: words.push_back(Word(format)); break;
          case Arg::Buffer: words.push_back(Word(buffer.data())); break;
          case Arg::BufferSize: words.push_back(static_cast<uint32_t>(buffer.size())); break;
          case Arg::RecordSize: words.push_back(64); break;
          case Arg::Frame64: words.insert(words.end(), {0, 0}); break;
          case Arg::EncoderList: words.push_back(Word(encoders)); break;
        }
      }
      const std::string what = who + " " + iface.name + "::" + slot.name;
      void* function = (*static_cast<void***>(pointer))[first + static_cast<int>(s)];
      log->Check(what,
                 slot_test::CallFunction(function, pointer, slot.convention, words.data(), words.size()));
      // What came back with a reference goes back.
      out = 0;
      for (Arg a : slot.args) {
        if (a == Arg::OutRef || a == Arg::OutStatus || a == Arg::OutWord) {
          void* got = outs[out++];
          if (a != Arg::OutWord && got) Unknown{log, what + " result"}.Release(got);
        }
      }
    }
    // The reference of the query: on the interface, or on the identity for the two factory
    // tables that have no IUnknown slots.
    unknown.Release(iface.unknownSlots ? pointer : identity);
  }
  return found;
}

// Loads aac.dll once for the run, as a host keeps it loaded while it uses it.
class PluginSlots : public ::testing::Test {
 protected:
  void SetUp() override {
    // As a host loads a plug-in: its own folder searched first for the aacenc32.dll beside it.
    // The loader finds that folder by the last backslash.
    static HMODULE module = [] {
      std::string path = std::string(QUARN_BUILD_DIR) + "/aac.dll";
      std::replace(path.begin(), path.end(), '/', '\\');
      return LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }();
    ASSERT_NE(module, nullptr) << "aac.dll did not load: error " << GetLastError();
    getPrimary_ = reinterpret_cast<void*>(GetProcAddress(module, "QUARN_PLUGIN_GetPrimaryAudioObject"));
    ready_ = reinterpret_cast<void*>(GetProcAddress(module, "QUARN_PLUGIN_ReadyToFinish"));
    ASSERT_TRUE(getPrimary_ && ready_);
  }

  void* Primary() {
    void* root = nullptr;
    const uint32_t arg = Word(&root);
    const SlotOutcome o = slot_test::CallFunction(getPrimary_, nullptr, Convention::C, &arg, 1);
    log_.Check("QUARN_PLUGIN_GetPrimaryAudioObject", o);
    return o.Bool() ? root : nullptr;
  }
  int32_t ReadyToFinish() {
    const SlotOutcome o = slot_test::CallFunction(ready_, nullptr, Convention::C, nullptr, 0);
    log_.Check("QUARN_PLUGIN_ReadyToFinish", o);
    return static_cast<int32_t>(o.eax);
  }
  void* Component(void* root, int index) {
    Unknown unknown{&log_, "enumerator"};
    void* list = nullptr;
    if (unknown.Query(root, Find("IComponentEnumerator").iid, &list) != 0) return nullptr;
    void* component = nullptr;
    log_.Check("IComponentEnumerator::GetComponent",
               slot_test::Call(list, 4, M, {static_cast<uint32_t>(index), Word(&component)}));
    unknown.Release(list);
    return component;
  }

  // Through checked slots: an encoder from the export descriptor writes one second of a tone
  // to `path`, so that a reader has a file to read.
  void WriteTone(void* exporter, const std::string& path) {
    Unknown unknown{&log_, "encoder"};
    void* factory = nullptr;
    ASSERT_EQ(unknown.Query(exporter, Find("IEncoderFactory").iid, &factory), 0);
    const uint32_t format[3] = {48000, 16, 2};
    void* encoder = nullptr;
    void* status = nullptr;
    SlotOutcome o = slot_test::Call(factory, 2, M, {Word(&encoder), Word(format), Word(&status)});
    log_.Check("CreateEncoder", o);
    unknown.Release(exporter);  // the factory's reference
    ASSERT_TRUE(o.Bool() && encoder);
    auto slot = [&](const Interface& iface, int index, std::initializer_list<uint32_t> args) {
      void* p = nullptr;
      EXPECT_EQ(unknown.Query(encoder, iface.iid, &p), 0) << iface.name;
      if (!p) return SlotOutcome{};
      const SlotOutcome r = slot_test::Call(p, 3 + index, M, args);
      log_.Check(std::string("encoder ") + iface.name + "::" + iface.slots[static_cast<size_t>(index)].name,
                 r);
      unknown.Release(p);
      return r;
    };
    EXPECT_TRUE(slot(Find("IAudioFile"), 0, {Word(path.c_str()), Word(&status)}).Bool());  // SetFileName
    EXPECT_TRUE(slot(Find("IStreamSession"), 0, {Word(&status)}).Bool());                  // Open
    std::vector<int16_t> pcm(48000 * 2);
    for (size_t i = 0; i < pcm.size(); ++i)
      pcm[i] = static_cast<int16_t>(8000 * std::sin(static_cast<double>(i / 2) * 0.0577));
    EXPECT_TRUE(
        slot(Find("IPcmSink"), 0, {Word(pcm.data()), static_cast<uint32_t>(pcm.size() * 2), 0, Word(&status)})
            .Bool());
    EXPECT_TRUE(slot(Find("IStreamSession"), 1, {Word(&status)}).Bool());  // Close
    EXPECT_EQ(unknown.Release(encoder), 0u);
  }

  void ExpectAllKept() {
    for (const std::string& b : log_.broken) ADD_FAILURE() << b;
    EXPECT_GT(log_.calls, 0);
    RecordProperty("slot_calls", log_.calls);
    std::printf("%d calls checked\n", log_.calls);
  }

  void* getPrimary_ = nullptr;
  void* ready_ = nullptr;
  Log log_;
};

TEST_F(PluginSlots, EveryObjectEverySlot) {
  const mp4_test::TempDir temp(mp4_test::TempDir::Place::kSystem);
  const std::string dir = temp.path().string();
  Inputs inputs;
  inputs.path = dir + "\\tone.mp4";

  void* root = Primary();
  ASSERT_NE(root, nullptr);
  void* importer = Component(root, 0);
  void* exporter = Component(root, 1);
  ASSERT_TRUE(importer && exporter);
  WriteTone(exporter, inputs.path);

  // A reader of the tone, an encoder to a second file, and a status object of a failure.
  Unknown unknown{&log_, "test"};
  void* readerFactory = nullptr;
  ASSERT_EQ(unknown.Query(importer, Find("IReaderFactory").iid, &readerFactory), 0);
  void* reader = nullptr;
  void* status = nullptr;
  log_.Check(
      "CreateReader",
      slot_test::Call(readerFactory, 1, M, {Word(inputs.path.c_str()), Word(&reader), 0, 0, Word(&status)}));
  ASSERT_NE(reader, nullptr);
  const std::string missing = dir + "\\missing.mp4";
  void* failure = nullptr;
  void* none = nullptr;
  log_.Check("CreateReader", slot_test::Call(readerFactory, 1, M,
                                             {Word(missing.c_str()), Word(&none), 0, 0, Word(&failure)}));
  ASSERT_NE(failure, nullptr);
  unknown.Release(importer);  // the factory's reference

  void* encoderFactory = nullptr;
  ASSERT_EQ(unknown.Query(exporter, Find("IEncoderFactory").iid, &encoderFactory), 0);
  const uint32_t format[3] = {44100, 16, 1};
  void* encoder = nullptr;
  log_.Check("CreateEncoder",
             slot_test::Call(encoderFactory, 2, M, {Word(&encoder), Word(format), Word(&status)}));
  ASSERT_NE(encoder, nullptr);
  unknown.Release(exporter);

  struct Target {
    const char* who;
    void* identity;
    std::string path;
    std::vector<const char*> must;
  } targets[] = {
      {"enumerator", root, "", {"IPluginComponent", "IComponentEnumerator"}},
      {"import descriptor",
       importer,
       inputs.path,
       {"IAggregatable", "IPluginComponent", "IVendorInfo", "IReaderFactory", "IFileExtensionList"}},
      {"export descriptor",
       exporter,
       dir + "\\by-descriptor.mp4",
       {"IAggregatable", "IPluginComponent", "IVendorInfo", "IEncoderFactory", "IFileExtensionList",
        "IDefaultsEditor"}},
      {"reader",
       reader,
       inputs.path,
       {"IAudioFile", "IComponentObject", "IStreamSession", "IStreamInfo", "IPcmSource", "ISeekable",
        "IFrameCounter", "IFileDetails", "ITagReader", "IBitRateInfo"}},
      {"encoder",
       encoder,
       dir + "\\sweep.mp4",
       {"IAudioFile", "IComponentObject", "IStreamSession", "IPcmSink", "IEncoderAccess", "ITagWriter",
        "ISourceLength", "ISettingsRecord"}},
      {"status", failure, "", {"IStatus"}},
  };
  inputs.encoderIdentity = encoder;
  for (const Target& t : targets) {
    Inputs in = inputs;
    in.path = t.path;
    const std::vector<std::string> found = Sweep(t.identity, t.who, in, &log_);
    for (const char* name : t.must)
      EXPECT_NE(std::find(found.begin(), found.end(), name), found.end()) << t.who << " lacks " << name;
  }

  EXPECT_EQ(unknown.Release(failure), 0u);
  EXPECT_EQ(unknown.Release(reader), 0u);
  EXPECT_EQ(unknown.Release(encoder), 0u);
  for (void* p : {importer, exporter, root}) unknown.Release(p);
  EXPECT_EQ(ReadyToFinish(), 1);
  ExpectAllKept();
}

}  // namespace
