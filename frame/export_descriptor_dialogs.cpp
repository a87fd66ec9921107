// The export descriptor's settings dialogs: on the host's encoders, or on the defaults.
#include "frame/export_descriptor.h"

namespace quarn {

bool ExportDescriptor::ConfigureEncoders(IUnknown**, int32_t) { return false; }

bool ExportDescriptor::EditDefaults() { return false; }

}  // namespace quarn
