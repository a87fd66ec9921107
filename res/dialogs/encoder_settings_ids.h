// The control ids of the settings dialog's template (5000.dlg beside this header): the one
// list of them, for the dialog that handles its controls and for programs that drive it
// through the automation interface, which finds controls by these ids.
#pragma once

namespace res::encoder_settings {

inline constexpr int kTemplateId = 5000;
inline constexpr int kPresetList = 5041;
inline constexpr int kConstantRadio = 5010;
inline constexpr int kVariableRadio = 5011;
inline constexpr int kFitToSizeRadio = 5012;
inline constexpr int kBitRateList = 5006;
inline constexpr int kQualityList = 5007;
inline constexpr int kSizeEdit = 5013;
inline constexpr int kEncoderQualityList = 5014;
inline constexpr int kProfileList = 5015;
inline constexpr int kPnsBox = 5019;
inline constexpr int kHintBox = 5016;
inline constexpr int kMixBox = 5020;
inline constexpr int kExportAacBox = 5032;
inline constexpr int kDownmixBox = 5021;
inline constexpr int kCalculatorButton = 3;

}  // namespace res::encoder_settings
