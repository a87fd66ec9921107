// The host holds interface pointers through the contract's Ref (contract/ref.h).
#pragma once

#include "contract/ref.h"

namespace host {

using quarn::Query;
using quarn::QueryRef;
using quarn::Ref;

}  // namespace host
