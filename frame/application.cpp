#include "frame/application.h"

#include <new>

#include "contract/library_folders.h"
#include "platform/environment.h"
#include "contract/guarded.h"

namespace quarn {

std::string SearchPathFolder() { return SharedLibraryFolder().value_or(PluginFolder()); }

PluginApplication::PluginApplication() {
  // Runs while the host loads the library: an exception here would end the host's process.
  GuardedRun([] { platform::AppendToSearchPath(SearchPathFolder()); });
}

}  // namespace quarn
