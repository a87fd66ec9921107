/*
 * Ties an encoder handle to the library it came from. Open binds the library, opens the handle
 * from the settings and moves both into the object; later calls go through the bound pointers with
 * that handle.
 */
#include "export/library_stream.h"

#include <new>

#include "contract/status.h"
#include "export/encoder_quality.h"
#include "platform/last_error.h"

namespace quarn {

std::unique_ptr<LibraryStream> LibraryStream::Open(const EncoderSettings& s, uint32_t channels,
                                                   IStatus** status, int32_t bitRateBps) {
  uint32_t error = 0;
  std::optional<EncoderLibrary> library = EncoderLibrary::Bind(&error);
  if (!library) {
    ReportSystemError(status, error,
                      std::string("the encoder library ") + EncoderLibrary::FileName() + " cannot be loaded");
    return nullptr;
  }
  static const char kEmpty[] = "";
  // An explicit rate is split into whole kbit/s and the bit/s left over: 128500 goes in as 128 and
  // 500.
  const int32_t kbps = bitRateBps > 0 ? bitRateBps / 1000 : s.bitRate;
  const int32_t remainder = bitRateBps > 0 ? bitRateBps % 1000 : 0;
  AacEncStream* handle =
      library->open(0, 0, s.sampleRate, kbps, static_cast<int32_t>(channels), 0, s.vbrMode, s.aacProfile, 0,
                    s.bandwidth, s.usePns, EncoderQualityFor(s.codecQuality).libraryQuality, remainder, 0,
                    kEmpty, kEmpty, kEmpty, kAacEncContractVersion);
  if (!handle) {
    ReportSystemError(status, kSystemErrorLibraryRefused);
    return nullptr;
  }
  // When the allocation returns null the constructor does not run, so `library` is not moved from
  // and can still destroy the handle.
  auto* stream = new (std::nothrow) LibraryStream(std::move(*library), handle);
  if (!stream) {
    library->destroy(handle);  // a stream that never encoded is only destroyed
    ReportSystemError(status, platform::kErrorNotEnoughMemory);
  }
  return std::unique_ptr<LibraryStream>(stream);
}

// Members are destroyed after this body, so the library is still held during both calls.
LibraryStream::~LibraryStream() {
  library_.close(handle_);
  library_.destroy(handle_);
}

uint32_t LibraryStream::EncodeFrame(const int16_t* pcm, int32_t sampleCount, uint8_t* out) {
  // Starts at 0 so that a call leaving it unset counts as no access unit.
  uint32_t byteCount = 0;
  library_.encodeFrame(handle_, pcm, out, sampleCount, &byteCount);
  // The buffer holds the library's largest frame; a longer count cannot be real.
  return byteCount <= kAacEncMaxAccessUnitBytes ? byteCount : 0;
}

void LibraryStream::ResetSbrHeaders() { library_.resetSbrHeaders(handle_); }

}  // namespace quarn
