// The binary contract between host and plug-in: every interface, its slots in table order,
// and the shared PcmFormat record. Each interface is an abstract class without data and
// without a virtual destructor, so its table holds exactly the slots listed here.
//
// Ownership: a string returned by a slot stays owned by the object that returned it.
// A pointer handed out through an out parameter carries one reference unless the slot says
// otherwise. IStatus out parameters receive a status object with one reference, or null.
#pragma once

#include <cstdint>

#include "contract/interface_ids.h"
#include "platform/callconv.h"

namespace quarn {

// Result codes of QueryInterface.
inline constexpr int32_t kOk = 0;
inline constexpr int32_t kNoInterface = static_cast<int32_t>(0x80004002u);
inline constexpr int32_t kInvalidPointer = static_cast<int32_t>(0x80070057u);

// The plug-in's own error codes, carried by status objects.
inline constexpr uint32_t kErrorBadArgument = 0x80000001u;
inline constexpr uint32_t kErrorNotLocalFile = 0x80000003u;
inline constexpr uint32_t kErrorPathFixed = 0x80000005u;
inline constexpr uint32_t kErrorEndOfStream = 0x80000006u;
// Why CreateReader refused a file that opens: tables that do not fit the file, a protected
// track, a sound track that holds no AAC.
inline constexpr uint32_t kErrorDamagedFile = 0x80000007u;
inline constexpr uint32_t kErrorProtectedFile = 0x80000008u;
inline constexpr uint32_t kErrorNotAac = 0x80000009u;
// System error of a status object when the encoder library refuses a stream.
inline constexpr uint32_t kSystemErrorLibraryRefused = 0xFFFFFFFFu;

/// PCM format record: sample rate (Hz), bits of one sample of one channel, channel count.
struct PcmFormat {
  uint32_t sampleRate;
  uint32_t bitsPerSample;
  uint32_t channels;
};
static_assert(sizeof(PcmFormat) == 12);

struct IUnknown {
  static constexpr const Guid& kIid = IID_IUnknown;
  virtual int32_t QUARN_STDCALL QueryInterface(const Guid* iid, void** out) = 0;
  virtual uint32_t QUARN_STDCALL AddRef() = 0;
  virtual uint32_t QUARN_STDCALL Release() = 0;
};

/// Identity table of every aggregatable component.
struct IAggregatable : IUnknown {
  static constexpr const Guid& kIid = IID_IAggregatable;
  virtual bool QUARN_THISCALL SetOuter(IUnknown* outer) = 0;
  virtual bool QUARN_THISCALL GetOuter(IUnknown** out) = 0;
  virtual int32_t QUARN_STDCALL NonDelegatingQueryInterface(const Guid* iid, void** out) = 0;
  virtual uint32_t QUARN_STDCALL NonDelegatingAddRef() = 0;
  virtual uint32_t QUARN_STDCALL NonDelegatingRelease() = 0;
};

struct IStatus : IUnknown {
  static constexpr const Guid& kIid = IID_IStatus;
  virtual const char* QUARN_THISCALL GetMessage() = 0;
  virtual uint32_t QUARN_THISCALL GetErrorCode() = 0;
  virtual uint32_t QUARN_THISCALL GetSystemError() = 0;
};

struct IStatusDetail : IUnknown {
  static constexpr const Guid& kIid = IID_IStatusDetail;
  virtual uint32_t QUARN_THISCALL GetDetail() = 0;
};

struct IPluginComponent : IUnknown {
  static constexpr const Guid& kIid = IID_IPluginComponent;
  virtual const char* QUARN_THISCALL GetName() = 0;
  virtual int32_t QUARN_THISCALL GetKind() = 0;
  /// The host announces itself; the host pointer is borrowed, never reference-counted.
  virtual bool QUARN_THISCALL Init(IUnknown* host, IStatus** status) = 0;
  virtual bool QUARN_THISCALL Exit() = 0;
};

struct IComponentEnumerator : IUnknown {
  static constexpr const Guid& kIid = IID_IComponentEnumerator;
  virtual int32_t QUARN_THISCALL GetCount() = 0;
  virtual bool QUARN_THISCALL GetComponent(int32_t index, IPluginComponent** out) = 0;
};

struct IVendorInfo : IUnknown {
  static constexpr const Guid& kIid = IID_IVendorInfo;
  virtual const char* QUARN_THISCALL GetVendor() = 0;
  virtual bool QUARN_THISCALL HasVendorLogo() = 0;   // always false
  virtual void QUARN_THISCALL ShowVendorInfo() = 0;  // does nothing
};

/// No IUnknown slots: the reference QueryInterface adds for it belongs to the descriptor.
struct IReaderFactory {
  static constexpr const Guid& kIid = IID_IReaderFactory;
  virtual uint32_t QUARN_THISCALL GetReaderFlags() = 0;
  /// Hands out the reader's identity pointer with one reference.
  virtual bool QUARN_THISCALL CreateReader(const char* path, IUnknown** reader, uint32_t unused1,
                                           uint32_t unused2, IStatus** status) = 0;
};

/// No IUnknown slots: the reference QueryInterface adds for it belongs to the descriptor.
struct IEncoderFactory {
  static constexpr const Guid& kIid = IID_IEncoderFactory;
  virtual bool QUARN_THISCALL ConfigureEncoders(IUnknown** encoders, int32_t count) = 0;
  virtual bool QUARN_THISCALL CanConfigureEncoders() = 0;  // always true
  virtual bool QUARN_THISCALL CreateEncoder(struct IAudioFile** encoder, const PcmFormat* format,
                                            IStatus** status) = 0;
};

struct IFileExtensionList : IUnknown {
  static constexpr const Guid& kIid = IID_IFileExtensionList;
  virtual int32_t QUARN_THISCALL GetExtensionCount() = 0;
  virtual const char* QUARN_THISCALL GetExtension(int32_t index) = 0;
};

struct IDefaultsEditor : IUnknown {
  static constexpr const Guid& kIid = IID_IDefaultsEditor;
  virtual bool QUARN_THISCALL EditDefaults() = 0;
};

struct IAudioFile : IUnknown {
  static constexpr const Guid& kIid = IID_IAudioFile;
  virtual bool QUARN_THISCALL SetFileName(const char* path, IStatus** status) = 0;
  virtual const char* QUARN_THISCALL GetFileName() = 0;
  virtual int32_t QUARN_THISCALL GetFileCount() = 0;  // always 1
};

struct IComponentObject : IUnknown {
  static constexpr const Guid& kIid = IID_IComponentObject;
  /// The descriptor that created the object, with a new reference.
  virtual bool QUARN_THISCALL GetComponent(IPluginComponent** out) = 0;
  virtual uint32_t QUARN_THISCALL GetFlags() = 0;
  virtual uint32_t QUARN_THISCALL SetFlags(uint32_t flags) = 0;
};

struct IStreamSession : IUnknown {
  static constexpr const Guid& kIid = IID_IStreamSession;
  virtual bool QUARN_THISCALL Open(IStatus** status) = 0;
  virtual bool QUARN_THISCALL Close(IStatus** status) = 0;
  virtual bool QUARN_THISCALL IsOpen() = 0;
};

struct IPcmSink : IUnknown {
  static constexpr const Guid& kIid = IID_IPcmSink;
  virtual bool QUARN_THISCALL Write(const void* pcm, uint32_t bytes, uint32_t unused, IStatus** status) = 0;
  virtual PcmFormat* QUARN_THISCALL GetFormat(PcmFormat* format) = 0;
};

struct IEncoderAccess : IUnknown {
  static constexpr const Guid& kIid = IID_IEncoderAccess;
  /// The encoder object itself, without a reference.
  virtual void* QUARN_THISCALL GetEncoder() = 0;
};

/// This library's own extension, not one of the host catalogue's interfaces: its encoders
/// answer it so that a host can say what an export is made with.
struct ISettingsRecord : IUnknown {
  static constexpr const Guid& kIid = IID_ISettingsRecord;
  /// Copies the encoder's settings record as it stands (sixteen 32-bit fields in their stored
  /// order, kSettingsRecordBytes) to `record`; false, nothing written, for a null record or
  /// any other size.
  virtual bool QUARN_THISCALL GetSettingsRecord(void* record, uint32_t bytes) = 0;
};
inline constexpr uint32_t kSettingsRecordBytes = 64;

struct ITagWriter : IUnknown {
  static constexpr const Guid& kIid = IID_ITagWriter;
  virtual void QUARN_THISCALL SetTitle(const char* text) = 0;
  virtual void QUARN_THISCALL SetArtist(const char* text) = 0;
  virtual void QUARN_THISCALL SetAlbum(const char* text) = 0;
  virtual void QUARN_THISCALL SetYear(const char* text) = 0;
  virtual void QUARN_THISCALL SetGenre(const char* text) = 0;
};

struct ISourceLength : IUnknown {
  static constexpr const Guid& kIid = IID_ISourceLength;
  virtual uint32_t QUARN_THISCALL SetSourceLength(uint32_t frames) = 0;
};

struct IStreamInfo : IUnknown {
  static constexpr const Guid& kIid = IID_IStreamInfo;
  virtual const char* QUARN_THISCALL GetDescription() = 0;
  virtual uint64_t QUARN_THISCALL GetDurationMs() = 0;
};

struct IPcmSource : IUnknown {
  static constexpr const Guid& kIid = IID_IPcmSource;
  virtual PcmFormat* QUARN_THISCALL GetFormat(PcmFormat* format) = 0;
  virtual bool QUARN_THISCALL Read(void* buffer, int32_t size, uint32_t* bytesRead, uint32_t* state,
                                   IStatus** status) = 0;
  virtual uint64_t QUARN_THISCALL GetTotalBytes() = 0;
};

struct ISeekable : IUnknown {
  static constexpr const Guid& kIid = IID_ISeekable;
  virtual bool QUARN_THISCALL Seek(uint64_t frame, IStatus** status) = 0;
};

struct IFrameCounter : IUnknown {
  static constexpr const Guid& kIid = IID_IFrameCounter;
  virtual uint64_t QUARN_THISCALL GetPositionFrames() = 0;
  virtual int64_t QUARN_THISCALL GetFrameSize() = 0;
  virtual uint64_t QUARN_THISCALL GetLengthFrames() = 0;
};

/// Host side: one extra control of the file details dialog.
struct IDetailsControl : IUnknown {
  virtual const char* QUARN_THISCALL GetClassName() = 0;
  virtual const char* QUARN_THISCALL GetCaption() = 0;
  virtual int32_t QUARN_THISCALL GetControlNumber() = 0;
};

/// Host side: extra controls of the file details dialog and its notifications.
struct IDetailsExtension : IUnknown {
  virtual int32_t QUARN_THISCALL GetControlCount() = 0;
  virtual bool QUARN_THISCALL GetControl(int32_t index, IDetailsControl** out) = 0;
  virtual void QUARN_THISCALL SetModified(bool modified) = 0;
  virtual void QUARN_THISCALL OnControlCommand(int32_t controlNumber) = 0;
};

struct IFileDetails : IUnknown {
  static constexpr const Guid& kIid = IID_IFileDetails;
  /// The stored extension, with a new reference.
  virtual bool QUARN_THISCALL GetDetailsExtension(IDetailsExtension** out) = 0;
  /// Stores the host's extension without taking a reference.
  virtual IDetailsExtension* QUARN_THISCALL SetDetailsExtension(IDetailsExtension* extension) = 0;
  virtual bool QUARN_THISCALL ShowDetails(uint32_t unused) = 0;
  virtual bool QUARN_THISCALL CloseDetails(uint32_t unused) = 0;
  virtual bool QUARN_THISCALL CanEditDetails(uint32_t value) = 0;  // always false
  virtual bool QUARN_THISCALL SaveDetails(uint32_t value) = 0;     // always false
  virtual bool QUARN_THISCALL HasDetailsChanged() = 0;             // always false
};

struct ITagReader : IUnknown {
  static constexpr const Guid& kIid = IID_ITagReader;
  virtual const char* QUARN_THISCALL GetTitle() = 0;
  virtual const char* QUARN_THISCALL GetArtist() = 0;
  virtual const char* QUARN_THISCALL GetAlbum() = 0;
  virtual const char* QUARN_THISCALL GetYear() = 0;
  virtual const char* QUARN_THISCALL GetGenre() = 0;
};

struct IBitRateInfo : IUnknown {
  static constexpr const Guid& kIid = IID_IBitRateInfo;
  /// Average bit rate in bits per second, times 1000.
  virtual uint32_t QUARN_THISCALL GetBitRate() = 0;
};

/// Host side: product texts. Slot 4 and slot 6 name the registry path of the defaults.
struct IHostProductInfo : IUnknown {
  static constexpr const Guid& kIid = IID_IHostProductInfo;
  virtual const char* QUARN_THISCALL GetProductText3() = 0;
  virtual const char* QUARN_THISCALL GetRegistryVendor() = 0;
  virtual const char* QUARN_THISCALL GetProductText5() = 0;
  virtual const char* QUARN_THISCALL GetRegistryProduct() = 0;
};

/// Host side: the user-interface language; its low 16 bits are a Windows language identifier.
struct IHostLanguage : IUnknown {
  static constexpr const Guid& kIid = IID_IHostLanguage;
  virtual uint32_t QUARN_THISCALL GetLanguageValue3() = 0;
  virtual uint32_t QUARN_THISCALL GetLanguage() = 0;
};

}  // namespace quarn
