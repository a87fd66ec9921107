/*
 * Converts blocks of interleaved float PCM to 16-bit samples: mixes down to mono if asked, then
 * resamples if the rates differ, then clamps and rounds, appending to the caller's vector. The
 * resampler keeps state between blocks, so Ok comes before the first Convert and Finish once after
 * the last.
 */
#include "host/cli/pcm_converter.h"

#include <algorithm>
#include <cmath>

namespace host {

PcmConverter::PcmConverter(uint32_t inRate, uint32_t inChannels, uint32_t outRate, uint32_t outChannels)
    : inChannels_(inChannels), outChannels_(outChannels) {
  if (inRate != outRate) {
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    // Made for the output channel count, because Convert mixes down before it resamples.
    soxr_ = soxr_create(inRate, outRate, outChannels, &soxrError_, &io, &quality, nullptr);
  }
}

PcmConverter::~PcmConverter() {
  if (soxr_) soxr_delete(soxr_);
}

bool PcmConverter::Ok(std::string* error) const {
  if (soxrError_) {
    if (error) *error = std::string("resampler: ") + soxrError_;
    return false;
  }
  if (outChannels_ != 1 && outChannels_ != inChannels_) {
    if (error) *error = "the encoder asks for a channel count the source cannot give";
    return false;
  }
  return true;
}

void PcmConverter::Emit(const float* in, size_t frames, std::vector<int16_t>& out) {
  const size_t samples = frames * outChannels_;
  out.reserve(out.size() + samples);
  for (size_t i = 0; i < samples; ++i) {
    // Clamping first keeps the product within int16_t: 1.5 gives 32767 and -1.0 gives -32767.
    const float v = std::clamp(in[i], -1.0f, 1.0f) * 32767.0f;
    out.push_back(static_cast<int16_t>(std::lrint(v)));
  }
}

void PcmConverter::Convert(const float* in, size_t frames, std::vector<int16_t>& out) {
  const float* source = in;
  if (outChannels_ == 1 && inChannels_ > 1) {
    mixed_.resize(frames);
    for (size_t f = 0; f < frames; ++f) {
      float sum = 0;
      for (uint32_t c = 0; c < inChannels_; ++c) sum += in[f * inChannels_ + c];
      mixed_[f] = sum / static_cast<float>(inChannels_);
    }
    source = mixed_.data();
  }
  if (!soxr_) return Emit(source, frames, out);
  // Counted in floats: 100 stereo frames give (200 + 1024) * 2 * 4 = 9792, room for 4896 frames a
  // pass.
  resampled_.resize((frames * 2 + 1024) * outChannels_ * 4);
  size_t consumed = 0;
  // Zero frames means a flush: null input tells soxr the stream has ended, and passes repeat until
  // one yields nothing.
  while (consumed < frames || frames == 0) {
    size_t used = 0, made = 0;
    soxr_process(soxr_, frames ? source + consumed * outChannels_ : nullptr, frames - consumed, &used,
                 resampled_.data(), resampled_.size() / outChannels_, &made);
    Emit(resampled_.data(), made, out);
    consumed += used;
    if (frames == 0) {
      if (made == 0) break;
    } else if (used == 0 && made == 0) {
      break;
    }
  }
}

void PcmConverter::Finish(std::vector<int16_t>& out) {
  // Without a resampler nothing is held back between calls.
  if (soxr_) Convert(nullptr, 0, out);
}

}  // namespace host
