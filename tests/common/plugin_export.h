// A whole export through the plug-in as a host runs it (CreateEncoder, Write in 64 KiB blocks,
// Close with its finishing steps), and reading a file back through the plug-in's reader.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "export/aac_file_encoder.h"
#include "host/session/host_object.h"
#include "host/session/reader_handle.h"
#include "host/session/ref.h"
#include "host/session/session.h"

namespace quarn::plugin_export {

struct ExportSettings {
  int32_t profile = kProfileLc;
  int32_t kbps = 128;         // constant bit rate
  int32_t vbrMode = 0;        // 3 to 10 for a quality level instead
  int32_t bandwidth = 15500;  // Hz (the built-in defaults'), 0 for the encoder's or the level's own
  int32_t codecQuality = 1;   // the dialog's "High": the library's afterburner
};

/// The session with aac.so of the build tree ($QUARN_BUILD_DIR names another); null after
/// printing why it does not load. `hostObject` outlives it.
inline std::unique_ptr<host::Session> OpenPluginSession(host::HostObject& hostObject) {
  const char* buildDir = std::getenv("QUARN_BUILD_DIR");
  const std::string plugin = std::string(buildDir ? buildDir : QUARN_BUILD_DIR) + "/aac.so";
  std::string error;
  auto session = host::Session::Open(plugin, hostObject, &error);
  if (!session) std::fprintf(stderr, "cannot load %s: %s\n", plugin.c_str(), error.c_str());
  return session;
}

/// Exports interleaved 16-bit `pcm` into `path`; false when a step fails.
inline bool ExportThroughPlugin(host::Session& session, const std::vector<int16_t>& pcm, uint32_t rate,
                                uint32_t channels, const ExportSettings& x, const std::string& path) {
  constexpr size_t kBlock = 64 * 1024;
  PcmFormat format{rate, 16, channels};
  host::Ref<IAudioFile> file;
  if (!session.EncoderFactory()->CreateEncoder(file.out(), &format, nullptr) || !file) return false;
  auto access = host::QueryRef<IEncoderAccess>(file.get());
  auto& settings = static_cast<AacFileEncoder*>(access->GetEncoder())->settings;
  settings.vbrMode = x.vbrMode;
  settings.bitRate = x.kbps;
  settings.bandwidth = x.bandwidth;
  settings.aacProfile = x.profile;
  settings.codecQuality = x.codecQuality;
  settings.sampleRate = 0;
  auto stream = host::QueryRef<IStreamSession>(file.get());
  auto sink = host::QueryRef<IPcmSink>(file.get());
  if (!file->SetFileName(path.c_str(), nullptr) || !stream->Open(nullptr)) return false;
  const auto* bytes = reinterpret_cast<const uint8_t*>(pcm.data());
  const size_t size = pcm.size() * 2;
  for (size_t done = 0; done < size; done += kBlock)
    if (!sink->Write(bytes + done, static_cast<uint32_t>(std::min(kBlock, size - done)), 0, nullptr))
      return false;
  return stream->Close(nullptr);
}

struct ReadBack {
  PcmFormat format{};         // as the reader reports it
  uint64_t lengthFrames = 0;  // the length it states before decoding
  std::vector<int16_t> pcm;   // every sample it gives; empty on failure
};

/// Reads `path` whole through the plug-in's reader.
inline ReadBack ReadThroughPlugin(host::Session& session, const std::string& path) {
  ReadBack r;
  host::ReaderHandle reader;
  std::string error;
  if (!reader.Create(session, path, &error)) return r;
  reader.pcm->GetFormat(&r.format);
  r.lengthFrames = reader.frames->GetLengthFrames();
  if (!reader.session->Open(nullptr)) return r;
  std::vector<int16_t> block(16384);
  for (;;) {
    uint32_t got = 0, state = 0;
    IStatus* status = nullptr;
    const bool ok =
        reader.pcm->Read(block.data(), static_cast<int32_t>(block.size() * 2), &got, &state, &status);
    if (status) status->Release();
    r.pcm.insert(r.pcm.end(), block.begin(), block.begin() + got / 2);
    if (!ok || got == 0) break;
  }
  reader.session->Close(nullptr);
  return r;
}

}  // namespace quarn::plugin_export
