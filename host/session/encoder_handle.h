// An encoder of the plug-in with the interfaces a host uses on it.
#pragma once

#include <string>

#include "host/session/ref.h"
#include "host/session/session.h"

namespace host {

struct EncoderHandle {
  Ref<quarn::IAudioFile> file;
  Ref<quarn::IStreamSession> session;
  Ref<quarn::IPcmSink> sink;
  Ref<quarn::ITagWriter> tags;
  Ref<quarn::ISourceLength> length;
  /// The encoder's settings record as it stands; null when the plug-in does not answer it.
  Ref<quarn::ISettingsRecord> record;

  /// CreateEncoder for a source format; false with the reason in `error`.
  bool Create(Session& session, const quarn::PcmFormat& source, std::string* error);
};

}  // namespace host
