// CEncoderSettingsDlg: the modal settings dialog (template 5000) over the settings records of
// one or more encoders. OK rewrites every record and derives the dependent fields; Cancel
// leaves them as they were, apart from what the calculator's Apply wrote.
#pragma once

#include <vector>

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
  static constexpr int kTemplateId = 5000;
  static constexpr int kPresetList = 5041;
  static constexpr int kConstantRadio = 5010;
  static constexpr int kVariableRadio = 5011;
  static constexpr int kFitToSizeRadio = 5012;
  static constexpr int kBitRateList = 5006;
  static constexpr int kQualityList = 5007;
  static constexpr int kSizeEdit = 5013;
  static constexpr int kEncoderQualityList = 5014;
  static constexpr int kProfileList = 5015;
  static constexpr int kPnsBox = 5019;
  static constexpr int kHintBox = 5016;
  static constexpr int kMixBox = 5020;
  static constexpr int kExportAacBox = 5032;
  static constexpr int kDownmixBox = 5021;
  static constexpr int kCalculatorButton = 3;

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
