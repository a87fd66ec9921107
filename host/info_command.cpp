#include <cstdio>

#include "host/commands.h"
#include "host/reader_handle.h"

namespace host {

int RunInfo(Session& s, int argc, char** argv) {
  if (argc < 1) {
    std::fputs("usage: quarn-host info FILE...\n", stderr);
    return 2;
  }
  int result = 0;
  for (int i = 0; i < argc; ++i) {
    ReaderHandle r;
    std::string error;
    if (!r.Create(s, argv[i], &error)) {
      std::fprintf(stderr, "quarn-host: %s: %s\n", argv[i], error.c_str());
      result = 1;
      continue;
    }
    quarn::PcmFormat f{};
    r.pcm->GetFormat(&f);
    const uint64_t frames = r.frames->GetLengthFrames();
    const uint64_t ms = r.info->GetDurationMs();
    std::printf("%s\n", argv[i]);
    std::printf("  format:      %u Hz, %u bits, %u channels\n", f.sampleRate, f.bitsPerSample, f.channels);
    std::printf("  length:      %llu frames, %llu:%02llu.%03llu\n", (unsigned long long)frames,
                (unsigned long long)(ms / 60000), (unsigned long long)(ms / 1000 % 60), (unsigned long long)(ms % 1000));
    std::printf("  bit rate:    %u bps\n", r.bitRate->GetBitRate() / 1000);
    std::printf("  description: %s\n", r.info->GetDescription());
    std::printf("  title:       %s\n", r.tags->GetTitle());
    std::printf("  artist:      %s\n", r.tags->GetArtist());
    std::printf("  album:       %s\n", r.tags->GetAlbum());
    std::printf("  year:        %s\n", r.tags->GetYear());
    std::printf("  genre:       %s\n", r.tags->GetGenre());
  }
  return result;
}

}  // namespace host
