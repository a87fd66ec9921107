/*
 * Presents one AAC file to the host as a PCM source, leaving the decoding to an optional
 * AacPcmStream. The constructor checks and probes the file and creates the stream only on success,
 * so an empty stream_ marks an invalid reader, and the methods test for it before use. Open,
 * Close, Read and Seek forward to the stream; frame counts are its byte counts divided by the
 * layout's frame size.
 */
#include "import/aac_file_reader.h"

#include <cstdio>
#include <new>

#include "import/reader_flags.h"
#include "contract/status.h"
#include "platform/files.h"
#include "platform/last_error.h"
#include "contract/guarded.h"

namespace quarn {

AacFileReader::AacFileReader(const char* path, IPluginComponent* owner, IStatus** status)
    : ComponentWith(false), owner_(owner) {
  // Taken before any early return, so the destructor's Release is matched even for a reader that
  // fails its checks.
  if (owner_) owner_->AddRef();
  if (!platform::CanOpenForReading(path)) {
    ReportSystemError(status, platform::GetLastError());
    return;
  }
  // Nothing of the file stays open: the probe and Open each open it for themselves.
  const bool ran = GuardedRun([&] {
    path_ = path;
    ProbeRefusal why;
    if (ProbeSource(path_, source_, &why)) {
      stream_.emplace(path_, source_);
    } else if (why != ProbeRefusal::None) {
      // A file that holds a track but one that cannot be imported says why.
      static constexpr uint32_t kCodes[] = {0, kErrorDamagedFile, kErrorProtectedFile, kErrorNotAac};
      // The reason serves as an index, so kCodes must follow the order of ProbeRefusal; slot 0
      // belongs to None, which the test above keeps out.
      ReportError(status, kCodes[static_cast<size_t>(why)]);
    }
  });
  // A run cut short counts as a failed probe, and IsValid answers false.
  if (!ran) stream_.reset();  // not valid
}

AacFileReader::~AacFileReader() {
  stream_.reset();  // closes a started stream
  if (owner_) owner_->Release();
}

const PcmLayout& AacFileReader::Layout() const {
  static const PcmLayout kNone;
  return stream_ ? stream_->Layout() : kNone;
}

bool AacFileReader::SetFileName(const char*, IStatus** status) {
  ReportError(status, kErrorPathFixed);
  return false;
}

bool AacFileReader::Open(IStatus** status) {
  ClearStatus(status);
  return stream_ && stream_->Open();
}

bool AacFileReader::Close(IStatus** status) {
  ClearStatus(status);
  return stream_ && stream_->Close();
}

bool AacFileReader::GetComponent(IPluginComponent** out) {
  if (!out) return false;
  *out = owner_;
  // The caller gets a reference of its own. Without an owner the result is true with a null
  // pointer.
  if (owner_) owner_->AddRef();
  return true;
}

uint32_t AacFileReader::GetFlags() { return kReaderFlags; }

const char* AacFileReader::GetDescription() {
  if (description_.empty()) {
    const PcmFormat& f = CurrentFormat();
    char text[160];
    std::snprintf(text, sizeof text,
                  "MPEG-4 AAC file, Sample rate: %d Hz, Channels: %d, Average Bit Rate: %d bps",
                  static_cast<int>(f.sampleRate), static_cast<int>(f.channels),
                  static_cast<int>(source_.averageBitRate));
    // If storing fails, description_ stays empty and the next call builds the text again.
    if (!GuardedRun([&] { description_ = text; })) return "";
  }
  return description_.c_str();
}

PcmFormat* AacFileReader::GetFormat(PcmFormat* format) {
  if (format) *format = CurrentFormat();
  return format;
}

bool AacFileReader::Read(void* buffer, int32_t size, uint32_t* bytesRead, uint32_t* state, IStatus** status) {
  // A refused call leaves bytesRead and state untouched. The size test also keeps the later cast
  // from turning a negative size into a huge one.
  if (!buffer || size <= 0 || !bytesRead || !state) {
    ReportError(status, kErrorBadArgument);
    return false;
  }
  ClearStatus(status);
  *state = 0;
  // A reader without a stream answers as one that has reached its end.
  const auto result =
      stream_ ? stream_->Read(static_cast<uint8_t*>(buffer), static_cast<uint32_t>(size), *bytesRead)
              : AacPcmStream::ReadResult::Ended;
  if (result == AacPcmStream::ReadResult::Delivered) return true;
  *bytesRead = 0;
  *state = 2;
  // A stream cut short by damage fails by the false result alone: it is not the end.
  if (result == AacPcmStream::ReadResult::Ended) ReportError(status, kErrorEndOfStream);
  return false;
}

bool AacFileReader::Seek(uint64_t frame, IStatus** status) {
  ClearStatus(status);
  if (stream_) stream_->Seek(frame);
  return true;
}

uint64_t AacFileReader::GetPositionFrames() {
  // With 16-bit stereo, 4 bytes per frame, byte position 4096 is frame 1024.
  return stream_ ? stream_->BytePosition() / Layout().bytesPerFrame : 0;
}

uint64_t AacFileReader::GetLengthFrames() {
  return stream_ ? Layout().totalPcmBytes / Layout().bytesPerFrame : 0;
}

bool AacFileReader::GetDetailsExtension(IDetailsExtension** out) {
  if (!out) return false;
  *out = detailsExtension_;
  // This reference is the caller's; the member itself holds none, so whoever set the extension
  // must keep it alive.
  if (detailsExtension_) detailsExtension_->AddRef();
  return true;
}

}  // namespace quarn
