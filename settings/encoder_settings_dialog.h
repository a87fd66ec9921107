// CEncoderSettingsDlg: the modal settings dialog (template 5000) over the settings records of
// one or more encoders. OK rewrites every record and derives the dependent fields; Cancel
// leaves them as they were, apart from what the calculator's Apply wrote.
#pragma once

#include <vector>

#include "res/dialogs/encoder_settings_ids.h"
#include "contract/interfaces.h"
#include "settings/derive_settings.h"
#include "settings/encoder_settings.h"
#include "ui/dialog.h"

namespace quarn {

/// What the dialog uses of one encoder: its settings record, its source format (the dialog
/// reads the rate and channels and raises bits per sample to 16 at OK) and its duration.
struct EncoderView {
  EncoderSettings* settings;
  PcmFormat* format;
  float sourceSeconds;
  /// Where fit-to-size leaves this source's share of the size, in bytes (0 in other modes);
  /// may be null.
  uint64_t* fitTargetBytes = nullptr;
};

class CEncoderSettingsDlg : public ui::Dialog {
 public:
  static constexpr int kTemplateId = res::encoder_settings::kTemplateId;
  static constexpr int kPresetList = res::encoder_settings::kPresetList;
  static constexpr int kConstantRadio = res::encoder_settings::kConstantRadio;
  static constexpr int kVariableRadio = res::encoder_settings::kVariableRadio;
  static constexpr int kFitToSizeRadio = res::encoder_settings::kFitToSizeRadio;
  static constexpr int kBitRateList = res::encoder_settings::kBitRateList;
  static constexpr int kQualityList = res::encoder_settings::kQualityList;
  static constexpr int kSizeEdit = res::encoder_settings::kSizeEdit;
  static constexpr int kEncoderQualityList = res::encoder_settings::kEncoderQualityList;
  static constexpr int kProfileList = res::encoder_settings::kProfileList;
  static constexpr int kPnsBox = res::encoder_settings::kPnsBox;
  static constexpr int kHintBox = res::encoder_settings::kHintBox;
  static constexpr int kMixBox = res::encoder_settings::kMixBox;
  static constexpr int kExportAacBox = res::encoder_settings::kExportAacBox;
  static constexpr int kDownmixBox = res::encoder_settings::kDownmixBox;
  static constexpr int kCalculatorButton = res::encoder_settings::kCalculatorButton;

  /// Edits the encoders given, in order; defaults mode is the default encoder alone. An empty
  /// list ends the dialog at once with IDCANCEL.
  explicit CEncoderSettingsDlg(std::vector<EncoderView> encoders);

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  void OnOK() override;

 private:
  void Sync() { UpdateData(true); }
  void Push() { UpdateData(false); }

  /// The number of the selected bit-rate entry; -1 when nothing is selected.
  int32_t SelectedBitRate() const;
  /// The first bit-rate entry showing `rate`, or kNoItem.
  int BitRateEntry(int32_t rate) const;
  /// Selection of a list, kNoItem for none; Select sets it (out of range: none).
  int Selection(int id) const;
  void Select(int id, int index);
  double TotalSeconds() const;

  void ShowRecord(const EncoderSettings& r);
  void ApplyBitRatePnsRule(bool retick);
  void ApplyQualityPnsRule(bool retick);
  void ShowPnsBox(bool retick);
  void HidePnsBox();
  /// The list or edit of the mode on, those of the other two modes off.
  void EnableModeControls(SettingsMode mode);
  /// Ticks the mode's radio button, unticks the other two, and enables its controls.
  void ShowMode(SettingsMode mode);
  SettingsMode CheckedMode() const;
  /// The controls as DeriveSettings takes them.
  SettingsChoices CurrentChoices() const;

  // The steps of the opening.
  void FillLists();
  void ShowRecords();
  void ShowSize(double total);

  void OnConstant();
  void OnVariable();
  void OnFitToSize();
  void OnBitRateChange();
  void OnQualityChange();
  void OnPresetChange();
  void OnSizeKillFocus();
  void OnCalculator();

  std::vector<EncoderView> encoders_;
  // Mirrors of controls, exchanged by DoDataExchange.
  int bitRateSelection_ = -1;
  int hint_ = 0;
  int pns_ = 0;
  int mix_ = 0;
  int downmix_ = 0;
};

}  // namespace quarn
