// What a Writer holds while it writes; shared with the hinters through WriterAccess.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "mp4/box_tree.h"
#include "mp4/output_file.h"
#include "mp4/reader.h"
#include "mp4/reader_impl.h"
#include "mp4/table_writer.h"
#include "mp4/writer.h"

namespace mp4 {

/// A track added by this Writer: its description and the samples written so far.
struct NewTrack {
  uint32_t id = 0;
  FourCC handler;
  uint32_t timeScale = 0;
  uint8_t objectType = 0;
  std::optional<std::vector<uint8_t>> esConfig;
  SampleList samples;
  uint64_t chunkDuration = 0;  // of the chunk being filled
  // The part of the media that is presented (an edit list of one entry), in media units;
  // without one, all of it.
  struct Edit {
    uint64_t mediaTime = 0, duration = 0;
  };
  std::optional<Edit> edit;

  // A hint track brings its own sample entry and media header, and boxes for the `trak`
  // (`tref`, `udta`); an audio track gets `mp4a` and `smhd` built at Close.
  std::vector<uint8_t> sampleEntryBox;
  std::vector<uint8_t> mediaHeaderBox;
  std::vector<BoxNode> extraTrackBoxes;
};

struct Writer::Impl {
  struct KnownTrack {
    uint32_t id;
    FourCC type;
    uint8_t objectType;
  };

  std::string path;
  OutputFile file;
  bool modifying = false;
  uint64_t oldMoovOffset = 0;  // Modify: the `moov` that becomes `free` once the new one is on disk
  BoxNode moov;                // the movie as it was (Modify) or a bare one (Create)
  uint32_t movieTimeScale = 1000;
  uint64_t baseMovieDuration = 0;
  uint32_t nextTrackId = 1;
  std::vector<KnownTrack> existing;
  std::optional<Reader> original;  // Modify: the file as it was, for hinting its tracks
  std::vector<NewTrack> tracks;
  // Nothing is written to a modified file before the first sample or Close: a refused or
  // abandoned modification leaves it byte for byte as it was.
  std::optional<std::pair<uint64_t, std::vector<uint8_t>>> pendingSizePatch;  // a last box of size 0
  bool mediaStarted = false;
  uint64_t mdatStart = 0;  // where the 16 bytes reserved for the `mdat` header begin
  uint32_t lastWrittenTrack = 0;
  std::optional<uint8_t> audioProfile;
  std::array<std::optional<std::string>, 6> tags;
  struct FreeformItem {
    std::string mean, name, text;
  };
  std::vector<FreeformItem> freeform;
  std::optional<Error> failure;  // a write failed: nothing more is accepted
  bool closed = false;
  // Modify: what gives the file back as it was: its length before this add, and the bytes it
  // changed below that length, with what they were and what they became.
  struct Overwritten {
    uint64_t offset;
    std::vector<uint8_t> was, now;
  };
  uint64_t originalSize = 0;
  std::vector<Overwritten> overwritten;
  bool givenBack = false;

  NewTrack* FindNew(uint32_t id);
  Result<void> Usable() const;
  Result<void> PrepareAppend();   // applies the pending size patch
  Result<void> StartMediaData();  // writes the `mdat` placeholder before the first sample
  // A write that failed: nothing more is accepted, and a modified file is given back at once.
  Error Fail(Error error);
  // Cuts a modified file back to its old length and puts back what was overwritten; closes
  // the file (a new one is left to its caller to remove). Once only.
  Result<void> GiveBack();
};

/// The movie of a file as a tree, when all of the file is understood: every sample table
/// sound, no fragments, no track whose data lies in other files; else Invalid, saying why.
Result<BoxNode> WholeMovie(const Reader::Impl& r);

/// The `iods` of a movie, added empty right after its `mvhd` when missing.
BoxNode& ObjectDescriptorBox(BoxNode& moov);

class WriterAccess {
 public:
  static Writer::Impl& Of(Writer& w) { return *w.impl_; }
  /// Adds a track with the next free id; the caller fills in the rest.
  static NewTrack& AddTrack(Writer& w, FourCC handler, uint32_t timeScale);
};

}  // namespace mp4
