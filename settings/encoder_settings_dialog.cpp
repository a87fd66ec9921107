/*
 * Shows the encoder settings of one or more sources in a single dialog and writes a new record for
 * each source on OK. The opening fills the lists, lays the records over the controls one after
 * another, adds the size and ends with Push(). While the dialog is open, the handlers decide which
 * mode's control is enabled and whether the PNS box is on view. OK gathers the controls into one
 * SettingsChoices and has DeriveSettings() turn it into a record per source. A few members mirror
 * controls, so code that changes such a control by hand must keep its member in step. The records
 * are reached through pointers, and an applied calculator result goes into them before OK.
 */
#include "settings/encoder_settings_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <new>
#include <utility>

#include "settings/bitrate_calculator_dialog.h"
#include "settings/derive_settings.h"
#include "settings/dialog_numbers.h"
#include "settings/presets.h"
#include "settings/settings_choices.h"
#include "ui/window.h"
#include "contract/guarded.h"

namespace quarn {
namespace {

// The record's fields in their order, for the opening's field-by-field visit of the records.
constexpr int32_t EncoderSettings::*kFields[] = {
    &EncoderSettings::bitRate,          &EncoderSettings::reserved1,       &EncoderSettings::sampleRate,
    &EncoderSettings::vbrMode,          &EncoderSettings::codecQuality,    &EncoderSettings::aacProfile,
    &EncoderSettings::maxSampleRate,    &EncoderSettings::bandwidth,       &EncoderSettings::usePns,
    &EncoderSettings::hintForStreaming, &EncoderSettings::optimize,        &EncoderSettings::downmix,
    &EncoderSettings::muxIntoVideo,     &EncoderSettings::codecQualityAux, &EncoderSettings::exportAac,
    &EncoderSettings::fitToSize,
};
// Breaks the build when a field is added to the record but not to the table. It compares sizes
// only, so a field listed twice in place of another would pass.
static_assert(std::size(kFields) * sizeof(int32_t) == sizeof(EncoderSettings));

// How many characters the size edit is read with: by the size check and OK, and by the
// Calculator button.
constexpr size_t kSizeChars = 127;
constexpr size_t kSizeCharsForCalculator = 255;

// The opening's selections before any record is shown: quality entry 4 (kInitialQualityEntry),
// LC, and an encoder-quality entry that does not exist, so that list starts with none.
constexpr int kInitialProfileEntry = 0;
constexpr int kInitialEncoderQualityEntry = 2;

constexpr const char* kSizeWarningCaption = "Warning!";
constexpr const char* kSizeWarningFormat =
    "Bit rate you are requesting can't be achieved with this version of the AAC encoder!\n"
    "Valid file size varies from: ~ %d to  ~ %d";

// Both bounds count as inside: 16 and 448 pass, while 15 and the -1 of an empty selection do not.
bool InBitRateBounds(int32_t rate) { return rate >= kMinBitRate && rate <= kMaxBitRate; }

int RadioOf(SettingsMode mode) {
  switch (mode) {
    case SettingsMode::Constant: return CEncoderSettingsDlg::kConstantRadio;
    case SettingsMode::Variable: return CEncoderSettingsDlg::kVariableRadio;
    case SettingsMode::FitToSize: break;
  }
  return CEncoderSettingsDlg::kFitToSizeRadio;
}

}  // namespace

// The handlers capture `this`, so the dialog must stay at its address while they can be called.
// The views hold pointers to settings and formats, which have to outlive the dialog.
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

// Only these five controls have a member behind them. The other lists, the radios, the size edit
// and the export box are read straight from their controls when needed.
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

// Finds the entry by the number its text shows, so it does not depend on the order of the list. A
// rate that is not offered, or a missing list, gives kNoItem.
int CEncoderSettingsDlg::BitRateEntry(int32_t rate) const {
  ui::Window* list = GetDlgItem(kBitRateList);
  for (int i = 0; list && i < list->ItemCount(); ++i)
    if (TextToInt(list->ItemText(i)) == rate) return i;
  return ui::kNoItem;
}

// Gives the rate itself, not the index; -1 stands for no selection, and DeriveSettings() later
// replaces it by the fallback rate.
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

// Clears the tick and pns_ along with hiding the box: CurrentChoices() reads pns_, so a hidden box
// would otherwise still switch PNS on.
void CEncoderSettingsDlg::HidePnsBox() {
  ShowDlgItem(kPnsBox, false);
  CheckDlgButton(kPnsBox, 0);
  pns_ = 0;
}

// With `retick`, the box gets its tick back if the first record had PNS on, which undoes an
// earlier HidePnsBox(). Without it, the box only reappears in the state it was left in.
void CEncoderSettingsDlg::ShowPnsBox(bool retick) {
  ShowDlgItem(kPnsBox, true);
  if (retick && encoders_.front().settings->usePns == 1) {
    CheckDlgButton(kPnsBox, 1);
    pns_ = 1;
  }
}

// Reads the list itself, so it sees the new selection at once. No selection counts as -1 and
// therefore as a low rate, which shows the box.
void CEncoderSettingsDlg::ApplyBitRatePnsRule(bool retick) {
  if (SelectedBitRate() > kPnsMaxBitRate) HidePnsBox();
  else ShowPnsBox(retick);
}

void CEncoderSettingsDlg::ApplyQualityPnsRule(bool retick) {
  if (Selection(kQualityList) > kPnsMaxQualityEntry) HidePnsBox();
  else ShowPnsBox(retick);
}

void CEncoderSettingsDlg::EnableModeControls(SettingsMode mode) {
  EnableDlgItem(kBitRateList, mode == SettingsMode::Constant);
  EnableDlgItem(kQualityList, mode == SettingsMode::Variable);
  EnableDlgItem(kSizeEdit, mode == SettingsMode::FitToSize);
}

// Sets all three radios explicitly, so that exactly one is ticked whatever was ticked before.
void CEncoderSettingsDlg::ShowMode(SettingsMode mode) {
  for (int id : {kConstantRadio, kVariableRadio, kFitToSizeRadio}) CheckDlgButton(id, id == RadioOf(mode));
  EnableModeControls(mode);
}

// Variable is the answer when neither of the other two radios is ticked, the same default that
// SettingsChoices has.
SettingsMode CEncoderSettingsDlg::CheckedMode() const {
  if (IsDlgButtonChecked(kFitToSizeRadio)) return SettingsMode::FitToSize;
  if (IsDlgButtonChecked(kConstantRadio)) return SettingsMode::Constant;
  return SettingsMode::Variable;
}

// Lays one record over whatever the controls show already. Called for several records, the last
// one decides the mode, the lists and the export box. Fit-to-size is not shown here;
// OnInitDialog() handles it once all records have been visited.
void CEncoderSettingsDlg::ShowRecord(const EncoderSettings& r) {
  if (const int entry = BitRateEntry(r.bitRate); entry != ui::kNoItem) Select(kBitRateList, entry);
  // The size edit stays disabled as the template has it: the opening enables it only later.
  if (r.vbrMode == 0) {
    ShowMode(SettingsMode::Constant);
    if (r.bitRate > kPnsMaxBitRate) {
      HidePnsBox();
    } else {
      ShowDlgItem(kPnsBox, true);
      if (r.usePns == 1) CheckDlgButton(kPnsBox, 1);
    }
  } else {
    ShowMode(SettingsMode::Variable);
    const int64_t entry = int64_t{r.vbrMode} - kVbrModeOfFirstQuality;
    // vbrMode 6 selects entry 3. vbrMode 1 would give -2 and so selects nothing; the subtraction
    // is done in 64 bits so that even the smallest vbrMode cannot overflow.
    Select(kQualityList,
           entry >= 0 && entry <= std::numeric_limits<int>::max() ? static_cast<int>(entry) : ui::kNoItem);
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

void CEncoderSettingsDlg::FillLists() {
  // Out of memory: go on with what was filled.
  GuardedRun([&] {
    if (ui::Window* bitRates = GetDlgItem(kBitRateList))
      for (int32_t rate : kBitRateChoices) bitRates->AddItem(IntToText(rate));
    Select(kQualityList, kInitialQualityEntry);
    Select(kProfileList, kInitialProfileEntry);
    Select(kEncoderQualityList, kInitialEncoderQualityEntry);
    EnableDlgItem(kQualityList, false);
  });
  // The rows go in exactly in the order of kPresets, because OnPresetChange() uses the list index
  // as the index into that table.
  if (ui::Window* presets = GetDlgItem(kPresetList)) {
    presets->ResetContent();
    for (const Preset& p : kPresets) presets->AddItem(p.text);
    presets->SetCurSel(0);
  }
}

// Makes one pass over the records per field, and each pass stops at the first record that differs
// from the first one in that field. With bit rates 128 and 64, the bitRate pass shows only the
// first record, but a pass over a field on which they agree shows both and leaves the second on
// view. The outcome therefore depends on the order of kFields and of the encoders.
void CEncoderSettingsDlg::ShowRecords() {
  uint32_t maxChannels = 0;
  bool anyDownmix = false;
  for (const EncoderView& e : encoders_) {
    maxChannels = std::max(maxChannels, e.format->channels);
    anyDownmix = anyDownmix || e.settings->downmix == 1;
  }
  // Downmix needs at least one source with more than one channel. Mono sources edited along with
  // it are left alone, since DeriveSettings() drops the choice for them.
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
}

// Without a total playing time a size cannot be turned into a rate, so fit-to-size and the
// calculator are then disabled and the size reads 0.
void CEncoderSettingsDlg::ShowSize(double total) {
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
}

bool CEncoderSettingsDlg::OnInitDialog() {
  // Has to come first: the steps below call encoders_.front(), which is undefined on an empty
  // vector.
  if (encoders_.empty()) {
    EndDialog(ui::IDCANCEL);
    return false;
  }
  FillLists();
  ShowRecords();
  const double total = TotalSeconds();
  ShowSize(total);

  ui::Window* bitRates = GetDlgItem(kBitRateList);
  if (bitRates && bitRates->ItemCount() > 0) {
    // When the records disagree, or their rate is not in the list, the last sync's selection
    // stays.
    const int32_t firstRate = encoders_.front().settings->bitRate;
    const bool ratesAgree = std::all_of(encoders_.begin(), encoders_.end(), [&](const EncoderView& e) {
      return e.settings->bitRate == firstRate;
    });
    const int entry = ratesAgree ? BitRateEntry(firstRate) : ui::kNoItem;
    // Sets the member, not the list; the Push() at the end carries it over, so this must stay
    // ahead of that call.
    if (entry != ui::kNoItem) bitRateSelection_ = entry;
  } else {
    EnableDlgItem(kBitRateList, false);
  }

  const bool allFitToSize = std::all_of(encoders_.begin(), encoders_.end(),
                                        [](const EncoderView& e) { return e.settings->fitToSize != 0; });
  // Fit-to-size is shown only if every record has it; a mixed set keeps the mode that ShowRecord()
  // left. The size now comes from the last record's rate, without the fallback that ShowSize()
  // applies to rates outside the bounds.
  if (allFitToSize) {
    ShowMode(SettingsMode::FitToSize);
    SetDlgItemText(kSizeEdit, IntToText(SizeForBitRate(encoders_.back().settings->bitRate, total)));
  }

  Push();
  return true;
}

// Changing the mode may bring the PNS box back but does not tick it; only a new selection in a
// list does that.
void CEncoderSettingsDlg::OnConstant() {
  EnableModeControls(SettingsMode::Constant);
  Sync();
  ApplyBitRatePnsRule(false);
}

void CEncoderSettingsDlg::OnVariable() {
  EnableModeControls(SettingsMode::Variable);
  Sync();
  ApplyQualityPnsRule(false);
}

// Leaves the PNS box as the previous mode had it.
void CEncoderSettingsDlg::OnFitToSize() { EnableModeControls(SettingsMode::FitToSize); }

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
  // Covers both no selection and an index beyond the table, before the index is used.
  if (row < 0 || row >= static_cast<int>(std::size(kPresets))) return;
  const Preset& preset = kPresets[row];
  if (preset.mode == Preset::Mode::None) return;
  SettingsChoices choices;
  ApplyPreset(preset, choices);
  ShowMode(choices.mode);
  if (choices.mode == SettingsMode::Variable) Select(kQualityList, choices.qualityEntry);
  else Select(kBitRateList, BitRateEntry(choices.bitRate));
  Select(kProfileList, choices.highEfficiency ? kHeProfileEntry : 0);
  Select(kEncoderQualityList, choices.encoderQualityEntry);
  pns_ = choices.pns ? 1 : 0;
  CheckDlgButton(kPnsBox, choices.pns);
  // The PNS box then follows the bit-rate rule, after a variable row too.
  OnBitRateChange();
}

// A size in bounds is left untouched. For 100 seconds the bounds are 200 and 5600 KB: 100 KB gives
// 1 KB per second, so the warning appears and the edit is set to 200. The rate is rounded up
// first, so 101 KB counts as 2 and passes.
void CEncoderSettingsDlg::OnSizeKillFocus() {
  const SizeCheck check = CheckSize(TextToInt(GetDlgItemText(kSizeEdit, kSizeChars)), TotalSeconds());
  if (check.inBounds) return;
  char text[256];
  std::snprintf(text, sizeof text, kSizeWarningFormat, check.low, check.high);
  MessageBox(text, kSizeWarningCaption, ui::MB_OK | ui::MB_ICONEXCLAMATION);
  SetDlgItemText(kSizeEdit, IntToText(check.kilobytes));
}

void CEncoderSettingsDlg::OnCalculator() {
  const double total = TotalSeconds();
  CBitrateCalculatorDlg calculator;
  calculator.totalTime = total;
  // With no bit rate selected, the -1 is clamped to the lowest rate, so the calculator starts from
  // a valid one.
  calculator.bitRate = std::clamp(SelectedBitRate(), kMinBitRate, kMaxBitRate);
  if (IsDlgButtonChecked(kFitToSizeRadio)) {
    const int32_t kilobytes = TextToInt(GetDlgItemText(kSizeEdit, kSizeCharsForCalculator));
    calculator.size = kilobytes;
    // In fit-to-size the size in the edit is what counts, so the rate is worked out from it and
    // replaces the list's.
    calculator.bitRate = BitRateForSize(kilobytes, total);
  }
  calculator.DoModal();
  if (calculator.applied != 1) return;
  // Written at once: a later Cancel of this dialog keeps them.
  SetDlgItemText(kSizeEdit, IntToText(calculator.size));
  for (EncoderView& e : encoders_) {
    e.settings->bitRate = calculator.bitRate;
    e.settings->fitToSize = 1;
    if (e.fitTargetBytes) *e.fitTargetBytes = SizeShareBytes(calculator.size, e.sourceSeconds, total);
  }
  ShowMode(SettingsMode::FitToSize);
}

// Call Sync() first: PNS, hint and mix come from their members, the rest from the controls.
SettingsChoices CEncoderSettingsDlg::CurrentChoices() const {
  SettingsChoices c;
  c.mode = CheckedMode();
  c.bitRate = SelectedBitRate();
  c.qualityEntry = Selection(kQualityList);
  c.encoderQualityEntry = Selection(kEncoderQualityList);
  c.highEfficiency = Selection(kProfileList) == kHeProfileEntry;
  c.sizeKilobytes = TextToInt(GetDlgItemText(kSizeEdit, kSizeChars));
  c.pns = pns_ == 1;
  c.hint = hint_ == 1;
  c.mux = mix_ == 1;
  c.exportAac = IsDlgButtonChecked(kExportAacBox) != 0;
  c.downmix = IsDlgButtonChecked(kDownmixBox) != 0;
  return c;
}

void CEncoderSettingsDlg::OnOK() {
  // Enter in the size edit closes the dialog without the edit losing the focus first; the size
  // is checked all the same, so that no size outside the bounds becomes a bit rate.
  if (ui::Window* size = GetDlgItem(kSizeEdit); size && Focus() == size) OnSizeKillFocus();
  Sync();
  SettingsChoices choices = CurrentChoices();
  const double total = TotalSeconds();
  // All records share the choices but are derived from their own format, so results can differ. At
  // a constant 96 kbit/s with HE chosen, a stereo source has 48 per channel and gets HE, while a
  // mono source has 96 and falls back to LC.
  for (EncoderView& e : encoders_) {
    *e.settings = DeriveSettings(choices, {e.format->channels, e.format->sampleRate, total});
    // The pointer may be null. Of 900 KB over 300 seconds, a source of 75 seconds gets a quarter,
    // 230400 bytes; in the other modes the target is reset to 0.
    if (e.fitTargetBytes)
      *e.fitTargetBytes =
          e.settings->fitToSize ? SizeShareBytes(choices.sizeKilobytes, e.sourceSeconds, total) : 0;
    // Raises the sample width in the source's format to at least 16 bits: 8 becomes 16, 24 stays.
    e.format->bitsPerSample = std::max<uint32_t>(e.format->bitsPerSample, 16);
    if (e.settings->aacProfile == kProfileHe) {
      // HE takes the PNS box away, for the records after this one too.
      HidePnsBox();
      choices.pns = false;
    } else {
      // Hides the box without clearing the choice, so the records that follow can still get PNS.
      ShowDlgItem(kPnsBox, false);
    }
  }
  Sync();
  EndDialog(ui::IDOK);
}

}  // namespace quarn
