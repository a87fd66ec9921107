// AacPcmStream: the decoding state behind a reader. It reads the access units of the file's
// audio track one at a time, decodes each with FAAD2 into 16-bit PCM and serves reads of any
// size from the one decoded unit it buffers; it can be positioned to any PCM sample frame.
// Of the binary contract it knows only the PcmFormat record, so tests and the fuzzer drive
// it directly.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "contract/interfaces.h"
#include "import/source_probe.h"
#include "mp4/reader.h"

namespace quarn {

/// Sizes of the PCM stream, fixed from the probe's format and never recomputed.
struct PcmLayout {
  uint32_t bytesPerFrame = 0;  // all channels of one sample frame
  uint64_t totalPcmBytes = 0;
  uint64_t bytesPerSecond = 0;  // a fill of silence at the end stays below this
  uint64_t durationMs = 0;
};
/// The layout of a probed source (its sample rate and channel count are not 0).
PcmLayout LayoutOf(const SourceInfo& source);

class AacPcmStream {
 public:
  /// The largest access unit FAAD2 decodes into 16-bit PCM: 2048 frames of 8 channels.
  static constexpr uint32_t kPcmBufferBytes = 32768;

  /// Failed: the samples end early at a damaged movie fragment.
  enum class ReadResult { Delivered, Ended, Failed };

  /// A stopped stream of the probed file at `path`.
  AacPcmStream(std::string path, const SourceInfo& source);
  ~AacPcmStream();
  AacPcmStream(const AacPcmStream&) = delete;
  AacPcmStream& operator=(const AacPcmStream&) = delete;

  const PcmLayout& Layout() const { return layout_; }
  /// The probe's format until a successful Open, then the rate and channel count the
  /// decoder reports (the PCM carries those).
  const PcmFormat& Format() const { return format_; }
  bool IsStarted() const { return started_; }
  uint64_t BytePosition() const { return position_ * layout_.bytesPerFrame; }

  /// Opens the file again, sets up the decoder from the audio track's configuration and
  /// positions it at the timeline's start. False when started already (nothing changes) or
  /// when the file, the track or the decoder set-up fails (the stream stays stopped with
  /// nothing open). Either way the position goes back to 0.
  bool Open();
  /// Closes decoder and file; false when not started.
  bool Close();

  /// Hands out up to `size` bytes of whole PCM frames: the timeline's leading silence, decoded
  /// PCM while access units are left (never past totalPcmBytes), then silence up to
  /// totalPcmBytes when less than a second is missing, then Ended; Failed instead when a
  /// damaged fragment ended the samples. Delivered with 0 bytes when `size` is smaller than
  /// one frame.
  ReadResult Read(uint8_t* buffer, uint32_t size, uint32_t& bytesRead);
  /// Moves to sample frame `frame`: the units before the one holding its media time are
  /// decoded and dropped (so the decoder's state is what a full decode gives there), then
  /// that unit's frames before the target.
  void Seek(uint64_t frame);

  /// Units decoded and dropped before the target's unit: the overlap of one unit for LC;
  /// the band replication's envelopes and filter banks reach further back.
  static constexpr uint32_t kPrerollUnits = 1;
  static constexpr uint32_t kPrerollUnitsSbr = 2;

 private:
  bool StartDecoding();
  /// A decoder set up afresh from the track's configuration; false when that fails.
  bool NewDecoder(unsigned long& rate, unsigned char& channels);
  /// Positions decoding at timeline frame position_ (started streams only).
  void Reposition();
  /// Decodes access unit nextSampleId_ into pcmBuffer_; false when no unit is left. A unit
  /// that cannot be read or decoded yields no bytes.
  bool DecodeNextUnit();

  struct DecoderCloser {
    void operator()(void* decoder) const;
  };

  const std::string path_;
  const uint32_t sampleCount_;  // the probe's
  const PcmLayout layout_;
  PcmFormat format_;

  bool started_ = false;
  std::optional<mp4::Reader> container_;  // open while started
  std::unique_ptr<void, DecoderCloser> decoder_;
  uint32_t track_ = 0;
  uint32_t timeScale_ = 0;

  const Timeline timeline_;
  const bool damaged_;
  std::vector<uint8_t> config_;  // the track's decoder configuration
  bool sbr_ = false;             // the decoder replicates bands (or upsamples as if it did)

  uint32_t nextSampleId_ = 1;
  uint64_t position_ = 0;    // timeline frames delivered or skipped
  uint64_t trimFrames_ = 0;  // of the next unit, dropped after a seek (frames of the stream)
  uint32_t pendingOffset_ = 0;
  uint32_t pendingBytes_ = 0;
  std::array<uint8_t, kPcmBufferBytes> pcmBuffer_;
};

}  // namespace quarn
