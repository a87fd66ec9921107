// PCM files as RIFF WAVE, read and written here: the build's choice where no PCM file library
// is at hand (the Windows build). Reads integer PCM of 8 to 32 bits and 32-bit float, plain or
// extensible, with the title, artist, album, year and genre of a LIST INFO chunk; writes
// 16-bit PCM.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "host/pcm_file.h"
#include "host/status_text.h"
#include "platform/files.h"

namespace host {
namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr size_t kPlainHeaderBytes = 44;       // RIFF, fmt and data headers of a written file
constexpr size_t kExtensibleHeaderBytes = 68;  // the same with the extensible format's fields
// The extensible format's sub-format GUID of integer PCM, after its first two bytes (the code).
constexpr uint8_t kPcmGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                      0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Assembled byte by byte, lowest first, so neither the machine's byte order nor the alignment of p
// matters. The bytes 44 AC 00 00 (hex) give 44100.
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Filled by ReadLayout. When that succeeds, format is one of the two plain codes and blockAlign
// equals channels times bytes per sample, so it is not zero; WavInput divides by it unchecked.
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

// Reads exactly `size` bytes at `offset`; false at a short read or an error.
bool ReadExactly(const platform::File& file, uint64_t offset, void* data, size_t size) {
  size_t done = 0;
  return file.ReadAt(offset, data, size, &done) && done == size;
}

// The INFO texts of a LIST chunk (bounded by the chunk), in PcmTag order.
void ReadInfo(const std::vector<uint8_t>& list, std::string* tags) {
  // In PcmTag order, since WavInput::Tag indexes the result with the enum value.
  static constexpr const char* kIds[] = {"INAM", "IART", "IPRD", "ICRD", "IGNR"};
  if (list.size() < 4 || std::memcmp(list.data(), "INFO", 4) != 0) return;
  for (size_t at = 4; list.size() - at >= 8;) {
    const uint32_t size = Le32(&list[at + 4]);
    // An entry that claims more than the list holds ends the walk; texts found before it are kept.
    if (size > list.size() - at - 8) break;
    const char* text = reinterpret_cast<const char*>(&list[at + 8]);
    // The text ends at its first zero byte, or at the entry's size if it has none. A repeated id
    // replaces the earlier text.
    for (int i = 0; i < 5; ++i)
      if (std::memcmp(&list[at], kIds[i], 4) == 0) tags[i].assign(text, strnlen(text, size));
    at += 8 + size + (size & 1);
  }
}

// Walks the chunks of a RIFF WAVE file; an error text for anything this reader cannot take.
std::string ReadLayout(const platform::File& file, uint64_t fileSize, WavLayout* out) {
  // The size field in bytes 4 to 7 is not looked at; the walk is bounded by the real file size.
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
      // Zeroed because a plain chunk may fill just the first 16 bytes. 40 bytes reach through the
      // extensible fields; anything longer is not read.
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
      // Tags are optional: a failed read here just leaves them empty, and a LIST that is over 1
      // MiB or runs past the end of the file is skipped like an unknown chunk.
      std::vector<uint8_t> list(static_cast<size_t>(size));
      if (ReadExactly(file, body, list.data(), list.size())) ReadInfo(list, out->tags);
    } else if (std::memcmp(head, "data", 4) == 0) {
      out->dataOffset = body;
      // A stream written without its final size says more than there is: what is there counts.
      out->dataBytes = std::min(size, fileSize - body);
      if (!haveFormat) return "a WAV file without a format chunk before its samples";
      // Whole-byte widths only, because Sample puts samples together from bytes: 8, 16, 24 or 32
      // bits.
      const bool intPcm =
          out->format == kFormatPcm && out->bits >= 8 && out->bits <= 32 && out->bits % 8 == 0;
      const bool floatPcm = out->format == kFormatFloat && out->bits == 32;
      if (!intPcm && !floatPcm) return "a WAV file whose samples are not integer or 32-bit float PCM";
      // Frames must be packed without padding: 24-bit stereo needs a blockAlign of 6. ReadFloat
      // steps through the buffer by sample width and relies on this.
      if (out->channels == 0 || out->sampleRate == 0 || out->blockAlign != out->channels * (out->bits / 8))
        return "a WAV file with an impossible format";
      // The walk stops at the first data chunk, so tags come from LIST chunks ahead of it.
      return "";
    }
    // Chunks start at even offsets: a body of 5 bytes at 108 is followed by one pad byte, and the
    // next chunk begins at 114.
    at = body + size + (size & 1);
    if (at < body) break;
  }
  return "a WAV file without samples";
}

class WavInput final : public PcmInput {
 public:
  WavInput(platform::File file, WavLayout layout) : file_(std::move(file)), layout_(std::move(layout)) {}
  uint32_t SampleRate() const override { return layout_.sampleRate; }
  uint32_t Channels() const override { return layout_.channels; }
  // The division drops an incomplete last frame: 1003 bytes at a blockAlign of 4 are 250 frames.
  uint64_t Frames() const override { return layout_.dataBytes / layout_.blockAlign; }
  std::string Tag(PcmTag tag) const override { return layout_.tags[static_cast<int>(tag)]; }

  size_t ReadFloat(float* out, size_t frames) override {
    // position_ grows only by frames read under this cap, so it cannot pass Frames() and the
    // subtraction cannot wrap.
    frames = static_cast<size_t>(std::min<uint64_t>(frames, Frames() - position_));
    bytes_.resize(frames * layout_.blockAlign);
    size_t done = 0;
    if (frames == 0 || !file_.ReadAt(layout_.dataOffset + position_ * layout_.blockAlign, bytes_.data(),
                                     bytes_.size(), &done))
      return 0;
    // After a short read only whole frames count. position_ moves by the same number, so the next
    // call reads the cut frame again from its start.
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
      // Copied through an integer so that the little-endian bytes give the right float on any
      // machine. Float samples are passed on unscaled and may lie outside -1 to 1.
      const uint32_t bits = Le32(p);
      float v;
      std::memcpy(&v, &bits, sizeof v);
      return v;
    }
    if (width == 1)
      return static_cast<float>(static_cast<int>(p[0]) - 128) / 128.0f;  // 8-bit WAV samples are unsigned
    // The sample in the top bits of a signed 32-bit value, then scaled to [-1, 1).
    uint32_t v = 0;
    // For 16 bits the shifts are 16 and 24: the bytes 00 40 (hex) become 0x40000000, which scales
    // to 0.5. With the sign bit on top, one divisor serves widths 2 to 4.
    for (size_t i = 0; i < width; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * (4 - width + i));
    // A double holds each 32-bit value exactly, so rounding happens once, in the cast to float.
    return static_cast<float>(static_cast<double>(static_cast<int32_t>(v)) / 2147483648.0);
  }

  platform::File file_;
  WavLayout layout_;
  uint64_t position_ = 0;
  std::vector<uint8_t> bytes_;
};

class WavOutput final : public PcmOutput {
 public:
  // More than two channels with their positions take the extensible format.
  WavOutput(platform::File file, uint32_t sampleRate, uint32_t channels, uint32_t channelMask)
      : file_(std::move(file)),
        sampleRate_(sampleRate),
        channels_(channels),
        mask_(channels > 2 ? channelMask : 0),
        headerBytes_(mask_ ? kExtensibleHeaderBytes : kPlainHeaderBytes) {}

  bool Write(const int16_t* pcm, size_t frames, std::string* error) override {
    const uint64_t bytes = static_cast<uint64_t>(frames) * channels_ * 2;
    if (dataBytes_ + bytes > UINT32_MAX - headerBytes_) return Fail(error, "the WAV file would pass 4 GiB");
    bytes_.resize(static_cast<size_t>(bytes));
    for (size_t i = 0; i < frames * channels_; ++i) Put16(&bytes_[2 * i], static_cast<uint16_t>(pcm[i]));
    if (!file_.WriteAt(headerBytes_ + dataBytes_, bytes_.data(), bytes_.size()))
      return Fail(error, LastErrorText());
    dataBytes_ += bytes;
    return true;
  }

  // The header goes last, when the sizes are known.
  bool Close(std::string* error) override {
    uint8_t h[kExtensibleHeaderBytes] = {};
    const size_t formatBytes = headerBytes_ - 28;
    std::memcpy(h, "RIFF", 4);
    Put32(h + 4, static_cast<uint32_t>(headerBytes_ - 8 + dataBytes_));
    std::memcpy(h + 8, "WAVEfmt ", 8);
    Put32(h + 16, static_cast<uint32_t>(formatBytes));
    Put16(h + 20, mask_ ? kFormatExtensible : kFormatPcm);
    Put16(h + 22, static_cast<uint16_t>(channels_));
    Put32(h + 24, sampleRate_);
    Put32(h + 28, sampleRate_ * channels_ * 2);
    Put16(h + 32, static_cast<uint16_t>(channels_ * 2));
    Put16(h + 34, 16);
    if (mask_) {
      Put16(h + 36, 22);  // the extension's size
      Put16(h + 38, 16);  // valid bits
      Put32(h + 40, mask_);
      Put16(h + 44, kFormatPcm);
      std::memcpy(h + 46, kPcmGuidTail, sizeof kPcmGuidTail);
    }
    std::memcpy(h + 20 + formatBytes, "data", 4);
    Put32(h + 24 + formatBytes, static_cast<uint32_t>(dataBytes_));
    if (!file_.WriteAt(0, h, headerBytes_) || !file_.Close()) return Fail(error, LastErrorText());
    return true;
  }

 private:
  // Returns false in every case, so that callers can set the reason and return in one statement.
  static bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
  }

  platform::File file_;
  uint32_t sampleRate_, channels_, mask_;
  size_t headerBytes_;
  uint64_t dataBytes_ = 0;
  std::vector<uint8_t> bytes_;
};

// Compares the last four characters in any letter case, so "A.WAV" passes and "wav" does not.
bool IsWavName(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".wav";
}

}  // namespace

std::unique_ptr<PcmInput> PcmInput::Open(const std::string& path, std::string* error) {
  std::optional<platform::File> file = platform::File::OpenForReading(path.c_str());
  std::optional<uint64_t> size = file ? file->Size() : std::nullopt;
  // Empty both when the open failed and when the size could not be had, so one check covers the
  // two.
  if (!size) {
    if (error) *error = LastErrorText();
    return nullptr;
  }
  WavLayout layout;
  const std::string problem = ReadLayout(*file, *size, &layout);
  if (!problem.empty()) {
    if (error) *error = problem;
    return nullptr;
  }
  return std::make_unique<WavInput>(std::move(*file), std::move(layout));
}

bool PcmOutput::CanWrite(const std::string& name) { return IsWavName(name); }

std::unique_ptr<PcmOutput> PcmOutput::Create(const std::string& path, const std::string& name,
                                             uint32_t sampleRate, uint32_t channels, uint32_t channelMask,
                                             std::string* error) {
  if (!IsWavName(name) || channels == 0 || channels > 0xFFFF / 2 || sampleRate == 0 ||
      static_cast<uint64_t>(sampleRate) * channels * 2 > UINT32_MAX) {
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
