// Box headers and the bounded walk over the children of a box.
#pragma once

#include <cstdint>
#include <functional>

#include "mp4/byte_reader.h"
#include "mp4/result.h"
#include "mp4/types.h"

namespace mp4 {

/// Deepest nesting the parsers follow; real files stay below 12.
inline constexpr int kMaxBoxDepth = 24;
/// Most children one box may have before the walk gives up on it.
inline constexpr size_t kMaxChildBoxes = 8192;

struct BoxHeader {
  FourCC type;
  uint64_t offset = 0;      // file offset of the first byte of the box
  uint64_t size = 0;        // whole box, header included
  uint32_t headerSize = 0;  // 8, or 16 with a 64-bit size; plus 16 for a `uuid` user type
  bool toEnd = false;       // size 0 at the top level: the box runs to the end of the file
};

/// Reads a box header from `r` and checks the size against what `r` holds: the box must fit in
/// its parent (Invalid otherwise; a 64-bit or zero size is allowed where the format allows it,
/// size 0 only when `topLevel`). On success `r` is positioned after the header.
Result<BoxHeader> ReadBoxHeader(ByteReader& r, bool topLevel);
/// The same, for a header read into a small buffer: `available` is what the enclosing range
/// (the rest of the file) holds from the start of the box.
Result<BoxHeader> ParseBoxHeader(ByteReader& r, uint64_t available, bool topLevel);

/// Calls `visit(header, body)` for every child box in `container` (body bounded by the child).
/// Fewer than 8 bytes left at the end are padding and ignored. Fails on a damaged child header,
/// past kMaxChildBoxes children, or when `depth` exceeds kMaxBoxDepth; stops at the first error
/// `visit` returns.
Result<void> ForEachChild(ByteReader container, int depth,
                          const std::function<Result<void>(const BoxHeader&, ByteReader)>& visit);

/// Finds the first direct child of the given type; false when there is none or the children
/// cannot be walked.
bool FindChild(ByteReader container, FourCC type, ByteReader& body);

/// `meta` is a full box in MP4 files but a plain container in QuickTime ones; the QuickTime form
/// starts straight with a child box, recognisable by the `hdlr` type at bytes 4..7 of the body.
bool IsQuickTimeMeta(std::span<const uint8_t> metaBody);

class ByteSource;
/// Reads the header of the top-level box at `offset` of a file; see ParseBoxHeader.
Result<BoxHeader> ReadTopLevelBoxHeader(const ByteSource& source, uint64_t offset);

/// Reads version and flags of a full box.
[[nodiscard]] inline bool ReadFullBoxHeader(ByteReader& r, uint8_t& version, uint32_t& flags) {
  return r.U8(version) && r.U24(flags);
}

}  // namespace mp4
