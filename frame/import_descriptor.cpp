#include "frame/import_descriptor.h"

#include <new>

#include "import/aac_file_reader.h"

namespace quarn {

bool ImportDescriptor::CreateReader(const char* path, IUnknown** reader, uint32_t, uint32_t,
                                    IStatus** status) {
  ClearStatus(status);
  if (!reader) return false;  // a reader nobody could hold is not made
  auto* created = new (std::nothrow) AacFileReader(path, AsPluginComponent(), status);
  if (created && created->IsValid()) {
    *reader = created->Identity();
    created->AddRef();
    return true;
  }
  // Count still 0: deleting gives back the reference on this descriptor.
  delete created;
  *reader = nullptr;
  return false;
}

}  // namespace quarn
