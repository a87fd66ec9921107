// ADTS framing of MP4 AAC samples (ISO/IEC 13818-7 6.2) and raw track extraction.
#include "mp4/mp4.h"
#include "mp4/output_file.h"

namespace mp4 {
namespace {

// Size of the header without the optional CRC; frame[1] in MakeAdtsFrameFromSample sets the bit
// that says no CRC follows, so the two must change together.
constexpr uint32_t kAdtsHeaderSize = 7;
// The 13-bit length field counts the header as well as the payload, so the largest sample that
// fits is 8191 - 7 = 8184 bytes.
constexpr uint32_t kMaxAdtsFrame = (1u << 13) - 1;
constexpr uint8_t kMpeg4Visual = 0x20;

bool IsMpeg2Aac(uint8_t oti) { return oti >= 0x66 && oti <= 0x68; }

struct AdtsFields {
  uint8_t profile = 0;  // object type - 1
  uint8_t samplingIndex = 0;
  uint8_t channels = 0;
};

// Gathers the header fields that stay the same for the whole track. The decoder configuration wins
// over the sample entry, and with explicit SBR signalling the index read from it is the core's, so
// the header describes the AAC core and not the doubled rate.
Result<AdtsFields> FieldsOf(const TrackInfo& t) {
  if (t.type != FourCC("soun") || !IsAacObjectType(t.objectType))
    return Error::Invalid("track " + std::to_string(t.id) + " is not AAC");
  AdtsFields f;
  if (t.decoderConfig) {
    MP4_TRY_ASSIGN(AudioConfig c, ParseAudioConfig(*t.decoderConfig));
    // The profile field has two bits, so object types 1 to 4 become 0 to 3 and nothing higher can
    // be written.
    if (c.objectType < 1 || c.objectType > 4)
      return Error::Invalid("ADTS carries only AAC Main, LC, SSR and LTP");
    f.profile = static_cast<uint8_t>(c.objectType - 1);
    // Index 15 means the rate is spelled out in the configuration. A spelled-out 44100 still maps
    // to table index 4; a rate outside the table stays 15 and is refused below.
    f.samplingIndex = c.samplingIndex != 15 ? c.samplingIndex : SamplingFrequencyIndex(c.sampleRate);
    f.channels = c.channelConfiguration;
  } else if (IsMpeg2Aac(t.objectType)) {
    // MPEG-2 AAC tracks may come without configuration: the object type is the profile.
    f.profile = static_cast<uint8_t>(t.objectType - 0x66);
    f.samplingIndex = SamplingFrequencyIndex(t.timeScale);
    f.channels = static_cast<uint8_t>(t.channels);
  } else {
    return Error::Invalid("AAC track without configuration");
  }
  if (f.samplingIndex > 12) return Error::Invalid("sampling frequency has no ADTS index");
  if (f.channels > 7) return Error::Invalid("channel configuration does not fit ADTS");
  return f;
}

}  // namespace

Result<std::vector<uint8_t>> MakeAdtsFrameFromSample(const Reader& reader, uint32_t trackId,
                                                     uint32_t sampleId, AdtsVersion version) {
  const TrackInfo* t = reader.TrackById(trackId);
  if (!t) return Error::Invalid("no track " + std::to_string(trackId));
  MP4_TRY_ASSIGN(AdtsFields f, FieldsOf(*t));
  MP4_TRY_ASSIGN(Sample s, reader.ReadSample(trackId, sampleId));
  // Added in 64 bits and checked before any shifting, since a longer value would spill out of the
  // 13 bits and corrupt the neighbouring fields.
  const uint64_t length = static_cast<uint64_t>(s.bytes.size()) + kAdtsHeaderSize;
  if (length > kMaxAdtsFrame) return Error::Invalid("sample too large for an ADTS frame");
  const bool mpeg2 =
      version == AdtsVersion::Mpeg2 || (version == AdtsVersion::FromTrack && IsMpeg2Aac(t->objectType));
  std::vector<uint8_t> frame(kAdtsHeaderSize);
  frame[0] = 0xFF;                                                    // syncword
  frame[1] = static_cast<uint8_t>(0xF0 | (mpeg2 ? 0x08 : 0) | 0x01);  // ID, layer 0, no CRC
  // Two bits of profile, four of sampling index, one private bit left 0, then the top bit of the
  // channel count. LC at 44100 Hz in stereo (1, 4, 2) gives 0x50.
  frame[2] = static_cast<uint8_t>(f.profile << 6 | f.samplingIndex << 2 | (f.channels >> 2));
  // The length is spread over three bytes as 2, 8 and 3 bits. A length of 300 puts 0 here, 37 in
  // frame[4] and 4 in the top of frame[5], which becomes 0x9F.
  frame[3] = static_cast<uint8_t>((f.channels & 3) << 6 | static_cast<uint32_t>(length >> 11));
  frame[4] = static_cast<uint8_t>(length >> 3);
  frame[5] = static_cast<uint8_t>((length & 7) << 5 | 0x1F);  // buffer fullness 0x7FF: variable rate
  frame[6] = 0xFC;                                            // one raw data block
  frame.insert(frame.end(), s.bytes.begin(), s.bytes.end());
  return frame;
}

Result<void> ExtractTrackToFile(const Reader& reader, uint32_t trackId, const std::string& outPath) {
  MP4_TRY_ASSIGN(OutputFile out, OutputFile::Create(outPath));
  const TrackInfo* t = reader.TrackById(trackId);
  if (!t) {
    MP4_TRY(out.Close());
    return Error::Invalid("no track " + std::to_string(trackId));
  }
  const bool video = t->type == FourCC("vide") && t->objectType == kMpeg4Visual;
  const bool aac = t->type == FourCC("soun") && IsAacObjectType(t->objectType);
  Result<void> result;
  // Sample ids count from 1, so the last one equals sampleCount.
  for (uint32_t id = 1; id <= t->sampleCount && result.ok(); ++id) {
    std::vector<uint8_t> bytes;
    if (aac) {
      auto frame = MakeAdtsFrameFromSample(reader, trackId, id, AdtsVersion::Mpeg2);
      if (!frame.ok()) continue;  // a sample that cannot be framed adds nothing
      bytes = std::move(*frame);
    } else {
      auto sample = reader.ReadSample(trackId, id);
      if (!sample.ok()) {
        result = sample.take_error();
        break;
      }
      // The configuration of MPEG-4 video holds the stream headers, which a raw stream has to
      // carry itself, so it goes in once ahead of the first sample.
      if (video && id == 1 && t->decoderConfig) result = out.Append(*t->decoderConfig);
      bytes = std::move(sample->bytes);
    }
    if (result.ok()) result = out.Append(bytes);
  }
  // On the disk before anyone moves it into place.
  if (result.ok()) result = out.Sync();
  // Closed on failure too; an earlier write or sync error is the one reported, and a close error
  // counts only when all before it went well.
  Result<void> closed = out.Close();
  if (!result.ok()) return result;
  return closed;
}

}  // namespace mp4
