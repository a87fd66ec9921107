/*
 * Asks the plug-in's factory for a reader on a path, then queries that one object for the
 * interfaces the host uses. After a false result the handle is not to be used, though Refs already
 * filled stay held until they are reset or destroyed.
 */
#include "host/session/reader_handle.h"

#include "host/session/status_text.h"

namespace host {

bool ReaderHandle::Create(Session& s, const std::string& path, std::string* error) {
  Ref<quarn::IStatus> status;
  // A true result that delivers no object counts as a refusal too.
  if (!s.ReaderFactory()->CreateReader(path.c_str(), identity.out(), 0, 0, status.out()) || !identity) {
    if (error)
      *error = DescribeStatus(status, "not an MPEG-4 file with an AAC audio track the plug-in can import");
    return false;
  }
  quarn::IUnknown* reader = identity.get();
  session = QueryRef<quarn::IStreamSession>(reader);
  pcm = QueryRef<quarn::IPcmSource>(reader);
  info = QueryRef<quarn::IStreamInfo>(reader);
  tags = QueryRef<quarn::ITagReader>(reader);
  frames = QueryRef<quarn::IFrameCounter>(reader);
  seek = QueryRef<quarn::ISeekable>(reader);
  bitRate = QueryRef<quarn::IBitRateInfo>(reader);
  details = QueryRef<quarn::IFileDetails>(reader);
  if (!session || !pcm || !info || !tags || !frames || !seek || !bitRate || !details) {
    if (error) *error = "the reader lacks an interface a host needs";
    return false;
  }
  return true;
}

}  // namespace host
