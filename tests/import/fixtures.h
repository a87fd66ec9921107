// Fixtures of the import tests, made at test time by the oracles (ffmpeg, AtomicParsley) into
// one temporary folder per test binary, and the ways the tests reach the reader: through
// build/aac.so as a host does, and the reference decoding by the faad program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "contract/interfaces.h"
#include "host/session/ref.h"

namespace import_test {

using host::Ref;

/// The path of a named fixture, made on first use. Names:
///   lc44.m4a       AAC LC, 44100 Hz stereo (two tones), 441000 frames presented by its edit
///                  list from media time 1024 (the priming), track 442024 units long, moov first,
///                  average bit rate 128000 in its decoder configuration, no noise substitution
///   mono48.m4a     48000 Hz mono, 1 s          surround51.m4a  5.1 at 48000 Hz, 1 s
///   surround71.m4a 7.1 at 48000 Hz, 1 s (channel configuration 7)
///   lc8.m4a        8000 Hz mono, 1 s           lc22.m4a        22050 Hz stereo, 2 s
///   lc8_implicit.m4a, lc22_implicit.m4a  lc8, lc22 without the sync extension: the decoder
///                  doubles the rate
///   mono48_scale90000.m4a, mono48_scale1000.m4a  by the writer: mono48's units with a time
///                  scale of 90000 or 1000
///   unfragmented.m4a  44100 Hz stereo, 1.5 s; fragmented.m4a, fragmented_dash.m4a the same
///                  in movie fragments (ffmpeg's frag_keyframe+empty_moov, and +dash)
///   cut_0.5.m4a, cut_3.01.m4a, cut_7.777.m4a  lc44 stream-copied from that second on
///   offset_0.5.m4a  lc44 behind a leading empty edit of 0.5 s (ffmpeg's -itsoffset)
///   stts_delta_2p31.m4a, stsz_count_plus1.m4a  lc44 with a time-to-sample delta of 2^31 in
///                  its first stts entry, or one sample more in its stsz count
///   stts_delta_2p31.m4a, stsz_count_plus1.m4a  lc44 with a time-to-sample delta of 2^31 in
///                  its first stts entry, or one sample more in its stsz count
///   entry_enca.m4a, entry_drms.m4a, entry_alac.m4a, entry_ac-3.m4a  lc44 with its sample
///                  entry renamed (the esds inside kept)
///   video_first.mp4  MPEG-4 video track, then the AAC track     video_only.mp4
///   tagged.m4a     title (with UTF-8 bytes), artist, album, date, free-text genre
///   tags_utf8.m4a  title, artist and album in Latin, Japanese and Cyrillic letters (UTF-8)
///   tags_raw.m4a   title and artist of raw 1252 and 1251 bytes (no UTF-8), album "Plain"
///   title_only.m4a   numeric_genre.m4a (gnre "Rock" by AtomicParsley)   text.txt
///   sbr_signalled22.m4a  lc22 with its configuration turned to explicit SBR at 44100 Hz
///   he_sbr44.m4a     by mp4/'s writer: lc22's units as HE (explicit SBR, 44100 Hz, 2048 frames)
///   delay_tag.m4a   by the writer: lc44's units without an edit list, with an encoder-delay
///                  tag of 1024 priming and 441000 frames
///   he_delay_tag.m4a  he_sbr44 with an encoder-delay tag at the core rate (1024 priming,
///                  44100 frames)
///   timescale_half.m4a, timescale_double.m4a  by the writer: lc44's units with a time scale of
///                  22050 or 88200 (durations scaled to match)
///   ssr_config.m4a   a configuration of object type 3, which FAAD2 does not decode
///   rate_index13.m4a, channel_config0.m4a  configurations giving a rate or channel count of 0
///   two_sound_tracks.mp4  an MP3 track (no decoder configuration), then an AAC track
///   two_sound_tracks_ids_swapped.mp4  the same with track ids 2 (MP3) and 1 (AAC)
std::string Fixture(const std::string& name);
/// A path in the fixtures' folder for a file a test makes itself.
std::string ScratchPath(const std::string& name);

std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

/// What the faad program decodes from the file's first sound track: raw 16-bit PCM, from the
/// output of access unit 2 on (the decoder gives nothing for the first unit); 5.1 in the
/// order of WAV files (L R C LFE Ls Rs), where the decoder gives C L R Ls Rs LFE.
std::vector<uint8_t> FaadPcm(const std::string& path);

/// What ffmpeg decodes from the file's first sound track: raw 16-bit PCM as its edit list
/// presents it (a leading empty edit left out), the last unit whole.
std::vector<uint8_t> FfmpegPcm(const std::string& path);

/// The import descriptor's reader factory, as a host finds it: the enumerator's component 0.
/// The query's reference is given back at once (the descriptor is static).
quarn::IReaderFactory* Factory();
/// The import descriptor's IPluginComponent (one reference held for the whole test binary).
quarn::IPluginComponent* Importer();
int32_t ReadyToFinish();

struct Created {
  bool ok = false;
  Ref<quarn::IUnknown> reader;
  Ref<quarn::IStatus> status;
};
/// CreateReader through the factory, with a status out pointer.
Created Create(const std::string& path);

/// What a sequence of reads delivered until the first false result.
struct ReadOutcome {
  std::vector<uint8_t> pcm;
  int reads = 0;
  uint32_t endState = 0;
  uint32_t endError = 0;  // error code of the status object at the end; 0 without one
};
/// Reads with `chunk`-byte calls until a read returns false (at most `maxReads` reads).
ReadOutcome ReadToEnd(quarn::IPcmSource* pcm, int32_t chunk = 65536, int maxReads = 1 << 20);

}  // namespace import_test
