// PCM files as RIFF WAVE, read and written here: the build's choice where no PCM file library
// is at hand (the Windows build). Reads integer PCM of 8 to 32 bits and 32-bit float, plain or
// extensible, with the title, artist, album, year and genre of a LIST INFO chunk; writes
// 16-bit PCM.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "host/cli/pcm_file.h"
#include "host/session/status_text.h"
#include "host/cli/terminal.h"
#include "host/cli/wav_header.h"
#include "platform/files.h"

namespace host {
namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

struct WavLayout {
  uint16_t format = 0;  // kFormatPcm or kFormatFloat
  uint16_t channels = 0;
  uint32_t sampleRate = 0;
  uint16_t blockAlign = 0;
  uint16_t bits = 0;
  uint64_t dataOffset = 0;
  uint64_t dataBytes = 0;
  std::string tags[5];
};

// Where the bytes come from: a file, read anywhere, or standard input, read front to back
// (the chunks are walked in order, so no read goes back before what was read already).
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual bool ReadAt(uint64_t offset, void* data, size_t size, size_t* done) = 0;
};

class FileSource final : public ByteSource {
 public:
  explicit FileSource(platform::File file) : file_(std::move(file)) {}
  bool ReadAt(uint64_t offset, void* data, size_t size, size_t* done) override {
    return file_.ReadAt(offset, data, size, done);
  }

 private:
  platform::File file_;
};

class StreamSource final : public ByteSource {
 public:
  explicit StreamSource(std::FILE* stream) : stream_(stream) {}
  bool ReadAt(uint64_t offset, void* data, size_t size, size_t* done) override {
    *done = 0;
    if (offset < position_) return false;
    char skipped[4096];
    while (position_ < offset) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof skipped, offset - position_));
      const size_t got = std::fread(skipped, 1, want, stream_);
      position_ += got;
      if (got < want) return !std::ferror(stream_);
    }
    *done = std::fread(data, 1, size, stream_);
    position_ += *done;
    return !std::ferror(stream_);
  }

 private:
  std::FILE* stream_;
  uint64_t position_ = 0;
};

// Reads exactly `size` bytes at `offset`; false at a short read or an error.
bool ReadExactly(ByteSource& source, uint64_t offset, void* data, size_t size) {
  size_t done = 0;
  return source.ReadAt(offset, data, size, &done) && done == size;
}

// The INFO texts of a LIST chunk (bounded by the chunk), in PcmTag order.
void ReadInfo(const std::vector<uint8_t>& list, std::string* tags) {
  static constexpr const char* kIds[] = {"INAM", "IART", "IPRD", "ICRD", "IGNR"};
  if (list.size() < 4 || std::memcmp(list.data(), "INFO", 4) != 0) return;
  for (size_t at = 4; list.size() - at >= 8;) {
    const uint32_t size = Le32(&list[at + 4]);
    if (size > list.size() - at - 8) break;
    const char* text = reinterpret_cast<const char*>(&list[at + 8]);
    for (int i = 0; i < 5; ++i)
      if (std::memcmp(&list[at], kIds[i], 4) == 0) tags[i].assign(text, strnlen(text, size));
    at += 8 + size + (size & 1);
  }
}

// Walks the chunks of a RIFF WAVE file; an error text for anything this reader cannot take.
std::string ReadLayout(ByteSource& file, uint64_t fileSize, WavLayout* out) {
  uint8_t riff[12];
  if (!ReadExactly(file, 0, riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 ||
      std::memcmp(riff + 8, "WAVE", 4) != 0)
    return "not a WAV file";
  bool haveFormat = false;
  for (uint64_t at = 12; fileSize - at >= 8;) {
    uint8_t head[8];
    if (!ReadExactly(file, at, head, sizeof head)) return LastErrorText();
    const uint64_t size = Le32(head + 4);
    const uint64_t body = at + 8;
    if (std::memcmp(head, "fmt ", 4) == 0) {
      uint8_t fmt[40] = {};
      if (size < 16 || size > fileSize - body ||
          !ReadExactly(file, body, fmt, static_cast<size_t>(std::min<uint64_t>(size, 40))))
        return "a WAV file with a damaged format chunk";
      out->format = Le16(fmt);
      out->channels = Le16(fmt + 2);
      out->sampleRate = Le32(fmt + 4);
      out->blockAlign = Le16(fmt + 12);
      out->bits = Le16(fmt + 14);
      if (out->format == kFormatExtensible) {
        // The sub-format's first two bytes are the plain format code.
        if (size < 40) return "a WAV file with a damaged format chunk";
        out->format = Le16(fmt + 24);
      }
      haveFormat = true;
    } else if (std::memcmp(head, "LIST", 4) == 0 && size <= fileSize - body && size <= (1u << 20)) {
      std::vector<uint8_t> list(static_cast<size_t>(size));
      if (ReadExactly(file, body, list.data(), list.size())) ReadInfo(list, out->tags);
    } else if (std::memcmp(head, "data", 4) == 0) {
      out->dataOffset = body;
      // A stream written without its final size says more than there is: what is there counts.
      out->dataBytes = std::min(size, fileSize - body);
      if (!haveFormat) return "a WAV file without a format chunk before its samples";
      const bool intPcm =
          out->format == kFormatPcm && out->bits >= 8 && out->bits <= 32 && out->bits % 8 == 0;
      const bool floatPcm = out->format == kFormatFloat && out->bits == 32;
      if (!intPcm && !floatPcm) return "a WAV file whose samples are not integer or 32-bit float PCM";
      if (out->channels == 0 || out->sampleRate == 0 || out->blockAlign != out->channels * (out->bits / 8))
        return "a WAV file with an impossible format";
      return "";
    }
    at = body + size + (size & 1);
    if (at < body) break;
  }
  return "a WAV file without samples";
}

class WavInput final : public PcmInput {
 public:
  WavInput(std::unique_ptr<ByteSource> source, WavLayout layout, bool lengthKnown)
      : file_(std::move(source)), layout_(std::move(layout)), lengthKnown_(lengthKnown) {}
  uint32_t SampleRate() const override { return layout_.sampleRate; }
  uint32_t Channels() const override { return layout_.channels; }
  uint64_t Frames() const override { return lengthKnown_ ? layout_.dataBytes / layout_.blockAlign : 0; }
  bool LengthKnown() const override { return lengthKnown_; }
  std::string Tag(PcmTag tag) const override { return layout_.tags[static_cast<int>(tag)]; }

  size_t ReadFloat(float* out, size_t frames) override {
    frames =
        static_cast<size_t>(std::min<uint64_t>(frames, layout_.dataBytes / layout_.blockAlign - position_));
    bytes_.resize(frames * layout_.blockAlign);
    size_t done = 0;
    if (frames == 0 || !file_->ReadAt(layout_.dataOffset + position_ * layout_.blockAlign, bytes_.data(),
                                      bytes_.size(), &done))
      return 0;
    frames = done / layout_.blockAlign;
    const size_t width = layout_.bits / 8;
    const size_t samples = frames * layout_.channels;
    for (size_t i = 0; i < samples; ++i) out[i] = Sample(&bytes_[i * width], width);
    position_ += frames;
    return frames;
  }

 private:
  float Sample(const uint8_t* p, size_t width) const {
    if (layout_.format == kFormatFloat) {
      const uint32_t bits = Le32(p);
      float v;
      std::memcpy(&v, &bits, sizeof v);
      return v;
    }
    if (width == 1)
      return static_cast<float>(static_cast<int>(p[0]) - 128) / 128.0f;  // 8-bit WAV samples are unsigned
    // The sample in the top bits of a signed 32-bit value, then scaled to [-1, 1).
    uint32_t v = 0;
    for (size_t i = 0; i < width; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * (4 - width + i));
    return static_cast<float>(static_cast<double>(static_cast<int32_t>(v)) / 2147483648.0);
  }

  std::unique_ptr<ByteSource> file_;
  WavLayout layout_;
  bool lengthKnown_;
  uint64_t position_ = 0;
  std::vector<uint8_t> bytes_;
};

class WavOutput final : public PcmOutput {
 public:
  WavOutput(platform::File file, uint32_t sampleRate, uint32_t channels, uint32_t channelMask)
      : file_(std::move(file)),
        sampleRate_(sampleRate),
        channels_(channels),
        mask_(channelMask),
        headerBytes_(WavHeader(sampleRate, channels, channelMask, 0).size()) {}

  // The samples are gathered into blocks of kBlockBytes before they are written: the reader
  // hands out about one access unit per read, and under Wine every write is a round trip to
  // its server.
  bool Write(const int16_t* pcm, size_t frames, std::string* error) override {
    const uint64_t bytes = static_cast<uint64_t>(frames) * channels_ * 2;
    if (dataBytes_ + bytes > MaxWavDataBytes(headerBytes_))
      return Fail(error, "the WAV file would pass 4 GiB");
    const size_t at = bytes_.size();
    bytes_.resize(at + static_cast<size_t>(bytes));
    for (size_t i = 0; i < frames * channels_; ++i) Put16(&bytes_[at + 2 * i], static_cast<uint16_t>(pcm[i]));
    dataBytes_ += bytes;
    return bytes_.size() < kBlockBytes || Flush(error);
  }

  // The header goes last, when the sizes are known.
  bool Close(std::string* error) override {
    if (!Flush(error)) return false;
    const std::vector<uint8_t> h = WavHeader(sampleRate_, channels_, mask_, dataBytes_);
    if (!file_.WriteAt(0, h.data(), h.size()) || !file_.Close()) return Fail(error, LastErrorText());
    return true;
  }

 private:
  static bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
  }

  static constexpr size_t kBlockBytes = 1 << 20;

  // Writes what is gathered, which ends at dataBytes_.
  bool Flush(std::string* error) {
    if (bytes_.empty()) return true;
    if (!file_.WriteAt(headerBytes_ + dataBytes_ - bytes_.size(), bytes_.data(), bytes_.size()))
      return Fail(error, LastErrorText());
    bytes_.clear();
    return true;
  }

  platform::File file_;
  uint32_t sampleRate_, channels_, mask_;
  size_t headerBytes_;
  uint64_t dataBytes_ = 0;      // the samples given, written or gathered
  std::vector<uint8_t> bytes_;  // gathered, not yet written
};

}  // namespace

std::unique_ptr<PcmInput> PcmInput::Open(const std::string& path, std::string* error) {
  std::unique_ptr<ByteSource> source;
  // Standard input is read to its end: its header's sizes are not to be trusted.
  uint64_t size = UINT64_MAX;
  if (path == "-") {
    UseBinaryStream(stdin);
    source = std::make_unique<StreamSource>(stdin);
  } else {
    std::optional<platform::File> file = platform::File::OpenForReading(path.c_str());
    std::optional<uint64_t> fileSize = file ? file->Size() : std::nullopt;
    if (!fileSize) {
      if (error) *error = LastErrorText();
      return nullptr;
    }
    size = *fileSize;
    source = std::make_unique<FileSource>(std::move(*file));
  }
  WavLayout layout;
  const std::string problem = ReadLayout(*source, size, &layout);
  if (!problem.empty()) {
    if (error) *error = problem;
    return nullptr;
  }
  if (path == "-") layout.dataBytes = UINT64_MAX - layout.dataOffset;
  return std::make_unique<WavInput>(std::move(source), std::move(layout), path != "-");
}

bool PcmOutput::CanWrite(const std::string& name) { return HasWavExtension(name); }

std::unique_ptr<PcmOutput> PcmOutput::Create(const std::string& path, const std::string& name,
                                             uint32_t sampleRate, uint32_t channels, uint32_t channelMask,
                                             std::string* error) {
  if (!HasWavExtension(name) || !CanWriteWav(sampleRate, channels)) {
    if (error) *error = "only 16-bit WAV files can be written here";
    return nullptr;
  }
  std::optional<platform::File> file = platform::File::CreateOrTruncate(path.c_str());
  if (!file) {
    if (error) *error = LastErrorText();
    return nullptr;
  }
  return std::make_unique<WavOutput>(std::move(*file), sampleRate, channels, channelMask);
}

const char* PcmInputKinds() { return "WAV files of integer or 32-bit float PCM"; }

}  // namespace host
