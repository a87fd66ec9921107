#include "frame/import_descriptor.h"

namespace quarn {

bool ImportDescriptor::CreateReader(const char*, IUnknown** reader, uint32_t, uint32_t, IStatus** status) {
  ClearStatus(status);
  if (reader) *reader = nullptr;
  return false;
}

}  // namespace quarn
