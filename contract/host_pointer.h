// The process-wide host pointer: the host's object as passed to Init, held without a reference.
#pragma once

#include "contract/interfaces.h"

namespace quarn {

IUnknown* HostPointer();
/// Replaces the stored pointer (the enumerator's Init).
void SetHostPointer(IUnknown* host);
/// Stores the pointer only while the slot is still null (the descriptors' Init).
void SetHostPointerIfEmpty(IUnknown* host);

}  // namespace quarn
