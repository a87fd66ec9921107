// The export path on random settings and PCM: an encoder made as CreateEncoder makes one (from
// a settings record whose fields are drawn inside and outside their ranges), then SetFileName,
// Open, Write in pieces of random sizes and Close, into a folder of its own. Every run either
// fails cleanly (no file and no temporary file left in the folder) or leaves an MP4 file that
// the MP4 library reads and FAAD2 decodes unit by unit.
#include <neaacdec.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "export/aac_file_encoder.h"
#include "mp4/reader.h"

using namespace quarn;

namespace {

// Takes bytes from the front of the input; past its end every read gives zeros.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint32_t Word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | Byte();
    return v;
  }
  // A value of `plausible` most of the time, else any 32-bit value.
  int32_t Pick(std::initializer_list<int32_t> plausible) {
    const uint8_t how = Byte();
    if (how >= 224) return static_cast<int32_t>(Word());
    return plausible.begin()[how % plausible.size()];
  }
  const uint8_t* Rest() const { return data_ + at_; }
  size_t RestSize() const { return size_ - at_; }
  void Skip(size_t n) { at_ += std::min(n, size_ - at_); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

EncoderSettings RandomSettings(Input& in) {
  EncoderSettings s{};
  s.bitRate = in.Pick({64, 8, 16, 32, 48, 96, 128, 192, 256, 320, 0});
  s.reserved1 = in.Pick({1});
  s.sampleRate = in.Pick({0, 44100, 48000, 32000, 24000, 22050, 16000, 11025, 8000, 88200, 96000});
  s.vbrMode = in.Pick({0, 3, 4, 5, 6, 7, 8, 9, 10});
  s.codecQuality = in.Pick({1, 0});
  s.aacProfile = in.Pick({kProfileHe, kProfileLc});
  s.maxSampleRate = in.Pick({44100, 48000, 32000, 0});
  s.bandwidth = in.Pick({15500, 0, 20000, 4000});
  s.usePns = in.Pick({0, 1});
  s.hintForStreaming = in.Pick({0, 1});
  s.optimize = in.Pick({1, 0});
  s.downmix = in.Pick({0, 1});
  s.muxIntoVideo = in.Pick({0, 1});
  s.codecQualityAux = in.Pick({0, 1});
  s.exportAac = in.Pick({0, 1});
  s.fitToSize = in.Pick({0, 1});
  return s;
}

// One folder per process, emptied after every run.
const std::filesystem::path& Folder() {
  static const struct Made {
    std::filesystem::path path;
    Made() {
      std::string name = (std::filesystem::temp_directory_path() / "quarn-fuzz-export-XXXXXX").string();
      if (!::mkdtemp(name.data())) std::abort();
      path = name;
    }
    ~Made() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } folder;
  return folder.path;
}

size_t Entries(const std::filesystem::path& folder) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

void Empty(const std::filesystem::path& folder) {
  for (const auto& e : std::filesystem::directory_iterator(folder)) std::filesystem::remove_all(e.path());
}

// A broken promise of the export path: says which, then stops the run as a finding.
[[noreturn]] void Fault(const char* what) {
  std::fprintf(stderr, "export fuzz: %s\n", what);
  std::abort();
}

void Release(IStatus* status) {
  if (status) status->Release();
}

// The finished file: its AAC track reads back and every non-empty unit decodes.
void CheckFile(const std::string& path) {
  auto reader = mp4::Reader::Open(path);
  if (!reader.ok()) Fault("the finished file does not open");
  const uint32_t track = reader->FirstTrackOfType(mp4::FourCC("soun"));
  const mp4::TrackInfo* info = reader->TrackById(track);
  if (!info || !info->sampleTableError.empty() || !info->decoderConfig || info->sampleCount == 0)
    Fault("the finished file has no readable audio track");
  NeAACDecHandle decoder = NeAACDecOpen();
  std::vector<uint8_t> config = *info->decoderConfig;
  unsigned long rate = 0;
  unsigned char channels = 0;
  if (NeAACDecInit2(decoder, config.data(), static_cast<unsigned long>(config.size()), &rate, &channels) < 0)
    Fault("FAAD2 refuses the track's configuration");
  for (uint32_t id = 1; id <= info->sampleCount; ++id) {
    auto sample = reader->ReadSample(track, id);
    if (!sample.ok()) Fault("a sample of the finished file does not read");
    if (sample->bytes.empty()) continue;
    NeAACDecFrameInfo frame{};
    NeAACDecDecode(decoder, &frame, sample->bytes.data(), static_cast<unsigned long>(sample->bytes.size()));
    if (frame.error != 0) Fault("FAAD2 cannot decode a unit of the finished file");
  }
  NeAACDecClose(decoder);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  const EncoderSettings settings = RandomSettings(in);
  PcmFormat format{};
  format.sampleRate = static_cast<uint32_t>(in.Pick({44100, 48000, 22050, 8000, 96000, 32000, 1, 384000}));
  format.bitsPerSample = static_cast<uint32_t>(in.Pick({16, 8, 24}));
  format.channels = static_cast<uint32_t>(in.Pick({2, 1, 6, 3, 4, 5, 7, 8, 9, 0}));
  // Write sizes first (up to 8 pieces), the PCM from what is left, cycled; 256 KiB at most.
  std::vector<uint32_t> pieces(in.Byte() % 9);
  for (uint32_t& piece : pieces)
    piece = (static_cast<uint32_t>(in.Byte()) << 8 | in.Byte()) * (in.Byte() % 4 + 1);
  std::vector<uint8_t> pcm(256 << 10);
  for (size_t i = 0; i < pcm.size(); ++i)
    pcm[i] = in.RestSize() ? in.Rest()[i % in.RestSize()] : static_cast<uint8_t>(i * 7);

  const std::filesystem::path& folder = Folder();
  const std::string path = (folder / "out.mp4").string();
  bool exported = true;
  uint64_t written = 0;
  {
    // As CreateEncoder makes it, with the record in the defaults' place.
    auto* encoder = new AacFileEncoder(nullptr, format, settings);
    encoder->AddRef();
    IStatus* status = nullptr;
    if (!encoder->SetFileName(path.c_str(), &status)) Fault("SetFileName refused a plain path");
    Release(status);
    status = nullptr;
    if (!encoder->Open(&status)) Fault("Open failed");  // Open touches neither file nor library
    Release(status);
    size_t offset = 0;
    for (uint32_t piece : pieces) {
      piece = std::min<uint32_t>(piece, static_cast<uint32_t>(pcm.size() - offset));
      status = nullptr;
      const bool ok = encoder->Write(pcm.data() + offset, piece, 0, &status);
      Release(status);
      if (piece == 0) {
        if (ok) Fault("a write of no bytes succeeded");
        continue;
      }
      if (!ok) {
        exported = false;
        break;
      }
      offset += piece;
      written += piece;
    }
    status = nullptr;
    if (!encoder->Close(&status)) exported = false;
    Release(status);
    encoder->Release();
  }
  // A started export makes a file; one that failed, or never started, leaves nothing.
  if (exported && written > 0) CheckFile(path);
  else if (Entries(folder) != 0) Fault("an export that failed or never started left a file");
  Empty(folder);
  return 0;
}
