// AudioSpecificConfig (ISO/IEC 14496-3 1.6.2.1): builders and the reading of its leading fields.
#include <array>

#include "mp4/mp4.h"
#include "mp4/sampling_frequencies.h"

namespace mp4 {
namespace {

constexpr uint8_t kObjectTypeSbr = 5;
constexpr uint8_t kObjectTypePs = 29;
constexpr uint16_t kSyncExtensionType = 0x2B7;
// Decoders assume implicit SBR for LC at or below this rate and double it unless the
// configuration says there is none.
constexpr uint32_t kImplicitSbrMaxRate = 24000;

class BitWriter {
 public:
  void Put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      if (used_ % 8 == 0) out_.push_back(0);
      if ((value >> i) & 1) out_.back() |= static_cast<uint8_t>(0x80 >> (used_ % 8));
      ++used_;
    }
  }
  std::vector<uint8_t> Take() { return std::move(out_); }

 private:
  std::vector<uint8_t> out_;
  size_t used_ = 0;
};

class BitReader {
 public:
  explicit BitReader(std::span<const uint8_t> b) : b_(b) {}
  size_t left() const { return b_.size() * 8 - pos_; }
  bool Get(int bits, uint32_t& v) {
    if (static_cast<size_t>(bits) > left()) return false;
    v = 0;
    for (int i = 0; i < bits; ++i, ++pos_) v = (v << 1) | ((b_[pos_ / 8] >> (7 - pos_ % 8)) & 1);
    return true;
  }

 private:
  std::span<const uint8_t> b_;
  size_t pos_ = 0;
};

bool GetObjectType(BitReader& r, uint8_t& type) {
  uint32_t v;
  if (!r.Get(5, v)) return false;
  if (v == 31) {
    uint32_t ext;
    if (!r.Get(6, ext)) return false;
    v = 32 + ext;
  }
  type = static_cast<uint8_t>(v);
  return true;
}

bool GetFrequency(BitReader& r, uint8_t& index, uint32_t& rate) {
  uint32_t v;
  if (!r.Get(4, v)) return false;
  index = static_cast<uint8_t>(v);
  if (index == 15) return r.Get(24, rate);
  rate = SamplingFrequencyFromIndex(index);
  return true;
}

// Skips the GASpecificConfig of the plain AAC object types so that a trailing sync extension can
// be found; false for layouts it does not follow (a program config element, other types).
bool SkipGaSpecificConfig(BitReader& r, uint8_t objectType, uint8_t channelConfiguration) {
  if (objectType < 1 || objectType > 4 || channelConfiguration == 0) return false;
  uint32_t frameLength, dependsOnCore, delay, extension;
  if (!r.Get(1, frameLength) || !r.Get(1, dependsOnCore)) return false;
  if (dependsOnCore && !r.Get(14, delay)) return false;
  return r.Get(1, extension) && extension == 0;
}

}  // namespace

uint8_t SamplingFrequencyIndex(uint32_t sampleRate) {
  for (size_t i = 0; i < kSamplingFrequencies.size(); ++i)
    if (kSamplingFrequencies[i] == sampleRate) return static_cast<uint8_t>(i);
  return 15;
}

uint32_t SamplingFrequencyFromIndex(uint8_t index) {
  return index < kSamplingFrequencies.size() ? kSamplingFrequencies[index] : 0;
}

namespace {

// A rate outside the table is written as index 15 followed by the rate itself; index 15 alone
// would make a decoder take the next 24 bits for the rate.
void PutFrequency(BitWriter& w, uint32_t rate) {
  const uint8_t index = SamplingFrequencyIndex(rate);
  w.Put(index, 4);
  if (index == 15) w.Put(rate & 0xFFFFFF, 24);
}

}  // namespace

std::vector<uint8_t> AacConfigLc(uint32_t sampleRate, uint8_t channels) {
  BitWriter w;
  w.Put(2, 5);  // AAC LC
  PutFrequency(w, sampleRate);
  w.Put(channels, 4);
  w.Put(0, 3);  // 1024-sample frames, no core coder, no extension
  if (sampleRate <= kImplicitSbrMaxRate) {
    w.Put(kSyncExtensionType, 11);
    w.Put(kObjectTypeSbr, 5);
    w.Put(0, 1);  // sbrPresentFlag: the rate is the output rate
  }
  return w.Take();
}

std::vector<uint8_t> AacConfigHeSbr(uint32_t coreSampleRate, uint8_t channels) {
  BitWriter w;
  w.Put(2, 5);
  PutFrequency(w, coreSampleRate);
  w.Put(channels, 4);
  w.Put(0, 3);
  // Backward-compatible signalling: decoders that know SBR find it here, others play the core.
  w.Put(kSyncExtensionType, 11);
  w.Put(kObjectTypeSbr, 5);
  w.Put(1, 1);  // sbrPresentFlag
  PutFrequency(w, coreSampleRate * 2);
  w.Put(0, 3);
  return w.Take();
}

Result<AudioConfig> ParseAudioConfig(std::span<const uint8_t> config) {
  BitReader r(config);
  AudioConfig c;
  uint32_t channels;
  if (!GetObjectType(r, c.objectType) || !GetFrequency(r, c.samplingIndex, c.sampleRate) ||
      !r.Get(4, channels))
    return Error::Invalid("AudioSpecificConfig too short");
  c.channelConfiguration = static_cast<uint8_t>(channels);
  if (c.objectType == kObjectTypeSbr || c.objectType == kObjectTypePs) {
    c.sbr = true;
    uint8_t extIndex;
    if (!GetFrequency(r, extIndex, c.extensionSampleRate) || !GetObjectType(r, c.objectType))
      return Error::Invalid("AudioSpecificConfig SBR fields too short");
    return c;
  }
  if (SkipGaSpecificConfig(r, c.objectType, c.channelConfiguration) && r.left() >= 16) {
    uint32_t sync, extType, present;
    if (r.Get(11, sync) && sync == kSyncExtensionType && r.Get(5, extType) && extType == kObjectTypeSbr &&
        r.Get(1, present) && present) {
      uint8_t extIndex;
      if (GetFrequency(r, extIndex, c.extensionSampleRate)) c.sbr = true;
    }
  }
  return c;
}

bool IsAacObjectType(uint8_t oti) { return oti == 0x40 || (oti >= 0x66 && oti <= 0x68); }

}  // namespace mp4
