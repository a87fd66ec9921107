/*
 * Chooses the back end afresh on each call: a forced kind wins, then QUARN_UI, then the display
 * check.
 */
#include "ui/backend.h"

#include <cstdlib>
#include <cstring>
#include <optional>

#include "ui/modal_run.h"
#include "ui/process_state.h"
#include "ui/system_backend.h"

namespace ui {
namespace {

std::optional<BackendKind>& Forced() { return SharedState().forced; }

}  // namespace

BackendKind CurrentBackend() {
  if (Forced()) return *Forced();
  if (const char* env = std::getenv("QUARN_UI")) {
    if (std::strcmp(env, "headless") == 0) return BackendKind::Headless;
    if (std::strcmp(env, "fltk") == 0 || std::strcmp(env, "win32") == 0) return SystemBackendKind();
  }
  // An unrecognised QUARN_UI also ends here, even "FLTK", as the comparison is case-sensitive.
  return DisplayAvailable() ? SystemBackendKind() : BackendKind::Headless;
}

void ForceBackend(BackendKind kind) { Forced() = kind; }

// A forced kind may name another build's system, so only Headless is compared.
Backend& SelectedBackend() {
  return CurrentBackend() == BackendKind::Headless ? HeadlessBackend() : SystemBackend();
}

}  // namespace ui
