/*
 * Gets an encoder from the plug-in's factory and collects the interfaces a host uses. Success is
 * judged by the encoder pointer and the four queries, not by the status, which is released either
 * way.
 */
#include "host/encoder_handle.h"

namespace host {

bool EncoderHandle::Create(Session& s, const quarn::PcmFormat& source, std::string* error) {
  quarn::IAudioFile* encoder = nullptr;
  quarn::IStatus* status = nullptr;
  s.EncoderFactory()->CreateEncoder(&encoder, &source, &status);
  if (status) status->Release();
  if (!encoder) {
    if (error) *error = "the plug-in made no encoder";
    return false;
  }
  // The handle takes over the factory's reference here, before the queries.
  file.reset(encoder);
  session = QueryRef<quarn::IStreamSession>(encoder);
  sink = QueryRef<quarn::IPcmSink>(encoder);
  tags = QueryRef<quarn::ITagWriter>(encoder);
  length = QueryRef<quarn::ISourceLength>(encoder);
  if (!session || !sink || !tags || !length) {
    if (error) *error = "the encoder lacks an interface a host needs";
    return false;
  }
  return true;
}

}  // namespace host
