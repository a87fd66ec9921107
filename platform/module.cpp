/*
 * Checks arguments and owns the handle, while the system functions do the loading. A handle moves
 * between objects and is never copied, so one owner closes it; a moved-from object holds null.
 */
#include "platform/module.h"

#include <utility>

#include "platform/last_error.h"
#include "platform/module_system.h"

namespace platform {

std::optional<LoadedModule> LoadedModule::Load(const char* path, std::string* why) {
  if (!path || !*path) {
    SetLastError(kErrorInvalidParameter);
    if (why) *why = ErrorMeaning(kErrorInvalidParameter);
    return std::nullopt;
  }
  void* handle = system::OpenModule(path, why);
  if (!handle) return std::nullopt;
  return LoadedModule(handle);
}

LoadedModule::LoadedModule(LoadedModule&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

// Without the self-check, assigning an object to itself would close the handle it keeps.
LoadedModule& LoadedModule::operator=(LoadedModule&& other) noexcept {
  if (this != &other) {
    if (handle_) system::CloseModule(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

LoadedModule::~LoadedModule() {
  if (handle_) system::CloseModule(handle_);
}

void* LoadedModule::Function(const char* name) const {
  if (!handle_ || !name || !*name) {
    // An empty, moved-from object is reported ahead of a bad name.
    SetLastError(handle_ ? kErrorInvalidParameter : kErrorInvalidHandle);
    return nullptr;
  }
  return system::FindModuleFunction(handle_, name);
}

}  // namespace platform
