// The registry file parser: any bytes parse, and a save is stable, so saving the hive again
// writes exactly what the first save wrote. Changes and lookups run on what was read.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/registry.h"
#include "platform/registry_model.h"

using namespace platform::registry;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Document document = Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string saved = Format(document);
  if (Format(Parse(saved)) != saved) std::abort();

  for (const Section& section : document.sections) {
    const auto key = SplitKeyPath(section.path);
    if (key.empty()) continue;  // "[\\]" names no key
    if (!KeyExists(document, key)) std::abort();
    for (const Line& line : section.lines)
      if (line.value && !FindValue(document, key, line.value->name)) std::abort();
  }
  const std::vector<std::string> key = {"HKEY_CURRENT_USER", "Software", "Fuzz"};
  SetValue(document, key, {"DefBitRate", platform::REG_DWORD, {0x80, 0, 0, 0}});
  const Document reread = Parse(Format(document));
  const Value* back = FindValue(reread, key, "defbitrate");
  if (!back || back->type != platform::REG_DWORD || back->data[0] != 0x80) std::abort();
  return 0;
}
