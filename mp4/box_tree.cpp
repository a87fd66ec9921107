/*
 * Turns box bytes into a tree of BoxNode values that can be searched and edited, and writes the
 * tree back. ParseBoxTree opens only the container types listed here and keeps other bodies as raw
 * bytes. Sizes are not stored: Size works them out from the current contents, so an edit anywhere
 * in the tree is reflected in the headers of its ancestors when Serialize runs.
 */
#include "mp4/box_tree.h"

#include <algorithm>

#include "mp4/box.h"

namespace mp4 {
namespace {

// Apart from `meta`, a type listed here must have its first child at the very start of its body,
// because ParseBoxTree reads a box header there at once.
bool IsEditableContainer(FourCC t) {
  static constexpr FourCC kTypes[] = {"moov", "trak", "mdia", "minf", "stbl", "udta", "meta",
                                      "ilst", "edts", "dinf", "tref", "hnti", "hinf"};
  return std::find(std::begin(kTypes), std::end(kTypes), t) != std::end(kTypes);
}

}  // namespace

BoxNode BoxNode::Leaf(FourCC type, std::vector<uint8_t> body) {
  BoxNode n;
  n.type = type;
  n.data = std::move(body);
  return n;
}

BoxNode BoxNode::Container(FourCC type) {
  BoxNode n;
  n.type = type;
  n.container = true;
  return n;
}

BoxNode* BoxNode::Child(FourCC t) {
  for (auto& c : children)
    if (c.type == t) return &c;
  return nullptr;
}

const BoxNode* BoxNode::Child(FourCC t) const {
  for (const auto& c : children)
    if (c.type == t) return &c;
  return nullptr;
}

BoxNode* BoxNode::Path(std::initializer_list<FourCC> path) {
  BoxNode* n = this;
  for (FourCC t : path) {
    n = n->Child(t);
    if (!n) return nullptr;
  }
  return n;
}

// Appending can reallocate `children`, so pointers and references to its siblings obtained earlier
// must not be used afterwards.
BoxNode& BoxNode::ChildOrAdd(FourCC t) {
  if (BoxNode* c = Child(t)) return *c;
  children.push_back(Container(t));
  return children.back();
}

void BoxNode::RemoveChildren(FourCC t) {
  children.erase(
      std::remove_if(children.begin(), children.end(), [&](const BoxNode& c) { return c.type == t; }),
      children.end());
}

// The total includes the 8 extra bytes of a 64-bit size field when they are needed: 0xFFFFFFFF
// stays as it is, 0x100000000 becomes 0x100000008. Serialize tests the same limit on this result,
// so both agree on the header form.
uint64_t BoxNode::Size() const {
  uint64_t size = 8 + data.size() + tail.size();
  for (const auto& c : children) size += c.Size();
  return size > UINT32_MAX ? size + 8 : size;
}

void BoxNode::Serialize(ByteWriter& out) const {
  const uint64_t size = Size();
  if (size > UINT32_MAX) {
    out.U32(1);
    out.Type(type);
    out.U64(size);
  } else {
    out.U32(static_cast<uint32_t>(size));
    out.Type(type);
  }
  out.Bytes(data);
  for (const auto& c : children) c.Serialize(out);
  out.Bytes(tail);
}

Result<BoxNode> ParseBoxTree(FourCC type, ByteReader body, int depth) {
  if (depth > kMaxBoxDepth) return Error::Invalid("boxes nested too deeply");
  BoxNode node;
  node.type = type;
  if (!IsEditableContainer(type)) {
    node.data.assign(body.rest().begin(), body.rest().end());
    return node;
  }
  node.container = true;
  if (type == FourCC("meta")) {
    // Full-box form: keep version and flags as the prefix (QuickTime form has none).
    auto b = body.rest();
    if (!IsQuickTimeMeta(b) && b.size() >= 4) {
      node.data.assign(b.begin(), b.begin() + 4);
      (void)body.Skip(4);
    }
  }
  size_t count = 0;
  while (body.remaining() >= 8) {
    if (++count > kMaxChildBoxes) return Error::Invalid("too many boxes in one container");
    const size_t start = body.position();
    MP4_TRY_ASSIGN(BoxHeader h, ReadBoxHeader(body, false));
    ByteReader childBody;
    if (!body.Sub(h.size - h.headerSize, childBody)) return Error::Invalid("box body cut off");
    // For `uuid`, headerSize includes the 16-byte user type, so the copy starts 16 bytes before
    // the end of the header. A 40-byte box with a 24-byte header yields 32 bytes from its offset
    // 8, and Size adds the plain 8-byte header again.
    if (h.type == FourCC("uuid")) {
      // Keep the user type with the body so the box is written back unchanged.
      auto raw =
          body.all().subspan(start + h.headerSize - 16, static_cast<size_t>(h.size) - h.headerSize + 16);
      node.children.push_back(BoxNode::Leaf(h.type, std::vector<uint8_t>(raw.begin(), raw.end())));
      continue;
    }
    MP4_TRY_ASSIGN(BoxNode child, ParseBoxTree(h.type, childBody, depth + 1));
    node.children.push_back(std::move(child));
  }
  // A few trailing bytes (QuickTime ends some lists with a 32-bit zero) are kept as they were.
  node.tail.assign(body.rest().begin(), body.rest().end());
  return node;
}

}  // namespace mp4
