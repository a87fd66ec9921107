/*
 * Has the session's factory create an encoder, then queries that one object for its other
 * interfaces, all of them required except the settings record.
 */
#include "host/session/encoder_handle.h"

namespace host {

bool EncoderHandle::Create(Session& s, const quarn::PcmFormat& source, std::string* error) {
  Ref<quarn::IStatus> status;
  s.EncoderFactory()->CreateEncoder(file.out(), &source, status.out());
  // The pointer alone decides success; the status object is not examined.
  if (!file) {
    if (error) *error = "the plug-in made no encoder";
    return false;
  }
  session = QueryRef<quarn::IStreamSession>(file.get());
  sink = QueryRef<quarn::IPcmSink>(file.get());
  tags = QueryRef<quarn::ITagWriter>(file.get());
  length = QueryRef<quarn::ISourceLength>(file.get());
  record = QueryRef<quarn::ISettingsRecord>(file.get());
  if (!session || !sink || !tags || !length) {
    if (error) *error = "the encoder lacks an interface a host needs";
    return false;
  }
  return true;
}

}  // namespace host
