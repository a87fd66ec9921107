// A reader of the plug-in with the interfaces a host uses on it.
#pragma once

#include <string>

#include "host/session/ref.h"
#include "host/session/session.h"

namespace host {

struct ReaderHandle {
  Ref<quarn::IUnknown> identity;
  Ref<quarn::IStreamSession> session;
  Ref<quarn::IPcmSource> pcm;
  Ref<quarn::IStreamInfo> info;
  Ref<quarn::ITagReader> tags;
  Ref<quarn::IFrameCounter> frames;
  Ref<quarn::ISeekable> seek;
  Ref<quarn::IBitRateInfo> bitRate;
  Ref<quarn::IFileDetails> details;

  /// CreateReader for `path`; on refusal false with the reason in `error`.
  bool Create(Session& session, const std::string& path, std::string* error);
};

}  // namespace host
