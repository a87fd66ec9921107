// The enumerator and the two descriptors through the exports and the binary interfaces.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "frame/interfaces.h"
#include "host/host_object.h"
#include "tests/common/plugin_fixture.h"

using namespace quarn;
using testing_support::Plugin;
using testing_support::Ref;

namespace {

Ref<IPluginComponent> Enumerator() { return Ref<IPluginComponent>(Plugin().GetPrimaryAudioObject()); }

Ref<IPluginComponent> Descriptor(int index) {
  auto root = Enumerator();
  void* list = nullptr;
  EXPECT_EQ(root->QueryInterface(&IID_IComponentEnumerator, &list), kOk);
  Ref<IComponentEnumerator> enumerator(static_cast<IComponentEnumerator*>(list));
  Ref<IPluginComponent> component;
  EXPECT_TRUE(enumerator->GetComponent(index, component.out()));
  return component;
}

// The interfaces each component lists, in the order their tables lie in the object.
struct ComponentCase {
  const char* name;
  int index;  // -1 enumerator
  std::vector<const Guid*> interfaces;
};

const std::vector<ComponentCase>& Cases() {
  static const std::vector<ComponentCase> cases = {
      {"enumerator", -1, {&IID_IPluginComponent, &IID_IComponentEnumerator}},
      {"import descriptor", 0,
       {&IID_IAggregatable, &IID_IVendorInfo, &IID_IPluginComponent, &IID_IReaderFactory, &IID_IFileExtensionList}},
      {"export descriptor", 1,
       {&IID_IAggregatable, &IID_IVendorInfo, &IID_IPluginComponent, &IID_IEncoderFactory, &IID_IFileExtensionList,
        &IID_IDefaultsEditor}},
  };
  return cases;
}

// Releases a pointer handed out for `iid` through the object's identity (the factory
// interfaces cannot release themselves).
void ReleaseThrough(IUnknown* identity) { identity->Release(); }

}  // namespace

TEST(Components, QueryInterfaceTablesAndPositions) {
  for (const auto& c : Cases()) {
    SCOPED_TRACE(c.name);
    Ref<IPluginComponent> component = c.index < 0 ? Enumerator() : Descriptor(c.index);
    void* identity = nullptr;
    ASSERT_EQ(component->QueryInterface(&IID_IUnknown, &identity), kOk);
    auto* base = static_cast<IUnknown*>(identity);
    // Listed identifiers lie one pointer apart, in catalogue order, from the identity.
    for (size_t i = 0; i < c.interfaces.size(); ++i) {
      void* p = nullptr;
      ASSERT_EQ(component->QueryInterface(c.interfaces[i], &p), kOk) << InterfaceName(*c.interfaces[i]);
      const size_t offset = c.index < 0 ? i * sizeof(void*) : (i == 0 ? 0 : 2 * sizeof(void*) + 8 + (i - 1) * sizeof(void*));
      EXPECT_EQ(static_cast<char*>(p) - static_cast<char*>(identity), ptrdiff_t(offset))
          << InterfaceName(*c.interfaces[i]);
      ReleaseThrough(base);
    }
    // Every other catalogue identifier is refused with a cleared out pointer.
    std::set<const Guid*> listed(c.interfaces.begin(), c.interfaces.end());
    for (const auto& entry : kInterfaceIds) {
      if (listed.count(entry.id) || *entry.id == IID_IUnknown) continue;
      void* p = reinterpret_cast<void*>(1);
      EXPECT_EQ(component->QueryInterface(entry.id, &p), kNoInterface) << entry.name;
      EXPECT_EQ(p, nullptr);
    }
    EXPECT_EQ(component->QueryInterface(&IID_IUnknown, nullptr), kInvalidPointer);
    base->Release();
  }
}

TEST(Components, IUnknownThroughAnyInterfaceIsTheIdentity) {
  for (const auto& c : Cases()) {
    SCOPED_TRACE(c.name);
    Ref<IPluginComponent> component = c.index < 0 ? Enumerator() : Descriptor(c.index);
    void* identity = nullptr;
    ASSERT_EQ(component->QueryInterface(&IID_IUnknown, &identity), kOk);
    for (const Guid* iid : c.interfaces) {
      if (*iid == IID_IReaderFactory || *iid == IID_IEncoderFactory) continue;  // no IUnknown slots
      void* p = nullptr;
      ASSERT_EQ(component->QueryInterface(iid, &p), kOk);
      void* again = nullptr;
      EXPECT_EQ(static_cast<IUnknown*>(p)->QueryInterface(&IID_IUnknown, &again), kOk);
      EXPECT_EQ(again, identity);
      void* same = nullptr;
      EXPECT_EQ(static_cast<IUnknown*>(again)->QueryInterface(iid, &same), kOk);
      EXPECT_EQ(same, p);
      for (int i = 0; i < 3; ++i) static_cast<IUnknown*>(identity)->Release();
    }
    static_cast<IUnknown*>(identity)->Release();
  }
}

TEST(Components, ReadyToFinishFollowsTheCounts) {
  auto& lib = Plugin();
  ASSERT_EQ(lib.ReadyToFinish(), 1);
  IPluginComponent* first = nullptr;
  IPluginComponent* second = nullptr;
  ASSERT_TRUE(lib.CallGetPrimaryAudioObject(&first));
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
  first->Release();
}

TEST(Components, GetComponentBounds) {
  auto root = Enumerator();
  void* p = nullptr;
  ASSERT_EQ(root->QueryInterface(&IID_IComponentEnumerator, &p), kOk);
  Ref<IComponentEnumerator> list(static_cast<IComponentEnumerator*>(p));
  EXPECT_EQ(list->GetCount(), 2);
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
    ASSERT_EQ(d->QueryInterface(&IID_IFileExtensionList, &p), kOk);
    Ref<IFileExtensionList> ext(static_cast<IFileExtensionList*>(p));
    EXPECT_EQ(ext->GetExtensionCount(), 1);
    EXPECT_STREQ(ext->GetExtension(0), "mp4");
    EXPECT_EQ(ext->GetExtension(1), nullptr);
    EXPECT_EQ(ext->GetExtension(-1), nullptr);
  }
  auto exporter = Descriptor(1);
  void* p = nullptr;
  ASSERT_EQ(exporter->QueryInterface(&IID_IEncoderFactory, &p), kOk);
  EXPECT_TRUE(static_cast<IEncoderFactory*>(p)->CanConfigureEncoders());
  exporter->Release();  // the factory's reference belongs to the descriptor
  auto importer = Descriptor(0);
  ASSERT_EQ(importer->QueryInterface(&IID_IReaderFactory, &p), kOk);
  EXPECT_EQ(static_cast<IReaderFactory*>(p)->GetReaderFlags(), 266736u);
  importer->Release();
}

// An outer object that counts what reaches it.
struct CountingOuter final : IUnknown {
  int queries = 0, addRefs = 0, releases = 0;
  int32_t QUARN_STDCALL QueryInterface(const Guid*, void** out) override {
    ++queries;
    if (out) *out = nullptr;
    return kNoInterface;
  }
  uint32_t QUARN_STDCALL AddRef() override { return uint32_t(++addRefs); }
  uint32_t QUARN_STDCALL Release() override { return uint32_t(++releases); }
};

TEST(Components, DelegationToAnOuterObject) {
  for (int index : {0, 1}) {
    SCOPED_TRACE(index);
    auto d = Descriptor(index);
    void* p = nullptr;
    ASSERT_EQ(d->QueryInterface(&IID_IAggregatable, &p), kOk);
    auto* agg = static_cast<IAggregatable*>(p);
    void* vendorPtr = nullptr;
    ASSERT_EQ(d->QueryInterface(&IID_IVendorInfo, &vendorPtr), kOk);
    auto* vendor = static_cast<IVendorInfo*>(vendorPtr);

    IUnknown* seen = reinterpret_cast<IUnknown*>(1);
    EXPECT_TRUE(agg->GetOuter(&seen));
    EXPECT_EQ(seen, nullptr);
    EXPECT_FALSE(agg->GetOuter(nullptr));

    CountingOuter outer;
    EXPECT_TRUE(agg->SetOuter(&outer));
    EXPECT_EQ(outer.addRefs, 0);  // borrowed
    const uint32_t own = agg->NonDelegatingAddRef();
    EXPECT_EQ(agg->NonDelegatingRelease(), own - 1);
    vendor->AddRef();
    agg->AddRef();
    vendor->Release();
    void* q = nullptr;
    EXPECT_EQ(vendor->QueryInterface(&IID_IPluginComponent, &q), kNoInterface);
    EXPECT_EQ(agg->QueryInterface(&IID_IPluginComponent, &q), kNoInterface);
    EXPECT_EQ(outer.addRefs, 2);
    EXPECT_EQ(outer.releases, 1);
    EXPECT_EQ(outer.queries, 2);
    EXPECT_TRUE(agg->GetOuter(&seen));
    EXPECT_EQ(seen, &outer);
    EXPECT_EQ(outer.addRefs, 3);
    // The component's own query still answers while delegated.
    EXPECT_EQ(agg->NonDelegatingQueryInterface(&IID_IPluginComponent, &q), kOk);
    EXPECT_EQ(outer.addRefs, 4);  // its AddRef goes through slot 1

    EXPECT_TRUE(agg->SetOuter(nullptr));
    EXPECT_EQ(agg->QueryInterface(&IID_IPluginComponent, &q), kOk);
    EXPECT_EQ(outer.queries, 2);
    agg->Release();  // for q
    agg->Release();  // p
    vendor->Release();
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
    for (int i = 0; i < 5; ++i) raw->AddRef();  // restore for the other tests
    raw->Release();
  }
}
