// Runs the settings dialog or the calculator headless, with a test's lambdas as the user:
// one for the settings dialog, one for each calculator it opens; message boxes are recorded
// and answered with OK.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "contract/interfaces.h"
#include "settings/encoder_settings.h"
#include "settings/encoder_settings_dialog.h"
#include "ui/ui.h"

namespace settings_test {

using Act = std::function<void(ui::Dialog&)>;

/// An encoder as the dialog sees it: settings record, source format, duration.
struct FakeEncoder {
  quarn::EncoderSettings settings;
  quarn::PcmFormat format;
  float seconds = 0;
  quarn::EncoderView View() { return {&settings, &format, seconds}; }
};

/// Built-in default settings over a 16-bit source.
inline FakeEncoder Source(uint32_t sampleRate, uint32_t channels, float seconds = 0) {
  FakeEncoder e;
  e.settings.ResetToDefaults();
  e.format = quarn::PcmFormat{sampleRate, 16, channels};
  e.seconds = seconds;
  return e;
}

inline bool Same(const quarn::EncoderSettings& a, const quarn::EncoderSettings& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

struct Outcome {
  int result = -1;
  std::vector<ui::automation::MessageBoxInfo> boxes;
  int calculatorRuns = 0;
};

/// Installs the client for the life of the object.
class Driver {
 public:
  Driver(Act settings, Act calculator = {}) {
    ui::ForceBackend(ui::BackendKind::Headless);
    ui::automation::Client client;
    client.dialogOpened = [this, settings, calculator](ui::Dialog& d) {
      if (d.TemplateId() == quarn::CEncoderSettingsDlg::kTemplateId && settings) settings(d);
      if (d.TemplateId() == 5009) {
        ++outcome.calculatorRuns;
        if (calculator) calculator(d);
      }
    };
    client.messageBox = [this](const ui::automation::MessageBoxInfo& box) {
      outcome.boxes.push_back(box);
      return ui::IDOK;
    };
    scoped_.emplace(std::move(client));
  }
  Outcome outcome;

 private:
  std::optional<ui::automation::ScopedClient> scoped_;
};

/// Runs the settings dialog over `encoders` with `settings` (and `calculator`) acting.
inline Outcome RunSettings(std::vector<FakeEncoder*> encoders, Act settings, Act calculator = {}) {
  Driver driver(std::move(settings), std::move(calculator));
  std::vector<quarn::EncoderView> views;
  for (FakeEncoder* e : encoders) views.push_back(e->View());
  quarn::CEncoderSettingsDlg dialog(std::move(views));
  driver.outcome.result = dialog.DoModal();
  return driver.outcome;
}

// Reading controls of the open dialog.
inline ui::Window* Ctl(int id) {
  ui::Window* w = ui::automation::Find(id);
  if (!w) ADD_FAILURE() << "no control " << id;
  return w;
}
inline std::string SelectedText(int id) {
  ui::Window* w = Ctl(id);
  return w ? w->ItemText(w->CurSel()) : std::string();
}

}  // namespace settings_test
