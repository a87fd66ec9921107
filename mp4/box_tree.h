// BoxNode: an editable tree of boxes, for changing a `moov` while keeping what is not changed.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "mp4/byte_reader.h"
#include "mp4/byte_writer.h"
#include "mp4/result.h"
#include "mp4/types.h"

namespace mp4 {

/// A box kept as bytes, or a container whose children are boxes of their own. Leaves (every
/// box the editor does not need to look into, unknown ones included) are kept byte for byte.
struct BoxNode {
  FourCC type;
  bool container = false;
  /// Leaf: the whole body (a `uuid` user type included). Container: the bytes before the
  /// children (the version and flags of `meta`), usually none.
  std::vector<uint8_t> data;
  std::vector<BoxNode> children;
  std::vector<uint8_t> tail;  // container: bytes after the last child too short to be a box

  static BoxNode Leaf(FourCC type, std::vector<uint8_t> body);
  static BoxNode Container(FourCC type);

  BoxNode* Child(FourCC t);
  const BoxNode* Child(FourCC t) const;
  /// Follows a path of child types; null when a step is missing.
  BoxNode* Path(std::initializer_list<FourCC> path);
  /// The child of that type, appended as an empty container when missing.
  BoxNode& ChildOrAdd(FourCC t);
  void RemoveChildren(FourCC t);

  uint64_t Size() const;  // serialised size, header included
  void Serialize(ByteWriter& out) const;
};

/// Parses the body of box `type` into a tree. The containers it opens are the ones an edit of
/// `moov` reaches (trak, mdia, minf, stbl, udta, meta, ilst, edts, dinf, tref, hnti, hinf).
Result<BoxNode> ParseBoxTree(FourCC type, ByteReader body, int depth = 0);

}  // namespace mp4
