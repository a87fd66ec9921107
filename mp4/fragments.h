// Movie fragments: the samples that `moof` boxes add to the tracks of a fragmented file.
#pragma once

#include "mp4/reader_impl.h"

namespace mp4 {

/// Appends the samples of every top-level `moof` (in file order) to the tables of their tracks,
/// with the defaults of `moov/mvex/trex` and of each `tfhd`, and brings the tracks' sample counts
/// and durations up to date. `moovBody` is the body of the `moov` in use. A damaged fragment
/// gives its track a sampleTableError (its samples cannot be read), as a damaged table does;
/// a fragment of a track the movie does not have is skipped. Fails only on a read error.
Result<void> ReadMovieFragments(Reader::Impl& impl, ByteReader moovBody);

}  // namespace mp4
