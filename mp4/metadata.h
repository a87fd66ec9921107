// The metadata item table (one table for reading and writing) and the ID3v1 genre names.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "mp4/types.h"

namespace mp4 {

struct MetadataItemKind {
  Tag tag;
  FourCC box;        // the `ilst` item box that holds it
  const char* name;  // for the box dump
};

/// Every Tag and the `ilst` item box it lives in; reading and writing both go through it.
inline constexpr std::array<MetadataItemKind, 6> kMetadataItems = {{
    {Tag::Title, FourCC("\xA9nam"), "title"},
    {Tag::Artist,
     FourCC("\xA9"
            "ART"),
     "artist"},
    {Tag::Album,
     FourCC("\xA9"
            "alb"),
     "album"},
    {Tag::Year,
     FourCC("\xA9"
            "day"),
     "year"},
    {Tag::Genre, FourCC("\xA9gen"), "genre"},
    {Tag::Tool, FourCC("\xA9too"), "tool"},
}};

/// The numeric genre item: an ID3v1 genre number plus one.
inline constexpr FourCC kNumericGenreBox("gnre");

/// The `ilst` item of a tag.
constexpr FourCC MetadataBoxOf(Tag tag) { return kMetadataItems[static_cast<size_t>(tag)].box; }
/// The tag an `ilst` item box holds, or nullopt.
std::optional<Tag> TagOfMetadataBox(FourCC box);

/// Name of an ID3v1 genre number (0-based, as in ID3v1; `gnre` stores it plus one), or nullopt
/// outside the table.
std::optional<std::string_view> Id3v1GenreName(unsigned number);

}  // namespace mp4
