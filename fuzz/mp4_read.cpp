// The MP4 reader on bytes in memory: open, walk every track and sample, frame AAC samples as
// ADTS, read the tags, and dump the box tree. Any input must end in a result, never a fault.
#include <cstdint>
#include <sstream>

#include "mp4/mp4.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  std::ostringstream dump;
  mp4::DumpBoxes(bytes, dump);
  auto reader = mp4::Reader::OpenMemory(bytes);
  if (!reader.ok()) return 0;
  const mp4::Reader& r = *reader;
  for (size_t i = 0; i < r.TrackCount(); ++i) {
    const mp4::TrackInfo& t = r.Track(i);
    if (r.TrackById(t.id) == nullptr && t.id != 0) __builtin_trap();
    uint64_t end = 0;
    for (uint32_t id = 1; id <= t.sampleCount; ++id) {
      auto s = r.ReadSample(t.id, id);
      auto time = r.SampleTime(t.id, id);
      if (s.ok() && time.ok()) {
        if (s->bytes.size() != s->size || *time != s->startTime) __builtin_trap();
        if (s->duration > 0 && r.SampleIdFromTime(t.id, s->startTime) != id) __builtin_trap();
        end = s->startTime + s->duration;
      }
      if (mp4::IsAacObjectType(t.objectType))
        (void)mp4::MakeAdtsFrameFromSample(r, t.id, id, mp4::AdtsVersion::Mpeg2);
    }
    (void)r.ReadSample(t.id, 0);
    (void)r.ReadSample(t.id, t.sampleCount + 1);
    (void)r.SampleIdFromTime(t.id, end);
    if (t.decoderConfig) (void)mp4::ParseAudioConfig(*t.decoderConfig);
  }
  for (auto tag :
       {mp4::Tag::Title, mp4::Tag::Artist, mp4::Tag::Album, mp4::Tag::Year, mp4::Tag::Genre, mp4::Tag::Tool})
    (void)r.GetTag(tag);
  return 0;
}
