// Ref<I> owns one reference on an interface pointer of the binary contract, for the host and
// the plug-in alike; Query and QueryRef ask an object for an interface.
#pragma once

#include "contract/interfaces.h"

namespace quarn {

template <class I>
class Ref {
 public:
  Ref() = default;
  explicit Ref(I* p) : p_(p) {}
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  Ref(Ref&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  Ref& operator=(Ref&& o) noexcept {
    if (this != &o) {
      reset();
      p_ = o.p_;
      o.p_ = nullptr;
    }
    return *this;
  }
  ~Ref() { reset(); }
  void reset(I* p = nullptr) {
    if (p_) p_->Release();
    p_ = p;
  }
  I* get() const { return p_; }
  I* operator->() const { return p_; }
  /// For out parameters: releases what is held and hands out the slot.
  I** out() {
    reset();
    return &p_;
  }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  I* p_ = nullptr;
};

/// Queries `object` for interface I; null when it is not offered. The result carries a
/// reference (for the factory interfaces, one that belongs to the object as a whole).
template <class I>
I* Query(IUnknown* object) {
  void* out = nullptr;
  if (!object || object->QueryInterface(&I::kIid, &out) != kOk) return nullptr;
  return static_cast<I*>(out);
}

/// The same, owned: empty when it is not offered.
template <class I>
Ref<I> QueryRef(IUnknown* object) {
  return Ref<I>(Query<I>(object));
}

}  // namespace quarn
