// WAV written front to back into a stream: what decode writes to standard output and to the
// pipes and devices that have no file to stage.
#include <cerrno>
#include <vector>

#include "host/cli/pcm_file.h"
#include "host/session/status_text.h"
#include "host/cli/wav_header.h"

namespace host {
namespace {

// The stream stays the caller's: Close flushes it but does not close it. Begin has to succeed
// before the first Write, because it puts the header out and sets headerBytes_, which Close needs
// for its size limit.
class WavStreamOutput final : public PcmOutput {
 public:
  WavStreamOutput(std::FILE* stream, uint32_t sampleRate, uint32_t channels, uint32_t channelMask)
      : stream_(stream), sampleRate_(sampleRate), channels_(channels), mask_(channelMask) {}

  bool Begin(std::string* error) {
    const std::vector<uint8_t> h = WavHeader(sampleRate_, channels_, mask_, kUnknownWavBytes);
    headerBytes_ = h.size();
    return Put(h.data(), h.size(), error);
  }

  bool Write(const int16_t* pcm, size_t frames, std::string* error) override {
    const size_t values = frames * channels_;
    bytes_.resize(values * 2);
    // Samples go out low byte first whatever the machine's own order: -2 is 0xFFFE and becomes FE
    // FF.
    for (size_t i = 0; i < values; ++i) {
      const auto v = static_cast<uint16_t>(pcm[i]);
      bytes_[2 * i] = static_cast<uint8_t>(v);
      bytes_[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    // No size limit applies here, unlike in WavOutput: the samples may run past what a WAV header
    // can state, and Close then leaves the header from Begin as it is.
    dataBytes_ += bytes_.size();
    return Put(bytes_.data(), bytes_.size(), error);
  }

  bool Close(std::string* error) override {
    if (std::fflush(stream_) != 0) return Fail(error, ErrnoText(errno));
    // A file behind the stream gets its true sizes; a pipe keeps those of the longest file.
    if (dataBytes_ <= MaxWavDataBytes(headerBytes_) && std::fseek(stream_, 0, SEEK_SET) == 0) {
      // This goes over the header from Begin, so it must have the same length, or it would run
      // into the first samples.
      const std::vector<uint8_t> h = WavHeader(sampleRate_, channels_, mask_, dataBytes_);
      if (!Put(h.data(), h.size(), error)) return false;
      if (std::fflush(stream_) != 0) return Fail(error, ErrnoText(errno));
    }
    // A stream that cannot be rewound is no failure of Close.
    std::clearerr(stream_);
    return true;
  }

 private:
  bool Put(const uint8_t* data, size_t size, std::string* error) {
    // fwrite can fall short without setting errno, so an old value is cleared first and zero
    // selects the fallback text.
    errno = 0;
    if (std::fwrite(data, 1, size, stream_) == size) return true;
    return Fail(error, errno ? ErrnoText(errno) : "the stream was closed");
  }
  static bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
  }

  std::FILE* stream_;
  uint32_t sampleRate_, channels_, mask_;
  size_t headerBytes_ = 0;
  uint64_t dataBytes_ = 0;
  std::vector<uint8_t> bytes_;
};

}  // namespace

std::unique_ptr<PcmOutput> PcmOutput::CreateStream(std::FILE* stream, uint32_t sampleRate, uint32_t channels,
                                                   uint32_t channelMask, std::string* error) {
  if (!CanWriteWav(sampleRate, channels)) {
    if (error) *error = "no WAV file holds this format";
    return nullptr;
  }
  auto out = std::make_unique<WavStreamOutput>(stream, sampleRate, channels, channelMask);
  if (!out->Begin(error)) return nullptr;
  return out;
}

}  // namespace host
