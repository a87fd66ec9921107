// Fit-to-size exports as the settings dialog sets them up: the record DeriveSettings gives for
// a size, and the source's share of it in bytes; the file's size against that size.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "settings/derive_settings.h"
#include "tests/export/export_support.h"

namespace export_test {

struct FitCase {
  std::string what;
  double megabytes;
  bool hint;
  bool he = false;       // HE where the dialog allows it (mono, at most 48 kbit/s)
  bool downmix = false;  // the dialog's mono box
};

inline std::string MegabytesText(double mb) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", mb);
  return text;
}

struct FitResult {
  uint64_t target = 0, size = 0;
  int32_t recordBitRate = 0, derivedBitRate = 0;  // after the export, and as derived
};

/// A source of `seconds` at `rate`, delivered as the export asks for it: `signal(rate, frames)`
/// gives interleaved PCM of the source's channels at the rate the encoder wants (the dialog
/// lowers it for low rates, as a host resamples).
using SignalAt = std::vector<int16_t> (*)(uint32_t rate, size_t frames);

/// Sets `e` (a source of `seconds`) up for `c` as the dialog does, names its output `path`
/// and opens it, with encoder quality Fast; the size and the derived rate go into the result.
inline FitResult OpenFitted(Encoder& e, double seconds, const FitCase& c, const std::string& path) {
  FitResult r;
  const auto kilobytes = static_cast<int32_t>(c.megabytes * 1024 + 0.5);
  r.target = static_cast<uint64_t>(kilobytes) * 1024;
  const PcmFormat source = e.Format();
  e.length->SetSourceLength(static_cast<uint32_t>(seconds * source.sampleRate));
  quarn::SettingsChoices choices;
  choices.mode = quarn::SettingsMode::FitToSize;
  choices.sizeKilobytes = kilobytes;
  choices.encoderQualityEntry = 0;
  choices.hint = c.hint;
  choices.highEfficiency = c.he;
  choices.downmix = c.downmix;
  e.settings() = quarn::DeriveSettings(choices, {source.channels, source.sampleRate, seconds});
  e.object->fitTargetBytes = quarn::SizeShareBytes(kilobytes, seconds, seconds);
  r.derivedBitRate = e.settings().bitRate;
  EXPECT_TRUE(e.file->SetFileName(path.c_str(), nullptr));
  e.tags->SetTitle("A title of some length");
  e.tags->SetArtist("An artist");
  EXPECT_TRUE(e.session->Open(nullptr));
  return r;
}

/// Exports the source fitted to `c.megabytes` to `path`, with encoder quality Fast.
inline FitResult ExportFitted(SignalAt signal, double seconds, uint32_t rate, uint32_t channels,
                              const FitCase& c, const std::string& path) {
  Encoder e({rate, 16, channels});
  FitResult r = OpenFitted(e, seconds, c, path);
  const uint32_t wanted = e.Format().sampleRate;
  EXPECT_TRUE(e.WriteAll(signal(wanted, static_cast<size_t>(seconds * wanted)), 1 << 16)) << c.what;
  EXPECT_TRUE(e.session->Close(nullptr));
  EXPECT_EQ(e.settings().aacProfile, c.he ? quarn::kProfileHe : quarn::kProfileLc) << c.what;
  r.recordBitRate = e.settings().bitRate;
  r.size = std::filesystem::file_size(path);
  return r;
}

/// The file is at most the size and at least 97% of it; the record keeps the dialog's rate.
inline void ExpectFits(const FitResult& r, const std::string& what) {
  const double ratio = static_cast<double>(r.size) / static_cast<double>(r.target);
  std::printf("%-52s %10llu of %10llu bytes (%.2f%%)\n", what.c_str(),
              static_cast<unsigned long long>(r.size), static_cast<unsigned long long>(r.target),
              100 * ratio);
  EXPECT_LE(r.size, r.target) << what;
  EXPECT_GE(ratio, 0.97) << what;
  EXPECT_EQ(r.recordBitRate, r.derivedBitRate) << what;
}

}  // namespace export_test
