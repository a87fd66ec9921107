// CBitrateCalculatorDlg: the modal bit-rate / size calculator (template 5009). It trades a
// target bit rate against a target size for the total playing time of the items configured;
// "&Apply" hands the pair back to the settings dialog.
#pragma once

#include <cstdint>
#include <string>

#include "ui/dialog.h"

namespace quarn {

class CBitrateCalculatorDlg : public ui::Dialog {
 public:
  static constexpr int kTemplateId = 5009;
  static constexpr int kTimeEdit = 5038;
  static constexpr int kBitRateEdit = 5037;
  static constexpr int kSizeEdit = 5027;
  static constexpr int kApplyButton = 5039;

  CBitrateCalculatorDlg();

  // Set by the caller before the run; bitRate and size are read back only when applied is 1.
  double totalTime = 0;  // seconds
  int32_t bitRate = 0;   // kbit/s
  int32_t size = 0;      // KB; the opening replaces it by what the bit rate gives
  int32_t applied = 0;   // 1 when closed with "&Apply"

 protected:
  bool OnInitDialog() override;
  void OnCancel() override;

 private:
  void OnBitRateKillFocus();
  void OnSizeKillFocus();
  void OnApply();
};

/// The total time as "hh:mm:ss" of a time of day: whole seconds, hours 00 to 23.
std::string FormatTimeOfDay(double seconds);

}  // namespace quarn
