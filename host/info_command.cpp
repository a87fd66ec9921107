/*
 * Prints the format, length, bit rate and tags of each file given, using a reader made by the
 * plug-in. One session serves all the files, and a new reader is made for each, so nothing carries
 * over between them except the exit status.
 */
#include <cstdio>

#include "host/commands.h"
#include "host/interface_text.h"
#include "host/reader_handle.h"

namespace host {

int RunInfo(HostContext& context, const Args& args) {
  if (args.empty()) return UsageError("info", "give at least one file");
  Session* s = context.OpenSession();
  if (!s) return 1;
  int result = 0;
  for (const std::string& path : args) {
    ReaderHandle r;
    std::string error;
    if (!r.Create(*s, path, &error)) {
      std::fprintf(stderr, "quarn-host: %s: %s\n", path.c_str(), error.c_str());
      // A file that cannot be read makes the exit status 1, but the remaining files are still
      // shown.
      result = 1;
      continue;
    }
    quarn::PcmFormat f{};
    r.pcm->GetFormat(&f);
    const uint64_t frames = r.frames->GetLengthFrames();
    const uint64_t ms = r.info->GetDurationMs();
    std::printf("%s\n", path.c_str());
    std::printf("  format:      %u Hz, %u bits, %u channels\n", f.sampleRate, f.bitsPerSample, f.channels);
    // Minutes are not wrapped into hours, and seconds and milliseconds are zero-padded: 185250 ms
    // prints as 3:05.250.
    std::printf("  length:      %llu frames, %llu:%02llu.%03llu\n", (unsigned long long)frames,
                (unsigned long long)(ms / 60000), (unsigned long long)(ms / 1000 % 60),
                (unsigned long long)(ms % 1000));
    std::printf("  bit rate:    %u bps\n", r.bitRate->GetBitRate() / 1000);
    std::printf("  description: %s\n", FromInterfaceText(r.info->GetDescription()).c_str());
    std::printf("  title:       %s\n", FromInterfaceText(r.tags->GetTitle()).c_str());
    std::printf("  artist:      %s\n", FromInterfaceText(r.tags->GetArtist()).c_str());
    std::printf("  album:       %s\n", FromInterfaceText(r.tags->GetAlbum()).c_str());
    std::printf("  year:        %s\n", FromInterfaceText(r.tags->GetYear()).c_str());
    std::printf("  genre:       %s\n", FromInterfaceText(r.tags->GetGenre()).c_str());
  }
  return result;
}

}  // namespace host
