/*
 * Opens the MP4, takes its first sound track and parses that track's decoder configuration;
 * failing at any step gives nothing, so no caller sees half-filled facts.
 */
#include "host/cli/aac_facts.h"

#include "mp4/mp4.h"
#include "mp4/reader.h"

namespace host {

std::optional<AacFacts> ReadAacFacts(const std::string& path) {
  auto reader = mp4::Reader::Open(path);
  if (!reader.ok()) return std::nullopt;
  const mp4::TrackInfo* track = reader->TrackById(reader->FirstTrackOfType(mp4::FourCC("soun")));
  if (!track || !track->decoderConfig) return std::nullopt;
  auto config = mp4::ParseAudioConfig(*track->decoderConfig);
  if (!config.ok()) return std::nullopt;
  return AacFacts{config->sbr, config->channelConfiguration};
}

}  // namespace host
