/*
 * Loads the plug-in directly, not through the session in HostContext, and lists what its primary
 * object enumerates. The object is given a host object through Init, asked for its components by
 * index, and ended with Exit. Text lines are printed as components are met; JSON is collected and
 * printed as one object at the end.
 */
#include <cstdio>

#include "host/cli/command_line.h"
#include "host/cli/commands.h"
#include "host/cli/json_text.h"
#include "host/session/host_object.h"
#include "host/session/plugin_library.h"
#include "host/session/session.h"

namespace host {

int RunComponents(HostContext&, const Args& args) {
  bool json = false;
  Args paths;
  for (const std::string& a : args) {
    if (a == "--json") json = true;
    else if (IsOption(a)) return UsageError("components", "unknown option '" + a + "'");
    else paths.push_back(a);
  }
  if (paths.size() > 1) return UsageError("components", "at most one plug-in path");
  const std::string path = paths.size() == 1 ? paths[0] : DefaultPluginPath();
  std::string error;
  // Declared before root, so root is released first, while the library is still held.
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
  root->Init(hostObject.Unknown(), nullptr);
  Json components = Json::array();
  if (!json) std::printf("enumerator: kind %d, %s\n", root->GetKind(), root->GetName());
  // Without an enumerator the list stays empty and the status is still 0.
  if (auto list = QueryRef<quarn::IComponentEnumerator>(root.get())) {
    for (int32_t i = 0; i < list->GetCount(); ++i) {
      Ref<quarn::IPluginComponent> component = ComponentAt(root.get(), i);
      // Skipped indices leave gaps: if 1 yields nothing, the output shows 0 and 2.
      if (!component) continue;
      if (json)
        components.push_back({{"index", i}, {"kind", component->GetKind()}, {"name", component->GetName()}});
      else std::printf("%d: kind %d, %s\n", i, component->GetKind(), component->GetName());
    }
  }
  if (json)
    std::printf("%s\n", DumpJson(Json{{"plugin", path},
                                      {"enumerator", {{"kind", root->GetKind()}, {"name", root->GetName()}}},
                                      {"components", components}})
                            .c_str());
  // Comes after the JSON output, which still asks root for its kind and name.
  root->Exit();
  return 0;
}

}  // namespace host
