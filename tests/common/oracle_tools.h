// Test helpers shared by the tests: temporary folders (temp_dir.h), running the oracle tools (ffmpeg,
// ffprobe, faad, mp4box) and reading their output.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/common/temp_dir.h"

namespace mp4_test {

struct RunResult {
  int status = -1;     // exit status; -1 when the command could not run
  std::string output;  // stdout and stderr together
};
/// Runs a shell command and returns its exit status and output.
RunResult Run(const std::string& command);
/// Runs a command that must succeed; records a test failure with its output otherwise.
std::string MustRun(const std::string& command);
/// Quotes a path for the shell.
std::string Quote(const std::string& s);

/// Makes a sine-tone AAC file with ffmpeg (`seconds` long at `rate` Hz, `channels`); `extra` is
/// put before the output name (e.g. "-movflags +faststart -metadata title=T").
void MakeAacFile(const std::string& path, double seconds, int rate, int channels,
                 const std::string& extra = "");
/// Makes an MPEG-4 video file (test pattern, `seconds` long), with an AAC track when `withAudio`.
void MakeVideoFile(const std::string& path, double seconds, bool withAudio, const std::string& extra = "");

/// One packet as ffprobe reports it.
struct ProbePacket {
  int64_t size = 0;
  int64_t duration = 0;
  int64_t pts = 0;
  int64_t dts = 0;
  bool key = false;
};
/// The packets of stream `index` of `path`, in file order.
std::vector<ProbePacket> ProbePackets(const std::string& path, int index);
/// key=value pairs of `-show_entries <entries>` for one stream (e.g. "stream=codec_type,time_base").
std::map<std::string, std::string> ProbeStream(const std::string& path, int index);
/// Format tags (title, artist, ...) as ffprobe reports them.
std::map<std::string, std::string> ProbeTags(const std::string& path);
/// ffprobe's warnings and errors on reading every packet of the file; empty when clean.
std::string ProbeWarnings(const std::string& path);

/// What the mp4box npm package makes of a file.
struct Mp4boxView {
  bool available = false;             // false: the package is not installed
  std::vector<std::string> problems;  // errors, boxes not read to their end: must be empty
  std::vector<std::string> tracks;    // "id=1 samples=43 timescale=44100 codec=mp4a.40.2"
  std::vector<std::string> boxes;     // box paths, "moov/trak/mdia"
  bool HasBox(const std::string& boxPath) const;
};
Mp4boxView Mp4boxParse(const std::string& path);
/// Skips the calling test when the mp4box package is missing (the only oracle allowed to be).
#define MP4BOX_OR_SKIP(view) \
  if (!(view).available) GTEST_SKIP() << "mp4box npm package not installed in .tools/node_modules"

/// `ffmpeg -map 0:v -c copy -f framemd5` of the file: a checksum per video packet.
std::string VideoFrameMd5(const std::string& path);
/// Decodes the file with faad to a WAV file; returns faad's output, and fails the test when faad
/// reports an error.
std::string FaadDecode(const std::string& in, const std::string& wavOut);

std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace mp4_test
