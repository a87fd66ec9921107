#include "host/settings_automation.h"

#include "host/ref.h"
#include "ui/automation.h"

namespace host {
namespace {

// Installs the client that answers the settings dialog when it is not left to the user.
ui::automation::Client DriverFor(int presetRow) {
  ui::automation::Client client;
  client.dialogOpened = [presetRow](ui::Dialog& dialog) {
    if (dialog.TemplateId() != kSettingsTemplateId) return;
    if (presetRow > 0) ui::automation::Select(ui::automation::Find(kPresetListId), presetRow);
    ui::automation::PressEnter(dialog);
  };
  // A warning shown while applying the preset is acknowledged, as a user would.
  client.messageBox = [](const ui::automation::MessageBoxInfo&) { return 1; };
  return client;
}

template <class Run>
bool RunDialog(int presetRow, bool interactive, Run run) {
  if (interactive && presetRow <= 0) return run();
  ui::automation::ScopedClient driver(DriverFor(presetRow));
  return run();
}

}  // namespace

bool ConfigureWithDialog(Session& s, std::vector<quarn::IUnknown*>& encoders, int presetRow, bool interactive) {
  return RunDialog(presetRow, interactive,
                   [&] { return s.EncoderFactory()->ConfigureEncoders(encoders.data(), int32_t(encoders.size())); });
}

bool EditDefaultsWithDialog(Session& s, int presetRow, bool interactive) {
  auto editor = QueryRef<quarn::IDefaultsEditor>(s.Exporter());
  return editor && RunDialog(presetRow, interactive, [&] { return editor->EditDefaults(); });
}

}  // namespace host
