/*
 * Fills and runs the details dialog. Opening it collects file data, tags and the stream format
 * into string members, adds the host extension's buttons, and only then writes the members to the
 * controls. From that point on, an edit of title, artist or album marks the dialog changed and is
 * reported to the extension, and clicks on the added buttons are forwarded to it. Teardown
 * destroys those buttons and drops the control pointers.
 */
#include "import/file_details_dialog.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <ctime>
#include <optional>

#include "contract/host_pointer.h"
#include "import/aac_file_reader.h"
#include "platform/files.h"

namespace quarn {
namespace {

constexpr int kPathEdit = 4005;
constexpr int kTitleEdit = 4006;
constexpr int kArtistEdit = 4007;
constexpr int kAlbumEdit = 4008;
constexpr int kDataFormatBox = 4011;
constexpr int kFileSizeEdit = 4012;
constexpr int kDateTimeEdit = 4013;
constexpr int kCloseButton = 1;
// A placeholder from the template: its style, height and distance from Close are the pattern for
// the extra buttons.
constexpr int kStubButton = 2;
constexpr int kDataFormatTabStop = 80;  // dialog units

// Folds only a to z, so the result does not depend on the locale.
bool EqualsNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  // The loop stops at the end of the shorter string; both must end there, so "BUTTON" does not
  // match "BUTTONS".
  return *a == *b;
}

std::string DataFormatText(const PcmFormat& format, uint32_t averageBitRate) {
  char text[256];
  std::snprintf(
      text, sizeof text,
      "Format:\tMPEG-4 AAC\r\nSamplerate:\t%u\r\nChannels:\t%u\r\nBitsPerSample:\t%u\r\nBitrate:\t%u",
      format.sampleRate, format.channels, format.bitsPerSample, averageBitRate);
  return text;
}

// "1.234.567": a dot before every group of three digits that has more digits to its left.
std::string FormatFileSize(uint64_t bytes) {
  const std::string digits = std::to_string(bytes);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // For 1234567 the dots go in at i = 1 (six digits left) and i = 4 (three left). The test i > 0
    // keeps 123456 from starting with a dot.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
    out += digits[i];
  }
  return out;
}

// "05.03.2003  14:07" in local time; empty when the time cannot be converted.
std::string FormatFileTime(std::time_t time) {
  std::tm local{};
  if (!localtime_r(&time, &local)) return {};
  char text[64];
  const size_t n = std::strftime(text, sizeof text, "%d.%m.%Y  %H:%M", &local);
  return std::string(text, n);
}

}  // namespace

CFileDetailsDlg::CFileDetailsDlg(AacFileReader* reader) : Dialog("aac.dll", kTemplateId), reader_(reader) {
  if (reader_) details_ = Query<IFileDetails>(static_cast<IAudioFile*>(reader_));
  On(kTitleEdit, ui::Notification::Change, [this] { OnTagChanged(); });
  On(kArtistEdit, ui::Notification::Change, [this] { OnTagChanged(); });
  On(kAlbumEdit, ui::Notification::Change, [this] { OnTagChanged(); });
}

CFileDetailsDlg::~CFileDetailsDlg() {
  if (details_) details_->Release();
}

void CFileDetailsDlg::DoDataExchange(ui::DataExchange& dx) {
  dx.Text(kAlbumEdit, album_);
  dx.Text(kArtistEdit, artist_);
  dx.Text(kDataFormatBox, dataFormat_);
  dx.Text(kDateTimeEdit, dateTime_);
  dx.Text(kFileSizeEdit, fileSize_);
  dx.Text(kPathEdit, path_);
  dx.Text(kTitleEdit, title_);
}

bool CFileDetailsDlg::OnInitDialog() {
  closeButton_ = GetDlgItem(kCloseButton);
  dataFormatBox_ = GetDlgItem(kDataFormatBox);
  stubButton_ = GetDlgItem(kStubButton);
  // Everything below uses both pointers, so without them the dialog ends before anything is
  // filled.
  if (!reader_ || !details_) {
    EndDialog(ui::IDCANCEL);
    return true;
  }
  // Runs before the extra buttons are made, because their captions are translated with the text
  // set loaded here.
  Localise();

  // The path comes first: the size and time lookups below use it, and each leaves its field empty
  // when it fails.
  if (const Ref<IAudioFile> file = QueryRef<IAudioFile>(details_)) {
    if (const char* name = file->GetFileName()) path_ = name;
  }
  // The whole 64-bit size: a file of 4 GiB or more shows its true size.
  if (std::optional<uint64_t> size = platform::GetFileSize(path_.c_str())) fileSize_ = FormatFileSize(*size);
  if (std::optional<std::time_t> time = platform::GetLastWriteTime(path_.c_str()))
    dateTime_ = FormatFileTime(*time);

  if (const Ref<ITagReader> tags = QueryRef<ITagReader>(details_)) {
    if (const char* text = tags->GetArtist()) artist_ = text;
    if (const char* text = tags->GetTitle()) title_ = text;
    if (const char* text = tags->GetAlbum()) album_ = text;
  }

  if (dataFormatBox_) dataFormatBox_->SetTabStops({kDataFormatTabStop});
  dataFormat_ = DataFormatText(reader_->CurrentFormat(), reader_->Source().averageBitRate);

  if (const Ref<IDetailsExtension> extension = Extension()) AddExtraButtons(*extension.get());

  UpdateData(false);
  // changed_ is still false here, as changes reported while filling are ignored, so the stub
  // starts disabled.
  if (stubButton_) stubButton_->Enable(changed_);
  // Must stay after UpdateData, or the dialog's own filling would count as an edit.
  initialised_ = true;
  return true;
}

void CFileDetailsDlg::Localise() {
  const Ref<IHostLanguage> language = QueryRef<IHostLanguage>(HostPointer());
  if (!language) return;
  // Only the low 16 bits select the texts: 0x00010407 gives 0x0407.
  const uint32_t languageId = language->GetLanguage() & 0xFFFF;
  localiser_ = MakeTextSet(kTextResourceId, languageId);
  if (localiser_ && Root()) TranslateWindowTree(*localiser_, *Root());
}

void CFileDetailsDlg::AddExtraButtons(IDetailsExtension& extension) {
  // Leaves extraButtonCount_ at 0, so OnCommand claims no extra ids.
  if (!Root() || !closeButton_ || !stubButton_) return;
  const ui::Rect client = Root()->ClientRect();
  const ui::Rect close = closeButton_->GetRect();
  const ui::Rect stub = stubButton_->GetRect();
  const int step = stub.top - close.top;

  // A host that reports more controls than a dialog can hold gets the first ones, rather
  // than a dialog that never opens.
  extraButtonCount_ = std::clamp(extension.GetControlCount(), static_cast<int32_t>(0), kMaxExtraControls);
  int lastBottom = 0;
  for (int32_t i = 0; i < extraButtonCount_; ++i) {
    Ref<IDetailsControl> control;
    if (!extension.GetControl(i, control.out()) || !control) continue;
    const char* className = control->GetClassName();
    // The largest number accepted below is 2147478647; adding kExtraButtonBase to more would
    // overflow int.
    const int32_t number = control->GetControlNumber();
    // A negative number would give an id of the template's own controls (Close is 1).
    if (className && EqualsNoCase(className, "BUTTON") && number >= 0 &&
        number <= INT_MAX - kExtraButtonBase) {
      // Captions the text set knows are translated like the template's own.
      const char* given = control->GetCaption();
      const std::string caption =
          localiser_ ? TranslateText(*localiser_, given ? given : "") : std::string(given ? given : "");
      // Rows are spaced as the stub is from Close. With Close at 10 to 24 and the stub at 30 to
      // 44, the step is 20 and i = 2 lands at 70 to 84. A skipped control leaves its row empty,
      // since i still advances.
      const ui::Rect place{close.left, stub.top + i * step, close.right, stub.bottom + i * step};
      // The stub's style: hidden until shown below, disabled when the stub is.
      if (ui::Window* button = CreateControl(ui::ControlKind::PushButton, kExtraButtonBase + number, caption,
                                             place, stubButton_->Style())) {
        button->SetFont(closeButton_->GetFont());
        button->Show(true);
        extraButtons_.push_back(button);
        lastBottom = place.bottom;
      }
    }
  }

  // Keeps the gap between Close and the stub as bottom margin: 84 + (30 - 24) = 90 in that
  // example. With no button added this is just the gap. The dialog only grows, never shrinks.
  const int needed = lastBottom + (stub.top - close.bottom);
  if (needed > client.Height()) SetClientSize(client.Width(), needed);
}

void CFileDetailsDlg::OnTagChanged() {
  // The edits report a change also when the dialog fills them; only later changes count,
  // so opening the dialog does not tell the host that its tags were modified.
  if (!initialised_) return;
  changed_ = true;
  if (stubButton_) stubButton_->Enable(true);
  if (const Ref<IDetailsExtension> extension = Extension()) extension->SetModified(true);
}

bool CFileDetailsDlg::OnCommand(int id, ui::Notification code) {
  // With three controls, ids 5000 to 5002 are taken here and the extension receives 0 to 2; other
  // ids go to the base class.
  if (code == ui::Notification::Clicked && id >= kExtraButtonBase &&
      id - kExtraButtonBase < extraButtonCount_) {
    if (const Ref<IDetailsExtension> extension = Extension())
      extension->OnControlCommand(id - kExtraButtonBase);
    // Counts as handled even when the extension can no longer be had.
    return true;
  }
  return Dialog::OnCommand(id, code);
}

void CFileDetailsDlg::OnDestroy() {
  for (ui::Window* button : extraButtons_) DestroyControl(button);
  extraButtons_.clear();
  localiser_.reset();
  // The null pointers make the checks in OnTagChanged and AddExtraButtons skip controls that are
  // gone.
  closeButton_ = dataFormatBox_ = stubButton_ = nullptr;
}

// Asks the details interface anew on each call and keeps nothing, so callers must test the result
// every time.
Ref<IDetailsExtension> CFileDetailsDlg::Extension() const {
  Ref<IDetailsExtension> extension;
  if (!details_ || !details_->GetDetailsExtension(extension.out())) return {};
  return extension;
}

}  // namespace quarn
