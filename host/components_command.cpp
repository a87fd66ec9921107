#include <cstdio>

#include "host/commands.h"
#include "host/host_object.h"
#include "host/plugin_library.h"
#include "host/ref.h"

namespace host {

int RunComponents(int argc, char** argv) {
  if (argc > 1) {
    std::fputs("usage: quarn-host components [PLUGIN]\n", stderr);
    return 2;
  }
  const std::string path = argc == 1 ? argv[0] : DefaultPluginPath();
  std::string error;
  auto lib = PluginLibrary::Load(path, &error);
  if (!lib) {
    std::fprintf(stderr, "quarn-host: %s\n", error.c_str());
    return 1;
  }
  quarn::IPluginComponent* root = lib->GetPrimaryAudioObject();
  if (!root) {
    std::fprintf(stderr, "quarn-host: %s handed out no primary object\n", path.c_str());
    return 1;
  }
  HostObject hostObject;
  root->Init(hostObject.Unknown(), nullptr);
  std::printf("enumerator: kind %d, %s\n", root->GetKind(), root->GetName());
  if (auto* list = Query<quarn::IComponentEnumerator>(root)) {
    for (int32_t i = 0; i < list->GetCount(); ++i) {
      quarn::IPluginComponent* component = nullptr;
      if (!list->GetComponent(i, &component)) continue;
      std::printf("%d: kind %d, %s\n", i, component->GetKind(), component->GetName());
      component->Release();
    }
    list->Release();
  }
  root->Exit();
  root->Release();
  return 0;
}

}  // namespace host
