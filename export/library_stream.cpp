/*
 * Wraps one encoder handle so that its lifetime follows the object's. Open passes the settings to
 * the library, frames then go through the handle, and destruction closes and frees it.
 */
#include "export/library_stream.h"

#include <new>

#include "export/encoder_quality.h"

namespace quarn {

std::unique_ptr<LibraryStream> LibraryStream::Open(const EncoderSettings& s, uint32_t channels) {
  static const char kEmpty[] = "";
  AacEncStream* handle = aacStreamOpen32(0, 0, s.sampleRate, s.bitRate, static_cast<int32_t>(channels), 0,
                                         s.vbrMode, s.aacProfile, 0, s.bandwidth, s.usePns,
                                         EncoderQualityFor(s.codecQuality).libraryQuality, 0, 0, kEmpty,
                                         kEmpty, kEmpty, kAacEncContractVersion);
  if (!handle) return nullptr;
  // A stream that never encoded is only destroyed.
  auto* stream = new (std::nothrow) LibraryStream(Handle(handle));
  // When the allocation yields null, the constructor argument is not evaluated, so no Handle owns
  // the raw pointer yet and it must be destroyed here.
  if (!stream) aacStreamDestroy32(handle);
  return std::unique_ptr<LibraryStream>(stream);
}

void LibraryStream::Closer::operator()(AacEncStream* handle) const {
  aacStreamClose32(handle);
  aacStreamDestroy32(handle);
}

uint32_t LibraryStream::EncodeFrame(const int16_t* pcm, int32_t sampleCount, uint8_t* out) {
  // Starting at 0 makes a call that stores no count read as no access unit.
  uint32_t byteCount = 0;
  aacStreamEncodeFrame32(handle_.get(), pcm, out, sampleCount, &byteCount);
  // The buffer holds the library's largest frame; a longer count cannot be real.
  return byteCount <= kAacEncMaxAccessUnitBytes ? byteCount : 0;
}

// The leading :: picks the library's function; without it the name would find this method.
void LibraryStream::ResetSbrHeaders() { ::ResetSbrHeaders(handle_.get()); }

}  // namespace quarn
