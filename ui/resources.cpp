/*
 * Copies a module's resources out of the platform lookup, so callers own the bytes they get.
 */
#include "ui/resources.h"

#include <string>

#include "platform/resources.h"

namespace ui {
namespace {

std::optional<std::span<const uint8_t>> Find(std::string_view module, const char* type, int id) {
  // A negative id would turn into a large unsigned one in the cast below.
  if (id < 0) return std::nullopt;
  std::string name(module);
  return platform::FindResource(name.c_str(), type, static_cast<uint32_t>(id));
}

}  // namespace

std::optional<std::string> FindResourceBytes(std::string_view module, const char* type, int id) {
  auto bytes = Find(module, type, id);
  if (!bytes) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

std::vector<uint8_t> LoadBitmapResource(std::string_view module, int id) {
  auto bytes = Find(module, "BITMAP", id);
  // Unlike FindResourceBytes, a missing resource and an empty one look alike here.
  if (!bytes) return {};
  return std::vector<uint8_t>(bytes->begin(), bytes->end());
}

}  // namespace ui
