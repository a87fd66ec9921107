#include "ui/process_state.h"

namespace ui {

// libquarn-platform.so is the one copy of ui/ in the process.
ProcessState& SharedState() {
  static ProcessState state;
  return state;
}

}  // namespace ui
