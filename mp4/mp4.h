// mp4/: the ISO base media file (MP4) library: read tracks, samples and tags; create files or
// add tracks to existing ones; RTP hint tracks (ISMA AAC); ISMA compliance; optimise in place;
// ADTS framing; AudioSpecificConfig builders; a box dump. Knows nothing of the plug-in.
//
// Start here. Reader (mp4/reader.h) and Writer (mp4/writer.h) are the two file handles; the
// free functions below work on them or on closed files by path. Every fallible call returns
// mp4::Result (mp4/result.h); nothing throws.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "mp4/reader.h"
#include "mp4/result.h"
#include "mp4/types.h"
#include "mp4/writer.h"

namespace mp4 {

// ---- AudioSpecificConfig (ISO/IEC 14496-3) ----

/// Index of `sampleRate` in the sampling frequency table (96000 → 0 ... 7350 → 12); 15 when the
/// rate is not in the table.
uint8_t SamplingFrequencyIndex(uint32_t sampleRate);
/// Rate of a sampling frequency index; 0 for 13..15.
uint32_t SamplingFrequencyFromIndex(uint8_t index);

/// The AudioSpecificConfig of AAC LC (object type 2): 2 bytes above 24 kHz, e.g. 44100 Hz
/// stereo → 12 10; at 24 kHz and below the sync extension 0x2B7 follows with sbrPresentFlag 0,
/// so that decoders do not assume implicit SBR: 22050 Hz mono → 13 88 56 E5 00.
std::vector<uint8_t> AacConfigLc(uint32_t sampleRate, uint8_t channels);
/// The 5-byte AudioSpecificConfig of AAC LC at `coreSampleRate` with the backward-compatible
/// SBR signalling (sync extension 0x2B7, SBR at twice the core rate): 22050 Hz core stereo →
/// 13 90 56 E5 A0.
std::vector<uint8_t> AacConfigHeSbr(uint32_t coreSampleRate, uint8_t channels);

/// The fields of an AudioSpecificConfig that framing needs.
struct AudioConfig {
  uint8_t objectType = 0;      // audio object type of the core (2 for LC, also under SBR)
  uint8_t samplingIndex = 15;  // of the core
  uint32_t sampleRate = 0;     // of the core; explicit rate when the index is 15
  uint8_t channelConfiguration = 0;
  bool sbr = false;                  // SBR signalled (object type 5 or the 0x2B7 extension)
  uint32_t extensionSampleRate = 0;  // SBR output rate when sbr
};
/// Parses the leading fields of an AudioSpecificConfig. Invalid when the bytes end too early.
Result<AudioConfig> ParseAudioConfig(std::span<const uint8_t> config);

// ---- ADTS (ISO/IEC 13818-7) ----

/// Which ID bit the ADTS header carries.
enum class AdtsVersion : uint8_t {
  FromTrack = 0,  // MPEG-2 for object types 0x66..0x68, MPEG-4 otherwise
  Mpeg2 = 2,      // ID = 1
  Mpeg4 = 4,      // ID = 0
};

/// One ADTS frame: a 7-byte header (no CRC) followed by the sample's bytes. Profile, sampling
/// frequency index and channel configuration come from the track's AudioSpecificConfig (for an
/// SBR track: its core); a track without one (object types 0x66..0x68) takes them from the
/// object type, the media time scale and the sample entry. Invalid when the track is not AAC or
/// the frame would exceed the 13-bit frame length.
Result<std::vector<uint8_t>> MakeAdtsFrameFromSample(const Reader& reader, uint32_t trackId,
                                                     uint32_t sampleId, AdtsVersion version);

/// True for the object type indications of AAC: 0x40 (MPEG-4 audio), 0x66, 0x67, 0x68.
bool IsAacObjectType(uint8_t objectTypeIndication);

/// Writes a track as a raw stream file: AAC tracks as ADTS frames (MPEG-2 ID), MPEG-4 video
/// (object type 0x20) as its ES configuration followed by the samples, anything else as the
/// bare samples. Creates or truncates `outPath`; a create failure carries the system's code
/// (Error::systemError). An AAC sample that cannot be framed is skipped;
/// the first sample that cannot be read, or a write that fails or is short, stops the copy and
/// is returned as the failure. What was written stays; the file is closed in every case.
Result<void> ExtractTrackToFile(const Reader& reader, uint32_t trackId, const std::string& outPath);

// ---- RTP hint tracks ----

/// Adds an RTP hint track for the AAC track `mediaTrackId` (added through this Writer or already
/// in the modified file): RFC 3640 `mpeg4-generic`, mode AAC-hbr (13-bit AU sizes, 3-bit
/// indexes), several access units per packet up to `maxPayloadSize` bytes of RTP payload, AU
/// interleaving when `interleave`, access units larger than a packet fragmented. Writes the hint samples
/// (packets referencing the media by sample constructors), the `hint` track reference, the track and movie
/// SDP (`hnti`) and the `hinf` statistics. Returns the hint track id. Call it after the last media sample and
/// before Close(); ES configuration must be set first (the SDP carries it).
Result<uint32_t> AddIsmaAacHintTrack(Writer& writer, uint32_t mediaTrackId, bool interleave,
                                     uint32_t maxPayloadSize);

/// Adds an RTP hint track for an MPEG-1/2 audio track (object type 0x6B or 0x69) of the Writer
/// (added here or already in the modified file): RFC 2250 payload type 14 on a 90 kHz clock,
/// whole frames per packet up to `maxPayloadSize`, larger frames fragmented. Returns its id.
Result<uint32_t> AddMpegAudioHintTrack(Writer& writer, uint32_t mediaTrackId, uint32_t maxPayloadSize);
/// Adds an RTP hint track for an MPEG-4 visual track (object type 0x20): RFC 3016 MP4V-ES on a
/// 90 kHz clock, one frame per packet or its fragments, the marker on each frame's last packet,
/// the configuration in the SDP. Returns its id.
Result<uint32_t> AddMpeg4VideoHintTrack(Writer& writer, uint32_t mediaTrackId, uint32_t maxPayloadSize);
/// True for the object type indications of MPEG-1 (0x6B) and MPEG-2 (0x69) audio.
bool IsMpegAudioObjectType(uint8_t objectTypeIndication);

// ---- whole-file operations on a closed file ----

/// Makes the file at `path` ISMA 1.0 compliant: an initial object descriptor carrying the
/// object descriptor and scene description streams inline, profile levels set, and with
/// `addIsmaSdp` the movie SDP lines "a=isma-compliance" and "a=mpeg4-iod". The file is changed
/// crash-safely (new `moov` appended before the old one is freed). Invalid when the file holds
/// more than one audio or video track, or a track ISMA does not allow.
Result<void> MakeIsmaCompliant(const std::string& path, bool addIsmaSdp);

/// Rewrites the file at `path` with `moov` first and the samples of all tracks interleaved by
/// time in chunks of about half a second, through a temporary file in the same folder that is
/// renamed over the original only when complete. The boxes of `moov` other than the chunk
/// tables are kept byte for byte.
Result<void> Optimize(const std::string& path);

// ---- inspection ----

/// Prints the box tree: one line per box with its offset, size, type and key fields (sample
/// tables summarised by their counts), indented by depth. The output is stable across runs;
/// damaged boxes are printed as such and the walk goes on where it can.
Result<void> DumpBoxes(const std::string& path, std::ostream& out);
void DumpBoxes(std::span<const uint8_t> bytes, std::ostream& out);

}  // namespace mp4
