// The PCM files quarn-host reads to encode and writes when it decodes. One implementation per
// build (libsndfile here), so the commands never see the library that does the work.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace host {

/// The tags a PCM file can carry, as the encode command copies them.
enum class PcmTag { Title, Artist, Album, Year, Genre };

/// A PCM file opened for reading, delivering float frames.
class PcmInput {
 public:
  virtual ~PcmInput() = default;
  /// Opens `path` ("-": standard input); null with the reason in `error` when it cannot be
  /// read as audio.
  static std::unique_ptr<PcmInput> Open(const std::string& path, std::string* error);

  virtual uint32_t SampleRate() const = 0;
  virtual uint32_t Channels() const = 0;
  /// Sample frames, as the file's header says; 0 when the length is not known.
  virtual uint64_t Frames() const = 0;
  /// Whether the length is known before the end: not for a stream such as standard input.
  virtual bool LengthKnown() const = 0;
  /// The tag text, or empty.
  virtual std::string Tag(PcmTag tag) const = 0;
  /// Reads up to `frames` interleaved frames; 0 at the end.
  virtual size_t ReadFloat(float* out, size_t frames) = 0;
};

/// A 16-bit PCM file being written: WAV, FLAC or AIFF by the name's extension.
class PcmOutput {
 public:
  virtual ~PcmOutput() = default;
  /// Whether `name` ends in an extension Create can write.
  static bool CanWrite(const std::string& name);
  /// Creates `path` in the container of `name`'s extension (the path may be a temporary name).
  /// A channel mask (speaker positions, channel_layout.h; 0 for none) is stored where the
  /// container has a place for it: WAV files of more than two channels are then extensible.
  static std::unique_ptr<PcmOutput> Create(const std::string& path, const std::string& name,
                                           uint32_t sampleRate, uint32_t channels, uint32_t channelMask,
                                           std::string* error);

  /// A WAV stream written in order to `stream` (standard output, a pipe, a device): the size
  /// fields are patched at Close where the stream can be rewound, else they stay those of the
  /// longest file, as streamed WAV has them. The stream stays open.
  static std::unique_ptr<PcmOutput> CreateStream(std::FILE* stream, uint32_t sampleRate, uint32_t channels,
                                                 uint32_t channelMask, std::string* error);

  /// Writes `frames` interleaved frames; false with the reason in `error`.
  virtual bool Write(const int16_t* pcm, size_t frames, std::string* error) = 0;
  /// Finishes the file; false with the reason in `error`.
  virtual bool Close(std::string* error) = 0;
};

/// What the PCM library can read, for the usage text ("anything libsndfile reads").
const char* PcmInputKinds();

}  // namespace host
