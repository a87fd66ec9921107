// Internal: the resources dialogs are built from, looked up in a module's resources.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

/// The bytes of resource (type, numeric id) of the named module, or nothing.
std::optional<std::string> FindResourceBytes(std::string_view module, const char* type, int id);
/// The BMP file bytes of bitmap resource `id`; empty when missing.
std::vector<uint8_t> LoadBitmapResource(std::string_view module, int id);

}  // namespace ui
