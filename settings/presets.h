// The quality presets of the settings dialog's preset list, in list order. Row 0 is a heading
// that applies nothing.
#pragma once

namespace quarn {

struct Preset {
  enum class Mode { None, Constant, Variable };
  const char* text;
  Mode mode;
  int bitRateEntry;  // entry of the bit-rate list (constant rows)
  int qualityEntry;  // entry of the quality list (variable rows)
  int profileEntry;  // entry of the profile list: 1 HE, 0 LC
};

// Every row also picks encoder quality "High" and switches PNS off.
inline constexpr int kPresetEncoderQualityEntry = 1;

inline constexpr Preset kPresets[] = {
    {":: You may choose a quality preset ::", Preset::Mode::None, -1, -1, -1},
    {"CBR/Stereo - 32 Kb/s [HE AAC]", Preset::Mode::Constant, 4, -1, 1},
    {"CBR/Stereo - 48 Kb/s [HE AAC]", Preset::Mode::Constant, 6, -1, 1},
    {"CBR/Stereo - 64 Kb/s [HE AAC]", Preset::Mode::Constant, 8, -1, 1},
    {"CBR/Stereo - 80 Kb/s [HE AAC]", Preset::Mode::Constant, 9, -1, 1},
    {"CBR/Stereo - 96 Kb/s [LC AAC]", Preset::Mode::Constant, 10, -1, 0},
    {"CBR/Stereo - 128 Kb/s [LC AAC]", Preset::Mode::Constant, 12, -1, 0},
    {"CBR/Stereo - 192 Kb/s [LC AAC]", Preset::Mode::Constant, 14, -1, 0},
    {"VBR/Stereo - Portable, 30-40 Kb/s [HE AAC]", Preset::Mode::Variable, -1, 0, 1},
    {"VBR/Stereo - Portable, 40-50 Kb/s [HE AAC]", Preset::Mode::Variable, -1, 1, 1},
    {"VBR/Stereo - Portable, 50-70 Kb/s [HE AAC]", Preset::Mode::Variable, -1, 3, 1},
    {"VBR/Stereo - Internet, 90-100 Kb/s [LC AAC]", Preset::Mode::Variable, -1, 2, 0},
    {"VBR/Stereo - Streaming, 100-120 Kb/s [LC AAC]", Preset::Mode::Variable, -1, 3, 0},
    {"VBR/Stereo - Transparent, 110-150 Kb/s [LC AAC]", Preset::Mode::Variable, -1, 4, 0},
    {"VBR/Stereo - Extreme, 140-190 Kb/s [LC AAC]", Preset::Mode::Variable, -1, 5, 0},
    {"VBR/Stereo - Audiophile, 160-250 Kb/s [LC AAC]", Preset::Mode::Variable, -1, 6, 0},
    {"VBR/Stereo - For Transcoding, 250-300 Kb/s [LC AAC]", Preset::Mode::Variable, -1, 7, 0},
};

}  // namespace quarn
