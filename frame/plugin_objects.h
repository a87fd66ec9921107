// The static objects built at load, in this order: application object, export descriptor,
// import descriptor, enumerator; destroyed in the reverse order at unload.
#pragma once

#include "frame/enumerator.h"
#include "frame/export_descriptor.h"
#include "frame/import_descriptor.h"

namespace quarn {

ImportDescriptor& TheImportDescriptor();
ExportDescriptor& TheExportDescriptor();
ComponentEnumerator& TheEnumerator();

}  // namespace quarn
