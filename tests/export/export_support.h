// What the encoder tests share: one host session with build/aac.so, encoders made through
// CreateEncoder and driven through their interfaces, command-line oracles, and reading back
// what an export wrote.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <iterator>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/signals.h"
#include "export/aac_file_encoder.h"
#include "host/session/host_object.h"
#include "host/session/ref.h"
#include "host/session/session.h"
#include "mp4/mp4.h"
#include "platform/environment.h"
#include "tests/common/oracle_tools.h"
#include "tests/common/plugin_fixture.h"
#include "tests/common/temp_dir.h"

namespace export_test {

using host::Ref;
using namespace quarn;

/// The one session of the test binary; its registry is a temporary folder.
inline host::Session& TheSession() {
  static mp4_test::TempDir registry;
  static host::HostObject hostObject("Quarn Tests", "Export");
  static std::unique_ptr<host::Session> session = [] {
    platform::SetEnvironmentVariable("QUARN_REGISTRY_DIR", registry.path().string().c_str());
    std::string error;
    auto s = host::Session::Open(plugin_test::PluginPath(), hostObject, &error);
    if (!s) ADD_FAILURE() << error;
    return s;
  }();
  return *session;
}

/// An encoder of the plug-in with the interfaces a host uses, and the object itself as the
/// settings dialog reaches it.
struct Encoder {
  Ref<IAudioFile> file;
  Ref<IStreamSession> session;
  Ref<IPcmSink> sink;
  Ref<ITagWriter> tags;
  Ref<ISourceLength> length;
  AacFileEncoder* object = nullptr;

  explicit Encoder(PcmFormat source) {
    EXPECT_TRUE(TheSession().EncoderFactory()->CreateEncoder(file.out(), &source, nullptr));
    if (!file) {
      ADD_FAILURE() << "no encoder";
      return;
    }
    session = host::QueryRef<IStreamSession>(file.get());
    sink = host::QueryRef<IPcmSink>(file.get());
    tags = host::QueryRef<ITagWriter>(file.get());
    length = host::QueryRef<ISourceLength>(file.get());
    auto access = host::QueryRef<IEncoderAccess>(file.get());
    object = static_cast<AacFileEncoder*>(access->GetEncoder());
  }
  EncoderSettings& settings() { return object->settings; }
  PcmFormat Format() {
    PcmFormat f{};
    sink->GetFormat(&f);
    return f;
  }
  /// Writes `bytes` in blocks of `block` bytes (the last one shorter); false at the first
  /// refused Write.
  bool WriteAll(const void* bytes, size_t size, size_t block) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (size_t done = 0; done < size; done += block) {
      const auto n = static_cast<uint32_t>(std::min(block, size - done));
      if (!sink->Write(p + done, n, 0, nullptr)) return false;
    }
    return true;
  }
  bool WriteAll(const std::vector<int16_t>& pcm, size_t block) {
    return WriteAll(pcm.data(), pcm.size() * 2, block);
  }
};

/// The status a call stored: error code and system error (0, 0 when none was stored).
struct StatusValues {
  uint32_t errorCode = 0, systemError = 0;
  bool stored = false;
};
inline StatusValues Take(IStatus* status) {
  StatusValues v;
  if (!status) return v;
  v = {status->GetErrorCode(), status->GetSystemError(), true};
  status->Release();
  return v;
}

/// The tone of channel `c` in multi-channel signals; the fourth (low-frequency) stays low.
inline double ToneHz(uint32_t c) {
  static constexpr double kHz[6] = {500, 900, 1300, 80, 1700, 2100};
  return kHz[c % 6];
}

/// Power of one frequency in one channel of interleaved PCM (Goertzel).
inline double TonePower(const std::vector<int16_t>& pcm, uint32_t channels, uint32_t channel, double hz,
                        uint32_t rate) {
  const double k = 2 * std::cos(2 * 3.14159265358979 * hz / rate);
  double s1 = 0, s2 = 0;
  for (size_t i = channel; i < pcm.size(); i += channels) {
    const double s0 = pcm[i] + k * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - k * s1 * s2;
}

/// A PCM source: `frames` sample frames of the music-like mix (stereo), or for other channel
/// counts each channel a tone of its own.
inline std::vector<int16_t> Signal(uint32_t rate, uint32_t channels, size_t frames) {
  const double seconds = static_cast<double>(frames) / rate + 0.001;
  if (channels == 2) {
    auto pcm = quarn::signals::MusicLike(static_cast<int32_t>(rate), seconds);
    pcm.samples.resize(frames * 2);
    return pcm.samples;
  }
  std::vector<int16_t> s(frames * channels);
  for (size_t i = 0; i < frames; ++i)
    for (uint32_t c = 0; c < channels; ++c)
      s[i * channels + c] =
          static_cast<int16_t>(8000 * std::sin(2 * 3.14159265358979 * ToneHz(c) * i / rate));
  return s;
}

/// Runs a shell command; its standard output (standard error too when `withErrors`).
struct CommandResult {
  int exitCode = -1;
  std::string output;
};
inline CommandResult RunCommand(const std::string& command, bool withErrors = false) {
  // The oracles run where the build's seam runs them (tests/common/oracle_run_*.cpp).
  const mp4_test::RunResult r = mp4_test::Run(withErrors ? command : "{ " + command + " 2>/dev/null; }");
  return {r.status, r.output};
}

inline std::string Quote(const std::string& s) { return "'" + s + "'"; }

/// The sample durations of the file's only audio track.
inline std::vector<uint32_t> AudioDurations(const std::string& path, uint32_t* timeScale = nullptr) {
  std::vector<uint32_t> durations;
  auto reader = mp4::Reader::Open(path);
  if (!reader) {
    ADD_FAILURE() << path << ": " << reader.error().what;
    return durations;
  }
  const uint32_t track = reader->FirstTrackOfType(mp4::FourCC("soun"));
  const mp4::TrackInfo* info = reader->TrackById(track);
  if (!info) {
    ADD_FAILURE() << path << ": no audio track";
    return durations;
  }
  if (timeScale) *timeScale = info->timeScale;
  for (uint32_t id = 1; id <= info->sampleCount; ++id)
    durations.push_back(reader->SampleAt(track, id)->duration);
  return durations;
}

/// Reads a whole file.
inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// Decodes a file with ffmpeg to 16-bit PCM of its own channel count (empty on failure).
inline std::vector<int16_t> DecodeWithFfmpeg(const std::string& path, const std::string& inputOptions = "") {
  const CommandResult r =
      RunCommand("ffmpeg -v error -nostdin " + inputOptions + " -i " + Quote(path) + " -f s16le -");
  std::vector<int16_t> pcm(r.output.size() / 2);
  if (r.exitCode == 0) std::memcpy(pcm.data(), r.output.data(), pcm.size() * 2);
  else pcm.clear();
  return pcm;
}

/// Decodes a file with faad to 16-bit PCM (a WAV file, whose data chunk is returned).
inline std::vector<int16_t> DecodeWithFaad(const std::string& path, const std::string& wavPath) {
  if (RunCommand("faad -q -o " + Quote(wavPath) + " " + Quote(path)).exitCode != 0) return {};
  const std::vector<uint8_t> wav = ReadFile(wavPath);
  for (size_t at = 12; at + 8 <= wav.size();) {
    const uint32_t size =
        wav[at + 4] | wav[at + 5] << 8 | wav[at + 6] << 16 | static_cast<uint32_t>(wav[at + 7]) << 24;
    if (std::memcmp(&wav[at], "data", 4) == 0) {
      const size_t bytes = std::min<size_t>(size, wav.size() - at - 8);
      std::vector<int16_t> pcm(bytes / 2);
      std::memcpy(pcm.data(), &wav[at + 8], pcm.size() * 2);
      return pcm;
    }
    at += 8 + size + (size & 1);
  }
  return {};
}

/// SNR (dB) of `decoded` against `source` with the decoded stream shifted by `delay` sample
/// frames, over the source's middle three quarters, every `stride`-th frame.
inline double SnrAt(const std::vector<int16_t>& source, const std::vector<int16_t>& decoded,
                    uint32_t channels, long delay, long stride) {
  const long frames = static_cast<long>(source.size() / channels);
  const long decodedFrames = static_cast<long>(decoded.size() / channels);
  const long from = frames / 8, to = frames - frames / 8;
  if (from + delay < 0 || to + delay > decodedFrames) return -1e9;
  double signal = 0, noise = 0;
  for (long i = from; i < to; i += stride) {
    for (uint32_t c = 0; c < channels; ++c) {
      const double s = source[i * channels + c];
      const double d = decoded[(i + delay) * channels + c];
      signal += s * s;
      noise += (s - d) * (s - d);
    }
  }
  return 10 * std::log10(signal / std::max(noise, 1e-9));
}

/// The best SNR over delays of -maxDelay to +maxDelay sample frames: a coarse search on a
/// thinned signal, then every frame around the best delay.
inline double AlignedSnr(const std::vector<int16_t>& source, const std::vector<int16_t>& decoded,
                         uint32_t channels, int maxDelay = 4096, int* bestDelay = nullptr) {
  long best = 0;
  double bestSnr = -1e9;
  for (long delay = -maxDelay; delay <= maxDelay; ++delay) {
    const double snr = SnrAt(source, decoded, channels, delay, 61);
    if (snr > bestSnr) bestSnr = snr, best = delay;
  }
  if (bestDelay) *bestDelay = static_cast<int>(best);
  return SnrAt(source, decoded, channels, best, 1);
}

}  // namespace export_test
