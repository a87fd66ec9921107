/*
 * Reads the four-part file version out of the encoder library's version resource and puts it
 * behind the codec's name. Each step that fails gives no version, and the text then goes without
 * numbers.
 */
#include "export/codec_tool_text.h"

#include <cstdio>
#include <new>
#include <vector>

#include "platform/version_info.h"
#include "contract/guarded.h"

namespace quarn {
namespace {

std::optional<FileVersionParts> EncoderLibraryVersion(const char* file) {
  uint32_t handle = 0;
  const uint32_t size = platform::GetFileVersionInfoSize(file, &handle);
  if (size == 0) return std::nullopt;
  std::vector<uint8_t> block;
  if (!GuardedRun([&] { block.assign(size, 0); })) return std::nullopt;
  if (!platform::GetFileVersionInfo(file, handle, size, block.data())) return std::nullopt;
  void* fixed = nullptr;
  uint32_t length = 0;
  if (!platform::VerQueryValue(block.data(), "\\", &fixed, &length) ||
      length < sizeof(platform::FixedFileInfo))
    return std::nullopt;
  // `fixed` points into `block`, so the parts are copied out before it goes. Each 32-bit half
  // packs two, the higher on top: fileVersionMS 0x00030002 gives 3 and 2.
  const auto* info = static_cast<const platform::FixedFileInfo*>(fixed);
  return FileVersionParts{
      static_cast<uint16_t>(info->fileVersionMS >> 16), static_cast<uint16_t>(info->fileVersionMS),
      static_cast<uint16_t>(info->fileVersionLS >> 16), static_cast<uint16_t>(info->fileVersionLS)};
}

}  // namespace

std::string FormatCodecToolText(const std::optional<FileVersionParts>& version) {
  if (!version) return "Quarn AAC Codec";
  // Four parts of 65535 make 39 characters and the terminator, which fits.
  char text[64];
  std::snprintf(text, sizeof text, "Quarn AAC Codec %d.%d.%d.%d", (*version)[0], (*version)[1], (*version)[2],
                (*version)[3]);
  return text;
}

std::string CodecToolText(const std::string& libraryPath) {
  return FormatCodecToolText(EncoderLibraryVersion(libraryPath.c_str()));
}

}  // namespace quarn
