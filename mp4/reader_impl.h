// What a Reader holds after parsing; shared with the writer and the whole-file rewriters.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mp4/box.h"
#include "mp4/boxes.h"
#include "mp4/reader.h"
#include "mp4/sample_table.h"
#include "mp4/source.h"

namespace mp4 {

struct Reader::Impl {
  std::unique_ptr<ByteSource> source;
  std::vector<BoxHeader> topLevel;  // every top-level box in file order
  BoxHeader moov;                   // the `moov` in use (the last complete one)
  MovieHeader movie;
  std::vector<TrackInfo> tracks;
  std::vector<SampleTable> tables;  // parallel to tracks; empty for a track with a table error
  std::array<std::optional<std::string>, 6> tags;
  struct FreeformTag {
    std::string mean, name, value;
  };
  std::vector<FreeformTag> freeform;  // `----` items, the first of each mean and name
  bool topLevelComplete = true;       // the top-level boxes tile the file exactly

  const FreeformTag* FindFreeform(std::string_view mean, std::string_view name) const;
  const TrackInfo* Find(uint32_t trackId, size_t* index = nullptr) const;
  /// Reads the bytes of the `moov` in use.
  Result<std::vector<uint8_t>> MoovBytes() const;
};

class ReaderAccess {
 public:
  static const Reader::Impl& Of(const Reader& r) { return *r.impl_; }
};

}  // namespace mp4
