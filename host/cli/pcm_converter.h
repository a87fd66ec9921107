// Turns a source's PCM into the format an encoder asks for: resampled (libsoxr), mixed down
// to mono when asked, 16-bit interleaved.
#pragma once

#include <soxr.h>

#include <cstdint>
#include <string>
#include <vector>

namespace host {

class PcmConverter {
 public:
  PcmConverter(uint32_t inRate, uint32_t inChannels, uint32_t outRate, uint32_t outChannels);
  ~PcmConverter();
  PcmConverter(const PcmConverter&) = delete;
  PcmConverter& operator=(const PcmConverter&) = delete;

  /// False with a message when the conversion cannot be set up.
  bool Ok(std::string* error) const;
  /// Converts `frames` float frames of the input; appends 16-bit output to `out`.
  void Convert(const float* in, size_t frames, std::vector<int16_t>& out);
  /// Flushes what the resampler still holds.
  void Finish(std::vector<int16_t>& out);

 private:
  void Emit(const float* in, size_t frames, std::vector<int16_t>& out);
  uint32_t inChannels_, outChannels_;
  soxr_t soxr_ = nullptr;
  soxr_error_t soxrError_ = nullptr;
  std::vector<float> mixed_, resampled_;
};

}  // namespace host
