// The aggregatable component: the base of the descriptors, the reader and the encoder.
// Layout: primary table (IAggregatable), outer, count, flags, then one table per further
// interface in the order the class lists them, then the class's own fields.
#pragma once

#include <cstdint>

#include "contract/interfaces.h"

namespace quarn {

class Component : public IAggregatable {
 public:
  // Delegating slots: to the outer object when one is set, else to the component's own.
  int32_t QUARN_STDCALL QueryInterface(const Guid* iid, void** out) override;
  uint32_t QUARN_STDCALL AddRef() override;
  uint32_t QUARN_STDCALL Release() override;

  /// Stores the controlling object; neither checked nor reference-counted.
  bool QUARN_THISCALL SetOuter(IUnknown* outer) override;
  /// Hands out the outer object with one reference (null when there is none).
  bool QUARN_THISCALL GetOuter(IUnknown** out) override;
  uint32_t QUARN_STDCALL NonDelegatingAddRef() override;
  /// Destroys a non-static component when its count reaches 0.
  uint32_t QUARN_STDCALL NonDelegatingRelease() override;

  virtual ~Component();

  /// The own count, read atomically (the host may be changing it on another thread).
  int32_t RefCount() const { return __atomic_load_n(&refCount_, __ATOMIC_SEQ_CST); }
  bool IsStatic() const { return flags_ & kStaticFlag; }

 protected:
  explicit Component(bool isStatic) : flags_(isStatic ? kStaticFlag : 0) {}

 private:
  static constexpr uint32_t kStaticFlag = 1;
  IUnknown* outer_ = nullptr;  // borrowed
  int32_t refCount_ = 0;
  uint32_t flags_;
};

namespace detail {
/// The common query: null out pointer, cleared out pointer, identity, the class's list, AddRef.
template <class Self, class... Interfaces>
int32_t AnswerQuery(Self* self, const Guid* iid, void** out) {
  if (!out) return kInvalidPointer;
  *out = nullptr;
  if (!iid) return kNoInterface;
  if (*iid == IID_IUnknown || *iid == IID_IAggregatable) {
    *out = static_cast<IAggregatable*>(self);
  } else {
    ((*iid == Interfaces::kIid ? (void)(*out = static_cast<Interfaces*>(self)) : (void)0), ...);
  }
  if (!*out) return kNoInterface;
  self->AddRef();
  return kOk;
}
}  // namespace detail

/// A component class exposing Interfaces... in this order after its identity table. The
/// three IUnknown slots of every further interface move back to the object's start.
template <class Derived, class... Interfaces>
class ComponentWith : public Component, public Interfaces... {
 public:
  int32_t QUARN_STDCALL QueryInterface(const Guid* iid, void** out) override {
    return Component::QueryInterface(iid, out);
  }
  uint32_t QUARN_STDCALL AddRef() override { return Component::AddRef(); }
  uint32_t QUARN_STDCALL Release() override { return Component::Release(); }
  int32_t QUARN_STDCALL NonDelegatingQueryInterface(const Guid* iid, void** out) override {
    return detail::AnswerQuery<ComponentWith, Interfaces...>(this, iid, out);
  }

  /// The identity pointer.
  IAggregatable* Identity() { return static_cast<IAggregatable*>(this); }

 protected:
  using ComponentWith::Component::Component;
};

}  // namespace quarn
