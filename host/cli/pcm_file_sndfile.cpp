// PCM files through libsndfile.
#include <sndfile.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <vector>

#include "host/cli/file_names.h"
#include "host/cli/pcm_file.h"
#include "host/session/status_text.h"
#include "platform/files.h"

namespace host {
namespace {

class SndfileInput final : public PcmInput {
 public:
  SndfileInput(SNDFILE* file, const SF_INFO& info) : file_(file), info_(info) {}
  ~SndfileInput() override { sf_close(file_); }
  uint32_t SampleRate() const override { return static_cast<uint32_t>(info_.samplerate); }
  uint32_t Channels() const override { return static_cast<uint32_t>(info_.channels); }
  // A stream's header may say anything (streamed WAV says the longest file).
  uint64_t Frames() const override {
    return LengthKnown() && info_.frames > 0 ? static_cast<uint64_t>(info_.frames) : 0;
  }
  bool LengthKnown() const override { return info_.seekable != 0; }
  std::string Tag(PcmTag tag) const override {
    static constexpr int kIds[] = {SF_STR_TITLE, SF_STR_ARTIST, SF_STR_ALBUM, SF_STR_DATE, SF_STR_GENRE};
    const char* text = sf_get_string(file_, kIds[static_cast<int>(tag)]);
    return text ? text : "";
  }
  size_t ReadFloat(float* out, size_t frames) override {
    const sf_count_t got = sf_readf_float(file_, out, sf_count_t(frames));
    return got > 0 ? static_cast<size_t>(got) : 0;
  }

 private:
  SNDFILE* file_;
  SF_INFO info_;
};

class SndfileOutput final : public PcmOutput {
 public:
  explicit SndfileOutput(SNDFILE* file) : file_(file) {}
  ~SndfileOutput() override {
    if (file_) sf_close(file_);
  }
  bool Write(const int16_t* pcm, size_t frames, std::string* error) override {
    if (sf_writef_short(file_, pcm, sf_count_t(frames)) == sf_count_t(frames)) return true;
    if (error) *error = sf_strerror(file_);
    return false;
  }
  bool Close(std::string* error) override {
    const int status = sf_close(file_);
    file_ = nullptr;
    if (status == 0) return true;
    if (error) *error = std::string("finishing the file failed: ") + sf_error_number(status);
    return false;
  }

 private:
  SNDFILE* file_;
};

int FormatForName(const std::string& name) {
  const std::string ext = LowerExtension(name);
  if (ext == "wav") return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  if (ext == "flac") return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  if (ext == "aif" || ext == "aiff") return SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
  return 0;
}

// The library's names of the speaker positions, by mask bit.
constexpr int kPositions[] = {SF_CHANNEL_MAP_LEFT,
                              SF_CHANNEL_MAP_RIGHT,
                              SF_CHANNEL_MAP_CENTER,
                              SF_CHANNEL_MAP_LFE,
                              SF_CHANNEL_MAP_REAR_LEFT,
                              SF_CHANNEL_MAP_REAR_RIGHT,
                              SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER,
                              SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER,
                              SF_CHANNEL_MAP_REAR_CENTER,
                              SF_CHANNEL_MAP_SIDE_LEFT,
                              SF_CHANNEL_MAP_SIDE_RIGHT};

// The positions of a mask in the order of its bits, or empty when the mask does not name one
// position per channel.
std::vector<int> PositionsOf(uint32_t mask, uint32_t channels) {
  std::vector<int> map;
  for (size_t bit = 0; bit < std::size(kPositions); ++bit)
    if (mask & (1u << bit)) map.push_back(kPositions[bit]);
  if (map.size() != channels || mask >> std::size(kPositions)) map.clear();
  return map;
}

// libsndfile words a failed open of the file itself its own way; when the system refuses
// the file, its reason is given in the host's one wording instead.
std::string InputOpenFailure(const std::string& path) {
  const std::string library = std::string("not audio that libsndfile reads (") + sf_strerror(nullptr) + ")";
  return platform::CanOpenForReading(path.c_str()) ? library : LastErrorText();
}

}  // namespace

std::unique_ptr<PcmInput> PcmInput::Open(const std::string& path, std::string* error) {
  SF_INFO info{};
  const bool standardInput = path == "-";
  SNDFILE* file = standardInput ? sf_open_fd(STDIN_FILENO, SFM_READ, &info, SF_FALSE)
                                : sf_open(path.c_str(), SFM_READ, &info);
  if (!file) {
    if (error)
      *error = standardInput
                   ? std::string("standard input is no audio that libsndfile reads from a stream (") +
                         sf_strerror(nullptr) + ")"
                   : InputOpenFailure(path);
    return nullptr;
  }
  return std::make_unique<SndfileInput>(file, info);
}

bool PcmOutput::CanWrite(const std::string& name) { return FormatForName(name) != 0; }

std::unique_ptr<PcmOutput> PcmOutput::Create(const std::string& path, const std::string& name,
                                             uint32_t sampleRate, uint32_t channels, uint32_t channelMask,
                                             std::string* error) {
  SF_INFO info{};
  info.samplerate = static_cast<int>(sampleRate);
  info.channels = static_cast<int>(channels);
  info.format = FormatForName(name);
  std::vector<int> positions = PositionsOf(channelMask, channels);
  // Players read the positions of more than two WAV channels from the extensible format only.
  if (!positions.empty() && channels > 2 && (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV)
    info.format = SF_FORMAT_WAVEX | SF_FORMAT_PCM_16;
  errno = 0;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) {
    const int savedErrno = errno;
    if (error) *error = savedErrno ? ErrnoText(savedErrno) : sf_strerror(nullptr);
    return nullptr;
  }
  // Where the container has no place for the positions (FLAC), its order alone says them.
  if (!positions.empty())
    sf_command(file, SFC_SET_CHANNEL_MAP_INFO, positions.data(),
               static_cast<int>(positions.size() * sizeof(int)));
  return std::make_unique<SndfileOutput>(file);
}

const char* PcmInputKinds() { return "anything libsndfile reads"; }

}  // namespace host
