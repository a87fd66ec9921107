// The tool text written into every exported file: "Quarn AAC Codec a.b.c.d" from the file
// version of the encoder library, or "Quarn AAC Codec" alone when it carries none.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace quarn {

/// The four 16-bit parts of a file version, most significant first.
using FileVersionParts = std::array<uint16_t, 4>;

std::string FormatCodecToolText(const std::optional<FileVersionParts>& version);

/// The text for the encoder library file at `libraryPath`.
std::string CodecToolText(const std::string& libraryPath);

}  // namespace quarn
