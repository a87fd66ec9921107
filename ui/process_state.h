// Internal: what the whole process shares of the framework: the automation client, the modal
// runs in progress, and a back end forced for the process. On Linux one copy of ui/ serves
// every binary (libquarn-platform.so); on Windows each binary links a copy of its own, and a
// host's client reaches the plug-in's dialogs because all copies find one state (one file per
// system). The copies come from one build, so they agree on its layout.
#pragma once

#include <optional>
#include <vector>

#include "ui/automation.h"
#include "ui/backend.h"

namespace ui {

class DialogRun;

struct ProcessState {
  automation::Client client;
  std::vector<DialogRun*> runs;  // outermost first
  std::optional<BackendKind> forced;
};

ProcessState& SharedState();

}  // namespace ui
