/*
 * Runs a small modal calculator that keeps a bit rate and a file size in step for a fixed playing
 * time. The caller sets totalTime and bitRate, and opening derives the size from them. After that,
 * each edit that loses the focus is read, held to the allowed rates and used to recompute the
 * other value. The members bitRate and size hold the current pair, and applied tells the caller
 * whether to take it.
 */
#include "settings/bitrate_calculator_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "settings/dialog_numbers.h"
#include "settings/settings_choices.h"

namespace quarn {
namespace {

// Edits are read as a text buffer of 255 bytes would hold them.
constexpr size_t kEditChars = 254;

}  // namespace

std::string FormatTimeOfDay(double seconds) {
  constexpr int64_t kDay = 24 * 60 * 60;
  // Whole seconds; a total of a day or more shows only its remainder.
  int64_t whole = std::isfinite(seconds) ? static_cast<int64_t>(std::fmod(std::trunc(seconds), kDay)) : 0;
  // fmod keeps the sign, so a negative time wraps back from midnight: -1 becomes 86399, shown as
  // 23:59:59, while 90061 leaves 3661, shown as 01:01:01.
  if (whole < 0) whole += kDay;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(whole / 3600),
                static_cast<int>(whole / 60 % 60), static_cast<int>(whole % 60));
  return text;
}

CBitrateCalculatorDlg::CBitrateCalculatorDlg() : Dialog("aac.dll", kTemplateId) {
  On(kBitRateEdit, ui::Notification::KillFocus, [this] { OnBitRateKillFocus(); });
  On(kSizeEdit, ui::Notification::KillFocus, [this] { OnSizeKillFocus(); });
  On(kApplyButton, ui::Notification::Clicked, [this] { OnApply(); });
}

bool CBitrateCalculatorDlg::OnInitDialog() {
  applied = 0;
  SetDlgItemText(kTimeEdit, FormatTimeOfDay(totalTime));
  size = SizeForBitRate(bitRate, totalTime);
  SetDlgItemText(kBitRateEdit, IntToText(bitRate));
  SetDlgItemText(kSizeEdit, IntToText(size));
  return true;
}

void CBitrateCalculatorDlg::OnBitRateKillFocus() {
  double rate = TextToInt(GetDlgItemText(kBitRateEdit, kEditChars)) / kKilobitsPerKilobyte;
  // Clamping precedes both results, so they describe the same rate: 500 kbit/s is held to 56 KB/s,
  // giving 448 kbit/s and, over 100 s, 5600 KB.
  rate = std::clamp(rate, kMinKilobytesPerSecond, kMaxKilobytesPerSecond);
  bitRate = TruncToInt(std::ceil(rate * kKilobitsPerKilobyte));
  SetDlgItemText(kBitRateEdit, IntToText(bitRate));
  size = TruncToInt(rate * totalTime);
  SetDlgItemText(kSizeEdit, IntToText(size));
}

void CBitrateCalculatorDlg::OnSizeKillFocus() {
  double rate = TextToInt(GetDlgItemText(kSizeEdit, kEditChars)) / totalTime;
  // Within the bounds the edit keeps what was typed.
  if (rate < kMinKilobytesPerSecond) {
    rate = kMinKilobytesPerSecond;
    SetDlgItemText(kSizeEdit, IntToText(TruncToInt(totalTime * kMinKilobytesPerSecond)));
  } else if (!(rate <= kMaxKilobytesPerSecond)) {  // NaN (0 / 0) counts as too high
    rate = kMaxKilobytesPerSecond;
    SetDlgItemText(kSizeEdit, IntToText(TruncToInt(totalTime * kMaxKilobytesPerSecond)));
  }
  // Only the bit rate is rounded up: 905 KB over 80 s is 11.3125 KB/s or 90.5 kbit/s, shown as 91,
  // while size stays 905.
  bitRate = TruncToInt(std::ceil(rate * kKilobitsPerKilobyte));
  size = TruncToInt(rate * totalTime);
  SetDlgItemText(kBitRateEdit, IntToText(bitRate));
}

// Reads no edit: the caller gets the pair the focus handlers or the opening left in the members.
void CBitrateCalculatorDlg::OnApply() {
  applied = 1;
  EndDialog(ui::IDOK);
}

void CBitrateCalculatorDlg::OnCancel() {
  applied = 0;
  EndDialog(ui::IDCANCEL);
}

}  // namespace quarn
