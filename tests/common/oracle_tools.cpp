/*
 * Builds shell command lines for the media tools, runs them, and turns the text they print into
 * values that tests can compare. Most helpers go through MustRun, which records a test failure on
 * a bad exit status but still returns the output, so parsing carries on with whatever was printed.
 * Where a bad status needs different handling, Run is called directly. Paths pass through Quote
 * before they enter a command, while the `extra` arguments go in raw so that they can hold several
 * options.
 */
#include "tests/common/oracle_tools.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace mp4_test {

// A single quote cannot be escaped inside single quotes, so each one closes the string, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string MustRun(const std::string& command) {
  RunResult r = Run(command);
  if (r.status != 0) ADD_FAILURE() << "command failed (" << r.status << "): " << command << "\n" << r.output;
  return r.output;
}

void MakeAacFile(const std::string& path, double seconds, int rate, int channels, const std::string& extra) {
  MustRun("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:sample_rate=" + std::to_string(rate) +
          ":duration=" + std::to_string(seconds) + " -ac " + std::to_string(channels) +
          " -c:a aac -b:a 96k " + extra + " " + Quote(path));
}

// ffmpeg applies options to the next file named, so the optional sine input has to be added before
// the codec options, which belong to the output.
void MakeVideoFile(const std::string& path, double seconds, bool withAudio, const std::string& extra) {
  std::string dur = std::to_string(seconds);
  std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=10:duration=" + dur;
  if (withAudio) cmd += " -f lavfi -i sine=frequency=660:sample_rate=44100:duration=" + dur;
  cmd += " -c:v mpeg4 -q:v 5";
  cmd += withAudio ? " -c:a aac -b:a 64k" : "";
  MustRun(cmd + " " + extra + " " + Quote(path));
}

namespace {

// Splits at the first '=' only, so "title=a=b" gives the key "title" with the value "a=b". Fields
// without '=' are dropped, and a repeated key keeps its last value.
std::map<std::string, std::string> ParseCompact(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  std::map<std::string, std::string> kv;
  std::stringstream ss(line);
  std::string field;
  while (std::getline(ss, field, '|')) {
    auto eq = field.find('=');
    if (eq != std::string::npos) kv[field.substr(0, eq)] = field.substr(eq + 1);
  }
  return kv;
}

// Absent values count as 0, so a caller cannot tell an unknown timestamp from a real zero. Other
// text that does not start with a number makes std::stoll throw.
int64_t ToInt(const std::string& s) { return s.empty() || s == "N/A" ? 0 : std::stoll(s); }

}  // namespace

std::vector<ProbePacket> ProbePackets(const std::string& path, int index) {
  std::string out =
      MustRun("ffprobe -v error -select_streams " + std::to_string(index) +
              " -show_entries packet=size,duration,pts,dts,flags -of compact=p=0 " + Quote(path));
  std::vector<ProbePacket> packets;
  std::stringstream ss(out);
  std::string line;
  while (std::getline(ss, line)) {
    if (line.find("size=") == std::string::npos) continue;  // a decoder message, not a packet
    auto kv = ParseCompact(line);
    ProbePacket p;
    // Looking up a field that was not printed yields an empty string, which ToInt reads as 0.
    p.size = ToInt(kv["size"]);
    p.duration = ToInt(kv["duration"]);
    p.pts = ToInt(kv["pts"]);
    p.dts = ToInt(kv["dts"]);
    p.key = kv["flags"].find('K') != std::string::npos;
    packets.push_back(p);
  }
  return packets;
}

std::map<std::string, std::string> ProbeStream(const std::string& path, int index) {
  return ParseCompact(MustRun("ffprobe -v error -select_streams " + std::to_string(index) +
                              " -show_streams -of compact=p=0 " + Quote(path)));
}

std::map<std::string, std::string> ProbeTags(const std::string& path) {
  auto kv =
      ParseCompact(MustRun("ffprobe -v error -show_entries format_tags -of compact=p=0 " + Quote(path)));
  std::map<std::string, std::string> tags;
  for (auto& [k, v] : kv)
    if (k.rfind("tag:", 0) == 0) tags[k.substr(4)] = v;
  return tags;
}

// The order of redirections matters: stderr is pointed at the pipe before stdout goes to
// /dev/null; swapped, both would be lost. The braces keep them apart from the redirection Run adds
// itself.
std::string ProbeWarnings(const std::string& path) {
  // stderr to the pipe, the JSON itself thrown away
  RunResult r = Run("{ ffprobe -v warning -show_packets -show_streams -show_format -of json " + Quote(path) +
                    " 2>&1 >/dev/null; }");
  // The failure comes back as text, so a test that expects an empty result fails with the reason
  // shown.
  if (r.status != 0) return "ffprobe failed: " + r.output;
  // ffprobe has no decoder for RTP hint tracks and says so for every one, ours or ffmpeg's own
  // (-movflags rtphint); that line is dropped for streams that are hint tracks.
  std::string kept;
  std::stringstream ss(r.output);
  std::string line;
  const std::string unsupported = "Unsupported codec with id 0 for input stream ";
  // The stream index is parsed only once the prefix has matched, and each match costs another
  // ffprobe run to check the stream's tag.
  while (std::getline(ss, line)) {
    if (line.rfind(unsupported, 0) == 0 &&
        ProbeStream(path, std::stoi(line.substr(unsupported.size())))["codec_tag_string"] == "rtp ")
      continue;
    kept += line + "\n";
  }
  return kept;
}

bool Mp4boxView::HasBox(const std::string& boxPath) const {
  for (const auto& b : boxes)
    if (b == boxPath) return true;
  return false;
}

Mp4boxView Mp4boxParse(const std::string& path) {
  Mp4boxView v;
  const std::string module = std::string(QUARN_SOURCE_DIR) + "/.tools/node_modules/mp4box";
  // Returning here leaves `available` false, which MP4BOX_OR_SKIP turns into a skipped test.
  if (!std::filesystem::exists(module + "/package.json")) return v;
  v.available = true;
  std::string out = MustRun("node " + Quote(std::string(QUARN_SOURCE_DIR) + "/tests/mp4/mp4box_check.js") +
                            " " + Quote(path) + " " + Quote(module));
  std::stringstream ss(out);
  std::string line;
  while (std::getline(ss, line)) {
    if (line.rfind("problem: ", 0) == 0) v.problems.push_back(line.substr(9));
    if (line.rfind("track: ", 0) == 0) v.tracks.push_back(line.substr(7));
    if (line.rfind("box: ", 0) == 0) v.boxes.push_back(line.substr(5));
  }
  return v;
}

// With -c copy the checksums cover the coded packets, not decoded pictures, so they show whether
// the video data was carried over unchanged.
std::string VideoFrameMd5(const std::string& path) {
  std::string out = MustRun("ffmpeg -nostdin -v error -i " + Quote(path) + " -map 0:v -c copy -f framemd5 -");
  // Keep the packet lines only; the header names the input.
  std::stringstream ss(out);
  std::string line, packets;
  while (std::getline(ss, line))
    if (!line.empty() && line[0] != '#') packets += line + "\n";
  return packets;
}

std::string FaadDecode(const std::string& in, const std::string& wavOut) {
  RunResult r = Run("faad -o " + Quote(wavOut) + " " + Quote(in));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("Error"), std::string::npos) << r.output;
  // A plain WAV header takes 44 bytes, so a larger file holds samples too. Checking existence
  // first keeps file_size from throwing when nothing was written.
  EXPECT_GT(std::filesystem::exists(wavOut) ? std::filesystem::file_size(wavOut) : 0, 44u) << r.output;
  return r.output;
}

// A file that cannot be opened gives an empty vector, just as an empty file does.
std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace mp4_test
