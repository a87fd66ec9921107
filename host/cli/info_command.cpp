/*
 * Prints the details of audio files, as text or as JSON. RunInfo checks the arguments, opens the
 * session and makes a reader for each path; Gather copies what the reader reports into a FileInfo,
 * which one of the two printers then writes to standard output. Errors go to standard error, so
 * the JSON output stays parseable.
 */
#include <cstdio>
#include <string>

#include "host/cli/aac_facts.h"
#include "host/cli/channel_layout.h"
#include "host/cli/command_line.h"
#include "host/cli/commands.h"
#include "host/session/interface_text.h"
#include "host/cli/json_text.h"
#include "host/session/reader_handle.h"

namespace host {
namespace {

// Everything info reports of one file: what the reader says, and the profile and channel
// layout of the file's own configuration.
struct FileInfo {
  quarn::PcmFormat format{};
  uint64_t frames = 0, ms = 0;
  uint32_t bitRate = 0;
  std::string description, title, artist, album, year, genre;
  // These stay "unknown" when the file's configuration cannot be read; the rest is still reported.
  std::string profile = "unknown", layout = "unknown";
};

// Needs a reader whose Create succeeded. The path is used as well, because profile and layout are
// read from the file separately.
FileInfo Gather(ReaderHandle& r, const std::string& path) {
  FileInfo i;
  r.pcm->GetFormat(&i.format);
  i.frames = r.frames->GetLengthFrames();
  i.ms = r.info->GetDurationMs();
  i.bitRate = r.bitRate->GetBitRate() / 1000;
  i.description = FromInterfaceText(r.info->GetDescription());
  i.title = FromInterfaceText(r.tags->GetTitle());
  i.artist = FromInterfaceText(r.tags->GetArtist());
  i.album = FromInterfaceText(r.tags->GetAlbum());
  i.year = FromInterfaceText(r.tags->GetYear());
  i.genre = FromInterfaceText(r.tags->GetGenre());
  if (const std::optional<AacFacts> facts = ReadAacFacts(path)) {
    i.profile = ProfileName(facts->he);
    const ChannelLayout* layout = LayoutForConfiguration(facts->channelConfiguration);
    // A configuration without an entry in the layout table is reported this way instead of with a
    // guessed layout.
    i.layout = layout ? layout->name : "set by the stream";
  }
  return i;
}

void PrintText(const std::string& path, const FileInfo& i) {
  std::printf("%s\n", path.c_str());
  std::printf("  format:      %u Hz, %u bits, %u channels\n", i.format.sampleRate, i.format.bitsPerSample,
              i.format.channels);
  std::printf("  profile:     %s\n", i.profile.c_str());
  std::printf("  layout:      %s\n", i.layout.c_str());
  // Minutes are not carried into hours: 125042 ms prints as 2:05.042 and 3725000 ms as 62:05.000.
  // The casts match %llu, since the type behind uint64_t differs between platforms.
  std::printf("  length:      %llu frames, %llu:%02llu.%03llu\n", (unsigned long long)i.frames,
              (unsigned long long)(i.ms / 60000), (unsigned long long)(i.ms / 1000 % 60),
              (unsigned long long)(i.ms % 1000));
  std::printf("  bit rate:    %u bps\n", i.bitRate);
  std::printf("  description: %s\n", i.description.c_str());
  std::printf("  title:       %s\n", i.title.c_str());
  std::printf("  artist:      %s\n", i.artist.c_str());
  std::printf("  album:       %s\n", i.album.c_str());
  std::printf("  year:        %s\n", i.year.c_str());
  std::printf("  genre:       %s\n", i.genre.c_str());
}

// Members come out in the order listed here, and the length stays in plain milliseconds.
void PrintJson(const std::string& path, const FileInfo& i) {
  const Json object = {
      {"file", path},
      {"sampleRate", i.format.sampleRate},
      {"bitsPerSample", i.format.bitsPerSample},
      {"channels", i.format.channels},
      {"profile", i.profile},
      {"channelLayout", i.layout},
      {"frames", i.frames},
      {"durationMs", i.ms},
      {"bitRate", i.bitRate},
      {"description", i.description},
      {"title", i.title},
      {"artist", i.artist},
      {"album", i.album},
      {"year", i.year},
      {"genre", i.genre},
  };
  std::printf("%s\n", DumpJson(object).c_str());
}

}  // namespace

// The arguments are checked in full before the session is opened, so a usage error costs no
// plug-in load. --json may stand anywhere among the paths and applies to every file.
int RunInfo(HostContext& context, const Args& args) {
  bool json = false;
  Args paths;
  for (const std::string& a : args) {
    if (a == "--json") json = true;
    else if (IsOption(a)) return UsageError("info", "unknown option '" + a + "'");
    else paths.push_back(a);
  }
  if (paths.empty()) return UsageError("info", "give at least one file");
  Session* s = context.OpenSession();
  if (!s) return 1;
  int result = 0;
  for (const std::string& path : paths) {
    ReaderHandle r;
    std::string error;
    if (!r.Create(*s, path, &error)) {
      std::fprintf(stderr, "quarn-host: %s: %s\n", path.c_str(), error.c_str());
      // One bad file makes the exit code 1, but the files after it are still reported.
      result = 1;
      continue;
    }
    const FileInfo info = Gather(r, path);
    // Several files give one JSON object per line, not an array.
    json ? PrintJson(path, info) : PrintText(path, info);
  }
  return result;
}

}  // namespace host
