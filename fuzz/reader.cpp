// The import path on any bytes: probe, open, a full read, then seeks with reads. The input
// becomes a file, as the probe and the reader take paths. Every call must end: reads are
// bounded by what the track can yield, and each read stays inside its buffer.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "import/aac_pcm_stream.h"
#include "import/source_probe.h"

using namespace quarn;

namespace {

// One file per process, removed when the process ends normally.
const std::string& InputPath() {
  static const struct Input {
    std::string path = "/tmp/quarn-fuzz-reader-" + std::to_string(getpid()) + ".mp4";
    ~Input() { unlink(path.c_str()); }
  } input;
  return input.path;
}

bool WriteInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(InputPath().c_str(), "wb");
  if (!f) return false;
  const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

// Reads to the end; aborts when a read overruns its size or the reads never end.
void ReadToEnd(AacPcmStream& stream, uint32_t size, uint64_t maxReads) {
  std::vector<uint8_t> buffer(size);
  for (uint64_t reads = 0;; ++reads) {
    if (reads > maxReads) std::abort();
    uint32_t got = 0;
    if (stream.Read(buffer.data(), size, got) != AacPcmStream::ReadResult::Delivered) return;
    if (got > size || got == 0) std::abort();  // sizes here exceed any frame
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!WriteInput(data, size)) return 0;
  SourceInfo info;
  if (!ProbeSource(InputPath(), info)) return 0;
  AacPcmStream stream(InputPath(), info);
  // Each read takes one unit, or a share of the silence fill (under a second).
  const uint32_t chunk = 4096;
  const uint64_t maxReads =
      static_cast<uint64_t>(info.sampleCount) * (AacPcmStream::kPcmBufferBytes / chunk + 1) +
      stream.Layout().bytesPerSecond / chunk + 2;
  if (stream.Open()) {
    ReadToEnd(stream, chunk, maxReads);
    for (uint64_t frame :
         {static_cast<uint64_t>(0), static_cast<uint64_t>(1500), info.totalPcmBytes / 8, ~uint64_t(0)}) {
      stream.Seek(frame);
      ReadToEnd(stream, chunk, maxReads);
    }
    stream.Close();
  }
  return 0;
}
