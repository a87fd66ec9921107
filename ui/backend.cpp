#include "ui/backend.h"

#include <cstdlib>
#include <cstring>
#include <optional>

#include "ui/fltk_display.h"
#include "ui/modal_run.h"

namespace ui {
namespace {

std::optional<BackendKind>& Forced() {
  static std::optional<BackendKind> forced;
  return forced;
}

}  // namespace

BackendKind CurrentBackend() {
  if (Forced()) return *Forced();
  if (const char* env = std::getenv("QUARN_UI")) {
    if (std::strcmp(env, "headless") == 0) return BackendKind::Headless;
    if (std::strcmp(env, "fltk") == 0) return BackendKind::Fltk;
  }
  return DisplayAvailable() ? BackendKind::Fltk : BackendKind::Headless;
}

void ForceBackend(BackendKind kind) { Forced() = kind; }

Backend& SelectedBackend() {
  return CurrentBackend() == BackendKind::Fltk ? FltkBackend() : HeadlessBackend();
}

}  // namespace ui
