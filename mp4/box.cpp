/*
 * Decodes box headers and walks the children of a box without leaving the range it was given.
 * ParseBoxHeader does the size checks for nested and top-level boxes alike; ForEachChild builds on
 * it and hands each child's body to a callback, and FindChild is a search on top of that walk.
 * Errors are passed up as results, except in FindChild, which turns them into a plain yes or no.
 */
#include "mp4/box.h"

#include <algorithm>
#include <string>

#include "mp4/source.h"

namespace mp4 {

Result<BoxHeader> ReadBoxHeader(ByteReader& r, bool topLevel) {
  return ParseBoxHeader(r, r.remaining(), topLevel);
}

Result<BoxHeader> ParseBoxHeader(ByteReader& r, uint64_t available, bool topLevel) {
  BoxHeader h;
  h.offset = r.offset();
  uint32_t size32;
  if (!r.U32(size32) || !r.U32(h.type.value)) return Error::Truncated("box header cut off");
  h.headerSize = 8;
  if (size32 == 1) {
    if (!r.U64(h.size)) return Error::Truncated("64-bit box size cut off");
    h.headerSize = 16;
  } else if (size32 == 0) {
    if (!topLevel) return Error::Invalid("box '" + h.type.str() + "' of size 0 inside another box");
    h.size = available;
    h.toEnd = true;
  } else {
    h.size = size32;
  }
  if (h.type == FourCC("uuid")) {
    if (!r.Skip(16)) return Error::Truncated("uuid box user type cut off");
    h.headerSize += 16;
  }
  // Callers subtract headerSize from size to get the body length; without this check a size of 4
  // would wrap around to a huge value.
  if (h.size < h.headerSize) return Error::Invalid("box '" + h.type.str() + "' smaller than its header");
  if (h.size > available) {
    std::string what = "box '" + h.type.str() + "' at " + std::to_string(h.offset) + " larger than " +
                       (topLevel ? "the file" : "its parent");
    return topLevel ? Error::Truncated(what) : Error::Invalid(what);
  }
  return h;
}

Result<void> ForEachChild(ByteReader container, int depth,
                          const std::function<Result<void>(const BoxHeader&, ByteReader)>& visit) {
  if (depth > kMaxBoxDepth) return Error::Invalid("boxes nested too deeply");
  size_t count = 0;
  while (container.remaining() >= 8) {
    if (++count > kMaxChildBoxes) return Error::Invalid("too many boxes in one container");
    MP4_TRY_ASSIGN(BoxHeader h, ReadBoxHeader(container, false));
    ByteReader body;
    // Sub also moves the container past the child, so the next round starts at the following
    // header whatever the visitor did with its own copy of the body.
    if (!container.Sub(h.size - h.headerSize, body)) return Error::Invalid("box body cut off");
    MP4_TRY(visit(h, body));
  }
  return {};
}

// In the full-box form bytes 4 to 7 hold the size of the first child instead, as version and flags
// come first.
bool IsQuickTimeMeta(std::span<const uint8_t> b) {
  return b.size() >= 8 && b[4] == 'h' && b[5] == 'd' && b[6] == 'l' && b[7] == 'r';
}

Result<BoxHeader> ReadTopLevelBoxHeader(const ByteSource& source, uint64_t offset) {
  uint8_t buf[32];  // the longest header: 64-bit size and a uuid user type
  // Near the end of the file fewer than 32 bytes are read. The offset must not exceed the source
  // size, or the subtraction wraps.
  const size_t n = static_cast<size_t>(std::min<uint64_t>(sizeof buf, source.size() - offset));
  MP4_TRY(source.ReadAt(offset, std::span<uint8_t>(buf, n)));
  ByteReader r(std::span<const uint8_t>(buf, n), offset);
  return ParseBoxHeader(r, source.size() - offset, true);
}

bool FindChild(ByteReader container, FourCC type, ByteReader& body) {
  bool found = false;
  auto r = ForEachChild(container, 0, [&](const BoxHeader& h, ByteReader b) -> Result<void> {
    if (!found && h.type == type) {
      body = b;
      found = true;
    }
    return {};
  });
  (void)r;  // a damaged sibling after the wanted child does not hide it
  return found;
}

}  // namespace mp4
