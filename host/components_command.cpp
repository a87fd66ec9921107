/*
 * Lists a plug-in's components straight from its library, without a Session: load, fetch the root
 * object, Init, enumerate, Exit. A root without the enumerator interface still gets its own line
 * and status 0.
 */
#include <cstdio>

#include "host/commands.h"
#include "host/host_object.h"
#include "host/plugin_library.h"
#include "host/session.h"

namespace host {

int RunComponents(HostContext&, const Args& args) {
  if (args.size() > 1) return UsageError("components", "at most one plug-in path");
  const std::string path = args.size() == 1 ? args[0] : DefaultPluginPath();
  std::string error;
  auto lib = PluginLibrary::Load(path, &error);
  if (!lib) {
    std::fprintf(stderr, "quarn-host: %s\n", error.c_str());
    return 1;
  }
  Ref<quarn::IPluginComponent> root(lib->GetPrimaryAudioObject());
  if (!root) {
    std::fprintf(stderr, "quarn-host: %s handed out no primary object\n", path.c_str());
    return 1;
  }
  HostObject hostObject;
  // Init precedes the queries, and Exit below runs while hostObject, declared after root, still
  // exists.
  root->Init(hostObject.Unknown(), nullptr);
  std::printf("enumerator: kind %d, %s\n", root->GetKind(), root->GetName());
  if (auto list = QueryRef<quarn::IComponentEnumerator>(root.get())) {
    for (int32_t i = 0; i < list->GetCount(); ++i) {
      Ref<quarn::IPluginComponent> component = ComponentAt(root.get(), i);
      // A component that cannot be had is skipped, but the numbering keeps its place.
      if (component) std::printf("%d: kind %d, %s\n", i, component->GetKind(), component->GetName());
    }
  }
  root->Exit();
  return 0;
}

}  // namespace host
