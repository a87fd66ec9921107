#include "settings/encoder_settings_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <new>
#include <utility>

#include "settings/bitrate_calculator_dialog.h"
#include "settings/bitrate_limits.h"
#include "settings/dialog_numbers.h"
#include "settings/presets.h"
#include "settings/settings_choices.h"
#include "ui/window.h"

namespace quarn {
namespace {

// The record's fields in their order, for the opening's field-by-field visit of the records.
constexpr int32_t EncoderSettings::*kFields[] = {
    &EncoderSettings::bitRate,       &EncoderSettings::reserved1,
    &EncoderSettings::sampleRate,    &EncoderSettings::vbrMode,
    &EncoderSettings::codecQuality,  &EncoderSettings::aacProfile,
    &EncoderSettings::maxSampleRate, &EncoderSettings::bandwidth,
    &EncoderSettings::usePns,        &EncoderSettings::hintForStreaming,
    &EncoderSettings::optimize,      &EncoderSettings::downmix,
    &EncoderSettings::muxIntoVideo,  &EncoderSettings::codecQualityAux,
    &EncoderSettings::exportAac,     &EncoderSettings::fitToSize,
};
static_assert(std::size(kFields) * sizeof(int32_t) == sizeof(EncoderSettings));

// How many characters the size edit is read with: by the size check and OK, and by the
// Calculator button.
constexpr size_t kSizeChars = 127;
constexpr size_t kSizeCharsForCalculator = 255;

// HE is offered for 8 to 48 kbit/s per channel, and up to the fourth quality entry.
constexpr int32_t kHeMinBitRate = 8;
constexpr int32_t kHeMaxBitRate = 48;
constexpr int kHeMaxQualityEntry = 3;
// HE output rates: 32000 to 48000 Hz, and 44100 Hz for more than two channels.
constexpr int32_t kHeMinSampleRate = 32000;
constexpr int32_t kHeMaxSampleRate = 48000;
constexpr int32_t kHeSurroundSampleRate = 44100;
// Low quality entries cap the LC output rate: vbrMode 1 to 4 at 32000 Hz, vbrMode 3 at 24000.
constexpr int32_t kLowVbrSampleRate = 32000;
constexpr int32_t kLowestVbrSampleRate = 24000;
constexpr int32_t kLowestVbrMode = 3;
constexpr int32_t kLowVbrMaxMode = 4;
constexpr double kPnsBandwidthFactor = 1.15;

// The opening's selections before any record is shown: quality entry 4, LC, and an
// encoder-quality entry that does not exist, so that list starts with none.
constexpr int kInitialQualityEntry = 4;
constexpr int kInitialProfileEntry = 0;
constexpr int kInitialEncoderQualityEntry = 2;

constexpr const char* kSizeWarningCaption = "Warning!";
constexpr const char* kSizeWarningFormat =
    "Bit rate you are requesting can't be achieved with this version of the AAC encoder!\n"
    "Valid file size varies from: ~ %d to  ~ %d";

bool InBitRateBounds(int32_t rate) { return rate >= kMinBitRate && rate <= kMaxBitRate; }

}  // namespace

CEncoderSettingsDlg::CEncoderSettingsDlg(std::vector<EncoderView> encoders)
    : Dialog("aac.dll", kTemplateId), encoders_(std::move(encoders)) {
  using ui::Notification;
  On(kConstantRadio, Notification::Clicked, [this] { OnConstant(); });
  On(kVariableRadio, Notification::Clicked, [this] { OnVariable(); });
  On(kFitToSizeRadio, Notification::Clicked, [this] { OnFitToSize(); });
  On(kBitRateList, Notification::SelChange, [this] { OnBitRateChange(); });
  On(kQualityList, Notification::SelChange, [this] { OnQualityChange(); });
  On(kPresetList, Notification::SelChange, [this] { OnPresetChange(); });
  On(kSizeEdit, Notification::KillFocus, [this] { OnSizeKillFocus(); });
  On(kCalculatorButton, Notification::Clicked, [this] { OnCalculator(); });
}

void CEncoderSettingsDlg::DoDataExchange(ui::DataExchange& dx) {
  dx.Index(kBitRateList, bitRateSelection_);
  dx.Check(kHintBox, hint_);
  dx.Check(kPnsBox, pns_);
  dx.Check(kMixBox, mix_);
  dx.Check(kDownmixBox, downmix_);
}

int CEncoderSettingsDlg::Selection(int id) const {
  ui::Window* list = GetDlgItem(id);
  return list ? list->CurSel() : ui::kNoItem;
}

void CEncoderSettingsDlg::Select(int id, int index) {
  if (ui::Window* list = GetDlgItem(id)) list->SetCurSel(index);
}

int CEncoderSettingsDlg::BitRateEntry(int32_t rate) const {
  ui::Window* list = GetDlgItem(kBitRateList);
  for (int i = 0; list && i < list->ItemCount(); ++i)
    if (TextToInt(list->ItemText(i)) == rate) return i;
  return ui::kNoItem;
}

int32_t CEncoderSettingsDlg::SelectedBitRate() const {
  ui::Window* list = GetDlgItem(kBitRateList);
  if (!list || list->CurSel() == ui::kNoItem) return -1;
  return TextToInt(list->ItemText(list->CurSel()));
}

double CEncoderSettingsDlg::TotalSeconds() const {
  double total = 0.0;
  for (const EncoderView& e : encoders_) total += e.sourceSeconds;
  return total;
}

void CEncoderSettingsDlg::HidePnsBox() {
  ShowDlgItem(kPnsBox, false);
  CheckDlgButton(kPnsBox, 0);
  pns_ = 0;
}

void CEncoderSettingsDlg::ShowPnsBox(bool retick) {
  ShowDlgItem(kPnsBox, true);
  if (retick && encoders_.front().settings->usePns == 1) {
    CheckDlgButton(kPnsBox, 1);
    pns_ = 1;
  }
}

void CEncoderSettingsDlg::ApplyBitRatePnsRule(bool retick) {
  if (SelectedBitRate() > kPnsMaxBitRate)
    HidePnsBox();
  else
    ShowPnsBox(retick);
}

void CEncoderSettingsDlg::ApplyQualityPnsRule(bool retick) {
  if (Selection(kQualityList) > kPnsMaxQualityEntry)
    HidePnsBox();
  else
    ShowPnsBox(retick);
}

void CEncoderSettingsDlg::TickMode(int radioId) {
  for (int id : {kConstantRadio, kVariableRadio, kFitToSizeRadio}) CheckDlgButton(id, id == radioId);
}

void CEncoderSettingsDlg::EnableFitToSizeControls() {
  EnableDlgItem(kBitRateList, false);
  EnableDlgItem(kQualityList, false);
  EnableDlgItem(kSizeEdit, true);
}

void CEncoderSettingsDlg::ShowRecord(const EncoderSettings& r) {
  if (const int entry = BitRateEntry(r.bitRate); entry != ui::kNoItem) Select(kBitRateList, entry);
  if (r.vbrMode == 0) {
    CheckDlgButton(kConstantRadio, 1);
    CheckDlgButton(kVariableRadio, 0);
    EnableDlgItem(kBitRateList, true);
    EnableDlgItem(kQualityList, false);
    if (r.bitRate > kPnsMaxBitRate) {
      HidePnsBox();
    } else {
      ShowDlgItem(kPnsBox, true);
      if (r.usePns == 1) CheckDlgButton(kPnsBox, 1);
    }
  } else {
    CheckDlgButton(kConstantRadio, 0);
    CheckDlgButton(kVariableRadio, 1);
    EnableDlgItem(kBitRateList, false);
    EnableDlgItem(kQualityList, true);
    const int64_t entry = int64_t{r.vbrMode} - kVbrModeOfFirstQuality;
    Select(kQualityList, entry >= 0 && entry <= std::numeric_limits<int>::max() ? static_cast<int>(entry)
                                                                                  : ui::kNoItem);
    ApplyQualityPnsRule(false);
  }
  Select(kProfileList, r.aacProfile == kProfileHe ? kHeProfileEntry : 0);
  Select(kEncoderQualityList, r.codecQuality);
  // These only ever tick: a box stays ticked if any record shown wants it.
  if (r.usePns == 1) {
    pns_ = 1;
    CheckDlgButton(kPnsBox, 1);
  }
  if (r.hintForStreaming == 1) {
    hint_ = 1;
    CheckDlgButton(kHintBox, 1);
  }
  CheckDlgButton(kExportAacBox, r.exportAac == 1);
  if (r.muxIntoVideo == 1) {
    mix_ = 1;
    CheckDlgButton(kMixBox, 1);
  }
}

bool CEncoderSettingsDlg::OnInitDialog() {
  if (encoders_.empty()) {
    EndDialog(ui::IDCANCEL);
    return false;
  }
  ui::Window* bitRates = GetDlgItem(kBitRateList);
  try {
    if (bitRates)
      for (int32_t rate : kBitRateChoices) bitRates->AddItem(IntToText(rate));
    Select(kQualityList, kInitialQualityEntry);
    Select(kProfileList, kInitialProfileEntry);
    Select(kEncoderQualityList, kInitialEncoderQualityEntry);
    EnableDlgItem(kQualityList, false);
  } catch (const std::bad_alloc&) {
    // Out of memory: go on with what was filled.
  }

  if (ui::Window* presets = GetDlgItem(kPresetList)) {
    presets->ResetContent();
    for (const Preset& p : kPresets) presets->AddItem(p.text);
    presets->SetCurSel(0);
  }

  uint32_t maxChannels = 0;
  bool anyDownmix = false;
  for (const EncoderView& e : encoders_) {
    maxChannels = std::max(maxChannels, e.format->channels);
    anyDownmix = anyDownmix || e.settings->downmix == 1;
  }
  const bool enableDownmix = maxChannels > 1;
  const bool tickDownmix = enableDownmix && anyDownmix;

  for (auto field : kFields) {
    CheckDlgButton(kDownmixBox, tickDownmix);
    EnableDlgItem(kDownmixBox, enableDownmix);
    Sync();
    // The records in order, up to the first whose field differs from the first record's.
    const int32_t first = encoders_.front().settings->*field;
    for (const EncoderView& e : encoders_) {
      if (e.settings->*field != first) break;
      ShowRecord(*e.settings);
    }
  }

  const double total = TotalSeconds();
  if (total > 0) {
    int32_t rate = encoders_.front().settings->bitRate;
    if (!InBitRateBounds(rate)) rate = kFallbackBitRate;
    EnableDlgItem(kFitToSizeRadio, true);
    EnableDlgItem(kCalculatorButton, true);
    SetDlgItemText(kSizeEdit, IntToText(SizeForBitRate(rate, total)));
  } else {
    EnableDlgItem(kFitToSizeRadio, false);
    EnableDlgItem(kCalculatorButton, false);
    SetDlgItemText(kSizeEdit, "0");
  }

  if (bitRates && bitRates->ItemCount() > 0) {
    // When the records disagree, or their rate is not in the list, the last sync's selection
    // stays.
    const int32_t firstRate = encoders_.front().settings->bitRate;
    const bool ratesAgree = std::all_of(encoders_.begin(), encoders_.end(),
                                        [&](const EncoderView& e) { return e.settings->bitRate == firstRate; });
    const int entry = ratesAgree ? BitRateEntry(firstRate) : ui::kNoItem;
    if (entry != ui::kNoItem) bitRateSelection_ = entry;
  } else {
    EnableDlgItem(kBitRateList, false);
  }

  const bool allFitToSize = std::all_of(encoders_.begin(), encoders_.end(),
                                        [](const EncoderView& e) { return e.settings->fitToSize != 0; });
  if (allFitToSize) {
    TickMode(kFitToSizeRadio);
    EnableFitToSizeControls();
    SetDlgItemText(kSizeEdit, IntToText(SizeForBitRate(encoders_.back().settings->bitRate, total)));
  }

  Push();
  return true;
}

void CEncoderSettingsDlg::OnConstant() {
  EnableDlgItem(kBitRateList, true);
  EnableDlgItem(kQualityList, false);
  EnableDlgItem(kSizeEdit, false);
  Sync();
  ApplyBitRatePnsRule(false);
}

void CEncoderSettingsDlg::OnVariable() {
  EnableDlgItem(kBitRateList, false);
  EnableDlgItem(kSizeEdit, false);
  EnableDlgItem(kQualityList, true);
  Sync();
  ApplyQualityPnsRule(false);
}

void CEncoderSettingsDlg::OnFitToSize() { EnableFitToSizeControls(); }

void CEncoderSettingsDlg::OnBitRateChange() {
  Sync();
  ApplyBitRatePnsRule(true);
  Sync();
}

void CEncoderSettingsDlg::OnQualityChange() {
  Sync();
  ApplyQualityPnsRule(true);
  Sync();
}

void CEncoderSettingsDlg::OnPresetChange() {
  const int row = Selection(kPresetList);
  if (row < 0 || row >= static_cast<int>(std::size(kPresets))) return;
  const Preset& preset = kPresets[row];
  switch (preset.mode) {
    case Preset::Mode::None:
      return;
    case Preset::Mode::Variable:
      TickMode(kVariableRadio);
      EnableDlgItem(kBitRateList, false);
      EnableDlgItem(kQualityList, true);
      EnableDlgItem(kSizeEdit, false);
      Select(kQualityList, preset.qualityEntry);
      break;
    case Preset::Mode::Constant:
      TickMode(kConstantRadio);
      EnableDlgItem(kBitRateList, true);
      EnableDlgItem(kQualityList, false);
      EnableDlgItem(kSizeEdit, false);
      Select(kBitRateList, preset.bitRateEntry);
      break;
  }
  Select(kProfileList, preset.profileEntry);
  Select(kEncoderQualityList, kPresetEncoderQualityEntry);
  pns_ = 0;
  CheckDlgButton(kPnsBox, 0);
  // The PNS box then follows the bit-rate rule, after a variable row too.
  OnBitRateChange();
}

void CEncoderSettingsDlg::OnSizeKillFocus() {
  const double total = TotalSeconds();
  const int32_t kilobytes = TextToInt(GetDlgItemText(kSizeEdit, kSizeChars));
  const int32_t rate = TruncToInt(std::ceil(kilobytes / total));
  if (rate >= kMinKilobytesPerSecond && rate <= kMaxKilobytesPerSecond) return;
  const int32_t low = TruncToInt(total * kMinKilobytesPerSecond);
  const int32_t high = TruncToInt(total * kMaxKilobytesPerSecond);
  char text[256];
  std::snprintf(text, sizeof text, kSizeWarningFormat, low, high);
  MessageBox(text, kSizeWarningCaption, ui::MB_OK | ui::MB_ICONEXCLAMATION);
  SetDlgItemText(kSizeEdit, IntToText(rate < kMinKilobytesPerSecond ? low : high));
}

void CEncoderSettingsDlg::OnCalculator() {
  const double total = TotalSeconds();
  CBitrateCalculatorDlg calculator;
  calculator.totalTime = total;
  calculator.bitRate = std::clamp(SelectedBitRate(), kMinBitRate, kMaxBitRate);
  if (IsDlgButtonChecked(kFitToSizeRadio)) {
    const int32_t kilobytes = TextToInt(GetDlgItemText(kSizeEdit, kSizeCharsForCalculator));
    calculator.size = kilobytes;
    calculator.bitRate = BitRateForSize(kilobytes, total);
  }
  calculator.DoModal();
  if (calculator.applied != 1) return;
  // Written at once: a later Cancel of this dialog keeps them.
  SetDlgItemText(kSizeEdit, IntToText(calculator.size));
  for (EncoderView& e : encoders_) {
    e.settings->bitRate = calculator.bitRate;
    e.settings->fitToSize = 1;
  }
  TickMode(kFitToSizeRadio);
  EnableFitToSizeControls();
}

void CEncoderSettingsDlg::OnOK() {
  // Enter in the size edit closes the dialog without the edit losing the focus first; the size
  // is checked all the same, so that no size outside the bounds becomes a bit rate.
  if (ui::Window* size = GetDlgItem(kSizeEdit); size && Focus() == size) OnSizeKillFocus();
  Sync();
  int32_t rate = SelectedBitRate();
  if (!InBitRateBounds(rate)) rate = kFallbackBitRate;
  EncoderSettings fresh{};
  fresh.bitRate = rate;
  fresh.reserved1 = 1;
  for (EncoderView& e : encoders_) WriteBack(e, fresh);
  Sync();
  EndDialog(ui::IDOK);
}

void CEncoderSettingsDlg::WriteBack(EncoderView& encoder, const EncoderSettings& fresh) {
  EncoderSettings s = fresh;
  const uint32_t channels = encoder.format->channels;
  const bool constant = IsDlgButtonChecked(kConstantRadio);
  const bool variable = IsDlgButtonChecked(kVariableRadio);
  const bool fitToSize = IsDlgButtonChecked(kFitToSizeRadio);
  const int quality = Selection(kQualityList);

  s.downmix = IsDlgButtonChecked(kDownmixBox) && channels > 1 ? 1 : 0;
  s.vbrMode = quality + kVbrModeOfFirstQuality;  // 2 with no selection
  s.codecQuality = Selection(kEncoderQualityList);
  s.hintForStreaming = hint_;
  if (constant) s.vbrMode = 0;
  if (fitToSize) {
    s.vbrMode = 0;
    const double total = TotalSeconds();
    const int32_t kilobytes = TextToInt(GetDlgItemText(kSizeEdit, kSizeChars));
    // Without a duration no size gives a rate: the bit rate stays as the list gave it.
    if (total > 0) s.bitRate = BitRateForSize(kilobytes, total);
    s.fitToSize = 1;
  }

  auto heRate = [](int64_t rate) { return rate >= kHeMinBitRate && rate <= kHeMaxBitRate; };
  const bool eligible = ((s.downmix == 1 || channels == 1) && heRate(s.bitRate)) ||
                        (channels > 0 && heRate(int64_t{s.bitRate} / channels) && constant) ||
                        (quality <= kHeMaxQualityEntry && variable);
  if (Selection(kProfileList) == kHeProfileEntry && eligible) {
    s.aacProfile = kProfileHe;
    HidePnsBox();
  } else {
    s.aacProfile = kProfileLc;
    ShowDlgItem(kPnsBox, false);
  }
  const bool he = s.aacProfile == kProfileHe;
  s.exportAac = IsDlgButtonChecked(kExportAacBox) ? 1 : 0;

  s.sampleRate = static_cast<int32_t>(std::min<uint32_t>(encoder.format->sampleRate, std::numeric_limits<int32_t>::max()));
  if (s.vbrMode >= 1 && s.vbrMode <= kLowVbrMaxMode && s.sampleRate > kLowVbrSampleRate && !he)
    s.sampleRate = kLowVbrSampleRate;
  if (s.vbrMode == kLowestVbrMode && s.sampleRate > kLowestVbrSampleRate && !he)
    s.sampleRate = kLowestVbrSampleRate;
  if (s.vbrMode == 0 && !he) {
    const uint32_t outputChannels = s.downmix == 1 ? 1 : channels;
    if (std::optional<BitRateLimit> limit = LookUpBitRateLimit(outputChannels, s.bitRate)) {
      s.maxSampleRate = limit->maxSampleRate;
      s.bandwidth = limit->bandwidth;
    }
    // 0 when no row applies: the encoder then keeps the source's rate.
    if (s.sampleRate > s.maxSampleRate) s.sampleRate = s.maxSampleRate;
  }
  if (he) {
    s.sampleRate = std::clamp(s.sampleRate, kHeMinSampleRate, kHeMaxSampleRate);
    if (channels > 2) s.sampleRate = kHeSurroundSampleRate;
  }
  if (pns_ == 1) {
    s.usePns = 1;
    s.bandwidth = TruncToInt(s.bandwidth * kPnsBandwidthFactor + 0.5);
  }
  if (mix_ == 1) s.muxIntoVideo = 1;
  if (hint_ == 1) s.hintForStreaming = 1;

  *encoder.settings = s;
  encoder.format->bitsPerSample = std::max<uint32_t>(encoder.format->bitsPerSample, 16);
}

}  // namespace quarn
