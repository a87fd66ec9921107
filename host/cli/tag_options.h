// The tag options of encode, listed once: the option, what it sets on the encoder, and the
// tag of the input file it takes the place of.
#pragma once

#include "contract/interfaces.h"
#include "host/cli/pcm_file.h"

namespace host {

struct TagOption {
  const char* option;
  const char* valueName;
  PcmTag fileTag;
  void (QUARN_THISCALL quarn::ITagWriter::*setter)(const char*);
};

inline constexpr TagOption kTagOptions[] = {
    {"--title", "T", PcmTag::Title, &quarn::ITagWriter::SetTitle},
    {"--artist", "A", PcmTag::Artist, &quarn::ITagWriter::SetArtist},
    {"--album", "B", PcmTag::Album, &quarn::ITagWriter::SetAlbum},
    {"--year", "Y", PcmTag::Year, &quarn::ITagWriter::SetYear},
    {"--genre", "G", PcmTag::Genre, &quarn::ITagWriter::SetGenre},
};

}  // namespace host
