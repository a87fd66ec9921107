// All static objects live in this one file, so their construction order is the order below.
#include "frame/plugin_objects.h"

#include "frame/application.h"

namespace quarn {
namespace {
PluginApplication theApplication;
ExportDescriptor exportDescriptor;
ImportDescriptor importDescriptor;
ComponentEnumerator enumerator;
}  // namespace

ImportDescriptor& TheImportDescriptor() { return importDescriptor; }
ExportDescriptor& TheExportDescriptor() { return exportDescriptor; }
ComponentEnumerator& TheEnumerator() { return enumerator; }

}  // namespace quarn
