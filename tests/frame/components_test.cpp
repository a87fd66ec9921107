// The enumerator, the two descriptors, a reader and an encoder through the exports and the
// binary interfaces, as a host reaches them.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "contract/interfaces.h"
#include "tests/common/plugin_fixture.h"
#include "tests/common/oracle_tools.h"

using namespace quarn;
using plugin_test::Plugin;
using plugin_test::Ref;

namespace {

// Ref takes over the reference the plug-in hands out, so dropping the result gives it back and
// leaves the enumerator's count as it was.
Ref<IPluginComponent> Enumerator() { return Ref<IPluginComponent>(Plugin().GetPrimaryAudioObject()); }

// Asks the enumerator for its list interface, then for the component at the index: 0 is the import
// descriptor, 1 the export descriptor. Both enumerator references go back on return, so the caller
// is left with just one reference on the descriptor.
Ref<IPluginComponent> Descriptor(int index) {
  auto root = Enumerator();
  void* list = nullptr;
  EXPECT_EQ(root->QueryInterface(&IID_IComponentEnumerator, &list), kOk);
  Ref<IComponentEnumerator> enumerator(static_cast<IComponentEnumerator*>(list));
  Ref<IPluginComponent> component;
  EXPECT_TRUE(enumerator->GetComponent(index, component.out()));
  return component;
}

// The factories' interfaces carry no IUnknown slots; their references go back through the descriptor.
IReaderFactory* ReaderFactory(IPluginComponent* importer) {
  void* p = nullptr;
  EXPECT_EQ(importer->QueryInterface(&IID_IReaderFactory, &p), kOk);
  // The query's reference is dropped at once, so the returned pointer owns nothing and the caller
  // must not release it. Callers use it in the same full expression as the Descriptor() temporary,
  // which holds its reference until the factory call is done.
  importer->Release();
  return static_cast<IReaderFactory*>(p);
}

IEncoderFactory* EncoderFactory(IPluginComponent* exporter) {
  void* p = nullptr;
  EXPECT_EQ(exporter->QueryInterface(&IID_IEncoderFactory, &p), kOk);
  exporter->Release();
  return static_cast<IEncoderFactory*>(p);
}

// A short AAC file made by ffmpeg, once per test binary.
const std::string& SourceFile() {
  // Declared before the path, because the path's initialiser creates the file in this folder. Both
  // are static, so later calls return the same file without running ffmpeg again.
  static mp4_test::TempDir dir;
  static const std::string path = [] {
    const std::string p = dir.Path("tone.m4a");
    mp4_test::MakeAacFile(p, 0.2, 44100, 2);
    return p;
  }();
  return path;
}

// Reader and encoder identity pointers, with the host's one reference.
Ref<IUnknown> NewReader() {
  IUnknown* reader = nullptr;
  IStatus* status = nullptr;
  // A null status goes with success; failing calls fill it, as the StatusObjects test shows.
  EXPECT_TRUE(ReaderFactory(Descriptor(0).get())->CreateReader(SourceFile().c_str(), &reader, 0, 0, &status));
  EXPECT_EQ(status, nullptr);
  return Ref<IUnknown>(reader);
}

Ref<IUnknown> NewEncoder() {
  IAudioFile* encoder = nullptr;
  const PcmFormat format{44100, 16, 2};
  EXPECT_TRUE(EncoderFactory(Descriptor(1).get())->CreateEncoder(&encoder, &format, nullptr));
  void* identity = nullptr;
  // The identity is queried before the encoder pointer is released. The count goes 1, 2, 1; the
  // other way round it would reach 0 and the encoder would be gone before the query.
  EXPECT_EQ(encoder->QueryInterface(&IID_IUnknown, &identity), kOk);
  encoder->Release();
  return Ref<IUnknown>(static_cast<IUnknown*>(identity));
}

// Leaves the caller's reference alone and returns a second one, taken by the query. In the lambdas
// below the argument is a temporary that drops its own reference at the end of the expression, so
// one remains.
Ref<IUnknown> IdentityOf(IUnknown* object) {
  void* identity = nullptr;
  EXPECT_EQ(object->QueryInterface(&IID_IUnknown, &identity), kOk);
  return Ref<IUnknown>(static_cast<IUnknown*>(identity));
}

// What lies before an aggregatable component's second table: its identity table, the outer
// pointer, the count and the flags.
constexpr ptrdiff_t kAggregatableHeader = 2 * sizeof(void*) + 2 * sizeof(int32_t);

// Each component with the interfaces it lists, in the order their tables lie in the object.
struct ComponentCase {
  const char* name;
  std::function<Ref<IUnknown>()> make;  // the identity pointer with one reference
  // The order is checked: the index gives the expected table offset. For aggregatable components
  // the first entry must be IAggregatable, and the last must have IUnknown slots, since the
  // delegation test expects querying it to call AddRef on the outer object.
  std::vector<const Guid*> interfaces;
  bool aggregatable = true;
};

// The list is built once, but it holds functions rather than objects. Each make() yields a new
// reader or encoder, while for the enumerator and descriptors it takes another reference on the
// shared object.
const std::vector<ComponentCase>& Cases() {
  static const std::vector<ComponentCase> cases = {
      {"enumerator",
       [] { return IdentityOf(Enumerator().get()); },
       {&IID_IPluginComponent, &IID_IComponentEnumerator},
       false},
      {"import descriptor",
       [] { return IdentityOf(Descriptor(0).get()); },
       {&IID_IAggregatable, &IID_IVendorInfo, &IID_IPluginComponent, &IID_IReaderFactory,
        &IID_IFileExtensionList}},
      {"export descriptor",
       [] { return IdentityOf(Descriptor(1).get()); },
       {&IID_IAggregatable, &IID_IVendorInfo, &IID_IPluginComponent, &IID_IEncoderFactory,
        &IID_IFileExtensionList, &IID_IDefaultsEditor}},
      {"reader",
       NewReader,
       {&IID_IAggregatable, &IID_IAudioFile, &IID_IStreamSession, &IID_IComponentObject, &IID_IStreamInfo,
        &IID_IPcmSource, &IID_ISeekable, &IID_IFrameCounter, &IID_IFileDetails, &IID_ITagReader,
        &IID_IBitRateInfo}},
      {"encoder",
       NewEncoder,
       {&IID_IAggregatable, &IID_IAudioFile, &IID_IComponentObject, &IID_IStreamSession, &IID_IPcmSink,
        &IID_IEncoderAccess, &IID_ITagWriter, &IID_ISourceLength, &IID_ISettingsRecord}},
  };
  return cases;
}

// A pointer to one of these two factory interfaces must not be used as an IUnknown: AddRef or
// Release through it would land in some factory method. Tests that call through every table skip
// them with this check.
bool HasUnknownSlots(const Guid& iid) { return !(iid == IID_IReaderFactory || iid == IID_IEncoderFactory); }

// The count the object's own AddRef reports, left as it was.
uint32_t CountOf(IUnknown* object) {
  // AddRef returns the new count, so one less is the count before the call: with 1 reference it
  // returns 2 and the result is 1. While an outer object is set, this would report the outer's
  // answer instead of the component's own count.
  const uint32_t count = object->AddRef() - 1;
  object->Release();
  return count;
}

}  // namespace

TEST(Components, QueryInterfaceTablesAndPositions) {
  for (const auto& c : Cases()) {
    SCOPED_TRACE(c.name);
    Ref<IUnknown> identity = c.make();
    ASSERT_TRUE(identity);
    // Taken as a baseline because the enumerator and descriptors are shared, so the checks compare
    // differences and not fixed counts.
    const uint32_t before = CountOf(identity.get());
    for (size_t i = 0; i < c.interfaces.size(); ++i) {
      void* p = nullptr;
      ASSERT_EQ(identity->QueryInterface(c.interfaces[i], &p), kOk) << InterfaceName(*c.interfaces[i]);
      EXPECT_EQ(CountOf(identity.get()), before + 1) << "one reference per query";
      // With 8-byte pointers the header is 2 * 8 + 2 * 4 = 24 bytes. The encoder's IAggregatable
      // is then at 0, IAudioFile at 24 and IComponentObject at 32. The enumerator has no header
      // between its tables, so its second one is at 8.
      const ptrdiff_t offset = !c.aggregatable ? static_cast<ptrdiff_t>(i * sizeof(void*))
                               : i == 0
                                   ? 0
                                   : kAggregatableHeader + static_cast<ptrdiff_t>((i - 1) * sizeof(void*));
      EXPECT_EQ(static_cast<char*>(p) - reinterpret_cast<char*>(identity.get()), offset)
          << InterfaceName(*c.interfaces[i]);
      // Released through the identity and not through p, because p may be a factory table without
      // a Release slot.
      identity->Release();
    }
    // Every other catalogue identifier is refused with a cleared out pointer.
    std::set<const Guid*> listed(c.interfaces.begin(), c.interfaces.end());
    for (const auto& entry : kInterfaceIds) {
      // The set compares addresses, so the catalogue entries must point to the same IID objects
      // the cases name. IUnknown is left out because each component answers it without listing it.
      if (listed.count(entry.id) || *entry.id == IID_IUnknown) continue;
      // A non-null start value shows whether a refusal really clears the pointer; starting from
      // null would prove nothing.
      void* p = reinterpret_cast<void*>(1);
      EXPECT_EQ(identity->QueryInterface(entry.id, &p), kNoInterface) << entry.name;
      EXPECT_EQ(p, nullptr) << entry.name;
    }
    // A null out pointer is an error even for an interface the component has.
    EXPECT_EQ(identity->QueryInterface(&IID_IUnknown, nullptr), kInvalidPointer);
    EXPECT_EQ(CountOf(identity.get()), before) << "refusals take no reference";
  }
}

// Goes from the identity to an interface, back to IUnknown and to the same interface again. Both
// ends must match by address, since hosts compare IUnknown pointers to tell whether two interfaces
// belong to one object.
TEST(Components, IUnknownThroughAnyInterfaceIsTheIdentity) {
  for (const auto& c : Cases()) {
    SCOPED_TRACE(c.name);
    Ref<IUnknown> identity = c.make();
    ASSERT_TRUE(identity);
    for (const Guid* iid : c.interfaces) {
      if (!HasUnknownSlots(*iid)) continue;
      void* p = nullptr;
      ASSERT_EQ(identity->QueryInterface(iid, &p), kOk);
      void* again = nullptr;
      EXPECT_EQ(static_cast<IUnknown*>(p)->QueryInterface(&IID_IUnknown, &again), kOk);
      EXPECT_EQ(again, identity.get()) << InterfaceName(*iid);
      void* same = nullptr;
      EXPECT_EQ(static_cast<IUnknown*>(again)->QueryInterface(iid, &same), kOk);
      EXPECT_EQ(same, p) << InterfaceName(*iid);
      // Three successful queries took three references, and each is returned through the pointer
      // it came with.
      for (void* q : {p, again, same}) static_cast<IUnknown*>(q)->Release();
    }
  }
}

TEST(Components, ReadyToFinishFollowsTheCounts) {
  auto& lib = Plugin();
  ASSERT_EQ(lib.ReadyToFinish(), 1);
  IPluginComponent* first = nullptr;
  IPluginComponent* second = nullptr;
  ASSERT_TRUE(lib.CallGetPrimaryAudioObject(&first));
  // One outstanding reference still counts as ready; the second one below turns the answer to 0.
  EXPECT_EQ(lib.ReadyToFinish(), 1);
  ASSERT_TRUE(lib.CallGetPrimaryAudioObject(&second));
  EXPECT_EQ(first, second);
  EXPECT_EQ(lib.ReadyToFinish(), 0);
  EXPECT_EQ(second->Release(), 1u);
  EXPECT_EQ(lib.ReadyToFinish(), 1);
  EXPECT_FALSE(lib.CallGetPrimaryAudioObject(nullptr));
  // Two references on a descriptor also hold the host back.
  auto import1 = Descriptor(0);
  EXPECT_EQ(lib.ReadyToFinish(), 1);
  auto import2 = Descriptor(0);
  EXPECT_EQ(lib.ReadyToFinish(), 0);
  import2.reset();
  EXPECT_EQ(lib.ReadyToFinish(), 1);
  // Held until here on purpose: Descriptor() borrows the enumerator for a moment, and its count
  // falls back to 1 each time, so the changes seen above come from the import descriptor alone.
  first->Release();
}

TEST(Components, ALiveReaderOrEncoderHoldsTheHostBackWithoutAnyHostReference) {
  auto& lib = Plugin();
  for (const char* name : {"reader", "encoder"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(lib.ReadyToFinish(), 1);
    // The helpers give back every reference they took on the static objects: the object's own
    // reference on its descriptor leaves that count at 1, which the counts alone would allow.
    const bool reader = std::string(name) == "reader";
    Ref<IUnknown> object = reader ? NewReader() : NewEncoder();
    ASSERT_TRUE(object);
    EXPECT_EQ(CountOf(Descriptor(reader ? 0 : 1).get()), 2u) << "the object's reference and this look's";
    EXPECT_EQ(lib.ReadyToFinish(), 0);
    // Drops the last reference, which ends the object and makes the plug-in ready again.
    object.reset();
    EXPECT_EQ(lib.ReadyToFinish(), 1);
  }
}

TEST(Components, GetComponentBounds) {
  auto root = Enumerator();
  void* p = nullptr;
  ASSERT_EQ(root->QueryInterface(&IID_IComponentEnumerator, &p), kOk);
  Ref<IComponentEnumerator> list(static_cast<IComponentEnumerator*>(p));
  EXPECT_EQ(list->GetCount(), 2);
  // With a count of 2 the valid indices are 0 and 1, so 2 is the first one past the end. A refused
  // index must also clear the out pointer.
  for (int32_t index : {2, -1, 100}) {
    IPluginComponent* out = reinterpret_cast<IPluginComponent*>(1);
    EXPECT_FALSE(list->GetComponent(index, &out)) << index;
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_FALSE(list->GetComponent(0, nullptr));
  struct Expect {
    int index;
    int kind;
  };
  // Both descriptors carry the same display name, so the kind, 3 for import and 4 for export, is
  // what tells them apart here.
  for (auto e : {Expect{0, 3}, Expect{1, 4}}) {
    Ref<IPluginComponent> c;
    ASSERT_TRUE(list->GetComponent(e.index, c.out()));
    EXPECT_EQ(c->GetKind(), e.kind);
    EXPECT_STREQ(c->GetName(), "MPEG-4 Advanced Audio Coding (AAC)");
  }
  EXPECT_EQ(root->GetKind(), 2);
  EXPECT_STREQ(root->GetName(), "MP4 Enumerator");
  EXPECT_TRUE(root->Exit());
}

TEST(Components, SharedDescriptorSlots) {
  for (int index : {0, 1}) {
    auto d = Descriptor(index);
    void* p = nullptr;
    ASSERT_EQ(d->QueryInterface(&IID_IVendorInfo, &p), kOk);
    Ref<IVendorInfo> vendor(static_cast<IVendorInfo*>(p));
    EXPECT_STREQ(vendor->GetVendor(), "Vantor Software AG");
    EXPECT_FALSE(vendor->HasVendorLogo());
    vendor->ShowVendorInfo();
    // Reusing p loses nothing, because vendor already owns the reference from the first query.
    ASSERT_EQ(d->QueryInterface(&IID_IFileExtensionList, &p), kOk);
    Ref<IFileExtensionList> ext(static_cast<IFileExtensionList*>(p));
    EXPECT_EQ(ext->GetExtensionCount(), 1);
    EXPECT_STREQ(ext->GetExtension(0), "mp4");
    EXPECT_EQ(ext->GetExtension(1), nullptr);
    EXPECT_EQ(ext->GetExtension(-1), nullptr);
  }
  EXPECT_TRUE(EncoderFactory(Descriptor(1).get())->CanConfigureEncoders());
  EXPECT_EQ(ReaderFactory(Descriptor(0).get())->GetReaderFlags(), 266736u);
}

// An outer object that counts what reaches it.
struct CountingOuter final : IUnknown {
  // Running totals that only grow: Release raises its own counter and never lowers addRefs, so the
  // returned numbers are not a live count. The object sits on the test's stack and is not deleted
  // by its Release.
  int queries = 0, addRefs = 0, releases = 0;
  int32_t QUARN_STDCALL QueryInterface(const Guid*, void** out) override {
    ++queries;
    if (out) *out = nullptr;
    return kNoInterface;
  }
  uint32_t QUARN_STDCALL AddRef() override { return static_cast<uint32_t>(++addRefs); }
  uint32_t QUARN_STDCALL Release() override { return static_cast<uint32_t>(++releases); }
};

TEST(Components, DelegationToAnOuterObjectAndBack) {
  for (const auto& c : Cases()) {
    if (!c.aggregatable) continue;
    SCOPED_TRACE(c.name);
    Ref<IUnknown> identity = c.make();
    ASSERT_TRUE(identity);
    // One pointer per interface that has IUnknown slots, taken before the outer is set.
    std::vector<std::pair<const Guid*, IUnknown*>> tables;
    for (const Guid* iid : c.interfaces) {
      if (!HasUnknownSlots(*iid)) continue;
      void* p = nullptr;
      ASSERT_EQ(identity->QueryInterface(iid, &p), kOk);
      tables.emplace_back(iid, static_cast<IUnknown*>(p));
    }
    ASSERT_TRUE(*tables.front().first == IID_IAggregatable);
    auto* agg = static_cast<IAggregatable*>(tables.front().second);
    // Read before the outer is set, since afterwards AddRef on the identity reaches the outer. It
    // includes the references in tables: a new reader has 1 plus 11 interfaces, so 12.
    const uint32_t own = CountOf(identity.get());

    IUnknown* seen = reinterpret_cast<IUnknown*>(1);
    EXPECT_TRUE(agg->GetOuter(&seen));
    EXPECT_EQ(seen, nullptr);
    EXPECT_FALSE(agg->GetOuter(nullptr));

    CountingOuter outer;
    EXPECT_TRUE(agg->SetOuter(&outer));
    EXPECT_EQ(outer.addRefs, 0) << "the outer pointer is borrowed";
    for (auto [iid, table] : tables) {
      SCOPED_TRACE(InterfaceName(*iid));
      // A snapshot of all three totals, so each table is checked for exactly one more call of each
      // sort.
      const CountingOuter before = outer;
      EXPECT_EQ(table->AddRef(), static_cast<uint32_t>(before.addRefs + 1));
      EXPECT_EQ(table->Release(),
                static_cast<uint32_t>(before.releases + 1));  // a heap object would be gone otherwise
      void* q = reinterpret_cast<void*>(1);
      EXPECT_EQ(table->QueryInterface(iid, &q), kNoInterface);  // the outer's answer
      EXPECT_EQ(q, nullptr);
      EXPECT_EQ(outer.queries, before.queries + 1);
    }
    // The component's own slots still change its own count and answer its own query.
    EXPECT_EQ(agg->NonDelegatingAddRef(), own + 1);
    EXPECT_EQ(agg->NonDelegatingRelease(), own);
    const int addRefs = outer.addRefs;
    void* q = nullptr;
    // The reference for q lands on the outer object, not on the component, so q is not released
    // and the component's own count stays at the earlier value.
    EXPECT_EQ(agg->NonDelegatingQueryInterface(c.interfaces.back(), &q), kOk);
    EXPECT_EQ(outer.addRefs, addRefs + 1) << "its AddRef goes through slot 1";
    EXPECT_TRUE(agg->GetOuter(&seen));
    EXPECT_EQ(seen, &outer);
    EXPECT_EQ(outer.addRefs, addRefs + 2);

    // Without an outer, the same table pointers must work on the component's own count again; they
    // were not queried anew.
    EXPECT_TRUE(agg->SetOuter(nullptr));
    const int queries = outer.queries;
    for (auto [iid, table] : tables) {
      SCOPED_TRACE(InterfaceName(*iid));
      EXPECT_EQ(table->AddRef(), own + 1);
      EXPECT_EQ(table->Release(), own);
      void* again = nullptr;
      EXPECT_EQ(table->QueryInterface(iid, &again), kOk);
      EXPECT_EQ(again, table);
      table->Release();
    }
    EXPECT_EQ(outer.queries, queries);
    EXPECT_EQ(CountOf(identity.get()), own);
    // These references were taken before the outer was set and must be returned after it is
    // removed. Released earlier, they would only raise the outer's total and the component would
    // never reach 0.
    for (auto& entry : tables) entry.second->Release();
  }
}

TEST(Components, OverReleasedDescriptorsStayAlive) {
  for (int index : {0, 1}) {
    auto d = Descriptor(index);
    IPluginComponent* raw = d.get();
    for (int i = 0; i < 5; ++i) raw->Release();
    EXPECT_EQ(raw->GetKind(), index == 0 ? 3 : 4);
    void* p = nullptr;
    ASSERT_EQ(raw->QueryInterface(&IID_IPluginComponent, &p), kOk);
    EXPECT_EQ(p, raw);
    // The changes cancel out: five releases, one reference from the query, five AddRefs and the
    // release below give -5 + 1 + 5 - 1 = 0. That leaves d with the one reference it drops itself.
    for (int i = 0; i < 5; ++i) raw->AddRef();  // restore for the other tests
    raw->Release();
  }
}

namespace {
// For failing calls only: it expects the reader pointer to be cleared from its non-null start
// value, so a successful creation would fail the test here.
bool CreateReader(const std::string& path, IStatus** status) {
  IUnknown* reader = reinterpret_cast<IUnknown*>(1);
  const bool ok = ReaderFactory(Descriptor(0).get())->CreateReader(path.c_str(), &reader, 0, 0, status);
  EXPECT_EQ(reader, nullptr);
  return ok;
}
}  // namespace

// Status objects of both kinds, as failing slots hand them out.
TEST(Components, StatusObjects) {
  struct Case {
    const char* name;
    std::function<bool(IStatus**)> fail;
    uint32_t systemError, errorCode;
  };
  // Each case fills one of the two codes and leaves the other 0. The first path has an existing
  // folder and gives 2; the second also lacks the folder and gives 3.
  const Case cases[] = {
      {"missing source file", [](IStatus** status) { return CreateReader(SourceFile() + ".gone", status); },
       2, 0},
      {"missing source folder",
       [](IStatus** status) { return CreateReader(SourceFile() + ".gone/a.m4a", status); }, 3, 0},
      {"a reader's path is fixed",
       [](IStatus** status) {
         // The reader ends when this lambda returns, yet the status is examined afterwards, so a
         // status must not depend on the object that made it.
         auto reader = NewReader();
         return host::QueryRef<IAudioFile>(reader.get())->SetFileName("/tmp/other.m4a", status);
       },
       0, kErrorPathFixed},
      {"remote output path",
       [](IStatus** status) {
         auto encoder = NewEncoder();
         return host::QueryRef<IAudioFile>(encoder.get())->SetFileName("http://example.com/a.mp4", status);
       },
       0, kErrorNotLocalFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IStatus* status = nullptr;
    EXPECT_FALSE(c.fail(&status));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->GetSystemError(), c.systemError);
    EXPECT_EQ(status->GetErrorCode(), c.errorCode);
    // The message is an empty string and not null.
    ASSERT_NE(status->GetMessage(), nullptr);
    EXPECT_STREQ(status->GetMessage(), "");

    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(status->QueryInterface(&IID_IStatusDetail, &p), kNoInterface);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(status->QueryInterface(&IID_IStatus, nullptr), kInvalidPointer);
    for (const Guid* iid : {&IID_IUnknown, &IID_IStatus}) {
      ASSERT_EQ(status->QueryInterface(iid, &p), kOk);
      // Both identifiers give the very same pointer, and Release returning 1 shows that the query
      // had added a reference to the receiver's one.
      EXPECT_EQ(p, status);
      EXPECT_EQ(status->Release(), 1u);
    }
    // Made with the receiver's one reference; its one Release ends it (the sanitizer build
    // reports it as a leak otherwise).
    EXPECT_EQ(status->AddRef(), 2u);
    EXPECT_EQ(status->Release(), 1u);
    EXPECT_EQ(status->Release(), 0u);
  }
}
