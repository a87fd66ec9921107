// The Win32 back end: each modal run is a real dialog of the system's dialog manager, made by
// DialogBoxIndirectParamW from the window tree turned into an in-memory template. Code changes
// reach the controls through their peers; the controls' notifications come back through
// WM_COMMAND into the same tree and handlers as with the other back ends. Automation acts
// through the window handles, as the dialog manager and a user's input would.
//
// The tree's texts are ANSI in the process code page, which a host may have set apart from
// the system's (platform/codepage.h); the A functions would read them in the system's alone,
// so they reach the windows converted, as UTF-16. Where the two code pages agree that is what
// the A functions do.
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "ui/bmp.h"
#include "ui/modal_run.h"
#include "ui/system_backend.h"
#include "ui/dialog_template_win32.h"
#include "ui/window_peer.h"

#include "ui/system_headers_win32.h"

namespace ui {
namespace {

// Sent to itself when the dialog is up, so the automation client sees it inside its loop.
constexpr UINT kOpenedMessage = WM_APP + 1;
// Looks at the run's end flag, which a host may set from outside any message of ours.
constexpr UINT_PTR kEndPollTimer = 1;
constexpr UINT kEndPollMs = 50;

class Win32Run;

class Peer final : public WindowPeer {
 public:
  Peer(Win32Run& run, Window& window, HWND hwnd);
  void Update(Window& window, Aspect what) override;
  void Released(Window& window) override;
  /// Drops the peer, leaving the control to its dialog window.
  void Detach();
  HWND hwnd() const { return hwnd_; }
  Window& window() const { return window_; }
  void* NativeHandle() const override { return hwnd_; }
  /// A notification (WM_COMMAND code) from the control.
  void FromControl(int code);

 private:
  bool IsRoot() const;
  void ApplyAll();
  void ApplyText();
  void ApplyItems();
  void ApplySelection();
  void ApplyRect();
  void ApplyFont();
  void ApplyImage();
  void ApplyTabStops();
  void FocusFromControl();
  void DropBitmap();

  Win32Run& run_;
  Window& window_;
  HWND hwnd_;
  HBITMAP bitmap_ = nullptr;
  bool applying_ = false;  // a change made here: the control's notification is no user's
};

class Win32Run {
 public:
  explicit Win32Run(DialogRun& run) : run(run) {}
  DialogRun& run;
  std::vector<uint16_t> dialogTemplate;
  HWND hwnd = nullptr;
  HWND owner = nullptr;
  HHOOK filter = nullptr;
  std::unordered_map<HWND, Peer*> peers;
  Peer* rootPeer = nullptr;
  std::map<std::tuple<std::string, int, bool>, HFONT> fonts;  // the controls' fonts
  bool endSent = false;
  bool destroyingControl = false;  // the focus the system moves meanwhile is not the user's

  Dialog& dialog() const { return run.dialog(); }
  Peer* Find(HWND control) const {
    auto it = peers.find(control);
    return it == peers.end() ? nullptr : it->second;
  }
  void DetachAll() {
    for (auto& [control, peer] : std::exchange(peers, {})) peer->Detach();
    if (rootPeer) std::exchange(rootPeer, nullptr)->Detach();
  }
  HFONT FontFor(const Font& font);
};

// Clicks the buttons have reported, so automation can tell whether a simulated one arrived.
unsigned long buttonClicks = 0;

Win32Run* RunOf(const DialogRun* run) { return run ? static_cast<Win32Run*>(run->data) : nullptr; }

Win32Run* Innermost() { return OpenRuns().empty() ? nullptr : RunOf(OpenRuns().back()); }

// Every run that has ended, from wherever, gets its dialog ended; the dialog manager's loop
// of each returns once control is back in it.
void EndFinishedRuns() {
  for (DialogRun* run : OpenRuns()) {
    Win32Run* wr = RunOf(run);
    if (wr && wr->hwnd && run->Ended() && !wr->endSent) {
      wr->endSent = true;
      ::EndDialog(wr->hwnd, 0);
    }
  }
}

LOGFONTA LogFontOf(const Font& font) {
  LOGFONTA lf{};
  HDC screen = GetDC(nullptr);
  lf.lfHeight = -MulDiv(font.pointSize, GetDeviceCaps(screen, LOGPIXELSY), 72);
  ReleaseDC(nullptr, screen);
  lf.lfWeight = font.bold ? FW_BOLD : FW_NORMAL;
  // The character set of the process code page, so a face with its characters is chosen.
  CHARSETINFO charset{};
  const uintptr_t codePage = platform::GetAnsiCodePage();
  lf.lfCharSet = TranslateCharsetInfo(reinterpret_cast<DWORD*>(codePage), &charset, TCI_SRCCODEPAGE)
                     ? static_cast<BYTE>(charset.ciCharset)
                     : DEFAULT_CHARSET;
  lf.lfQuality = PROOF_QUALITY;
  std::strncpy(lf.lfFaceName, font.face.c_str(), LF_FACESIZE - 1);
  return lf;
}

// The dialog manager makes the template's font for the system's code page; the controls get
// one for the process code page, the one the base units were measured with.
HFONT Win32Run::FontFor(const Font& font) {
  auto key = std::make_tuple(font.face, font.pointSize, font.bold);
  if (auto it = fonts.find(key); it != fonts.end()) return it->second;
  LOGFONTA lf = LogFontOf(font);
  HFONT made = CreateFontIndirectA(&lf);
  fonts[key] = made;
  return made;
}

// A bitmap of a picture control, from the pixels the shared decoder read; null for none.
HBITMAP BitmapOf(const RgbImage& image) {
  if (image.width <= 0 || image.height <= 0) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = image.width;
  info.bmiHeader.biHeight = -image.height;  // top row first, as the pixels are
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits) return bitmap;
  const size_t stride = (static_cast<size_t>(image.width) * 3 + 3) & ~size_t{3};
  auto* out = static_cast<uint8_t*>(bits);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* p = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
      uint8_t* q = out + stride * static_cast<size_t>(y) + static_cast<size_t>(x) * 3;
      q[0] = p[2], q[1] = p[1], q[2] = p[0];
    }
  return bitmap;
}

using win32::FromSystemText;
using win32::ToSystemText;

std::string WindowText(HWND hwnd) {
  int n = GetWindowTextLengthW(hwnd);
  std::wstring text(static_cast<size_t>(std::max(n, 0)) + 1, L'\0');
  n = GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<size_t>(std::max(n, 0)));
  return FromSystemText(text);
}

Peer::Peer(Win32Run& run, Window& window, HWND hwnd) : run_(run), window_(window), hwnd_(hwnd) {
  WindowPeer::Bind(window, this);
  if (!IsRoot()) run.peers[hwnd_] = this;
  ApplyAll();
}

bool Peer::IsRoot() const { return hwnd_ == run_.hwnd; }

void Peer::ApplyAll() {
  ApplyFont();
  ApplyText();
  if (IsRoot()) {
    ApplyRect();
    return;
  }
  Update(window_, Aspect::Enabled);
  Update(window_, Aspect::Visible);
  Update(window_, Aspect::Check);
  ApplyItems();
  ApplyImage();
  ApplyTabStops();
  ApplyRect();
}

void Peer::ApplyText() {
  switch (window_.Kind()) {
    case ControlKind::ComboBox:
    case ControlKind::ListBox:
    case ControlKind::Picture:
    case ControlKind::Icon: return;
    default: break;
  }
  // An edit reports every change of its text; only a different text is set, so the
  // cursor stays where it is while the user types.
  if (WindowText(hwnd_) == window_.Text()) return;
  applying_ = true;
  SetWindowTextW(hwnd_, ToSystemText(window_.Text()).c_str());
  applying_ = false;
}

void Peer::ApplyItems() {
  const bool combo = window_.Kind() == ControlKind::ComboBox;
  if (!combo && window_.Kind() != ControlKind::ListBox) return;
  applying_ = true;
  SendMessageA(hwnd_, combo ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0);
  for (int i = 0; i < window_.ItemCount(); ++i) {
    std::wstring text = ToSystemText(window_.ItemText(i));
    SendMessageW(hwnd_, combo ? CB_INSERTSTRING : LB_INSERTSTRING, static_cast<WPARAM>(-1),
                 reinterpret_cast<LPARAM>(text.c_str()));
  }
  applying_ = false;
  ApplySelection();
}

void Peer::ApplySelection() {
  if (window_.Kind() == ControlKind::ComboBox)
    SendMessageA(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(window_.CurSel()), 0);
  else if (window_.Kind() == ControlKind::ListBox)
    SendMessageA(hwnd_, LB_SETCURSEL, static_cast<WPARAM>(window_.CurSel()), 0);
}

void Peer::ApplyRect() {
  Rect r = window_.GetRect();
  if (IsRoot()) {
    // The tree holds the client size; the window is that with its frame and caption.
    RECT frame{0, 0, r.Width(), r.Height()};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongA(hwnd_, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongA(hwnd_, GWL_EXSTYLE)));
    SetWindowPos(hwnd_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  int height = r.Height();
  if (height < 2 && (window_.Kind() == ControlKind::EtchedLine || window_.Kind() == ControlKind::SunkenLine))
    height = 2;
  MoveWindow(hwnd_, r.left, r.top, r.Width(), height, TRUE);
}

void Peer::ApplyFont() {
  if (IsRoot()) return;  // the dialog's own font is the template's
  SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(run_.FontFor(window_.GetFont())), TRUE);
}

void Peer::DropBitmap() {
  if (bitmap_) DeleteObject(bitmap_);
  bitmap_ = nullptr;
}

void Peer::ApplyImage() {
  if (window_.Kind() == ControlKind::Icon) {
    const char* icon = IDI_INFORMATION;
    switch (static_cast<unsigned>(window_.ImageId())) {
      case MB_ICONERROR: icon = IDI_ERROR; break;
      case MB_ICONQUESTION: icon = IDI_QUESTION; break;
      case MB_ICONEXCLAMATION: icon = IDI_WARNING; break;
      default: break;
    }
    SendMessageA(hwnd_, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconA(nullptr, icon)), 0);
    return;
  }
  if (window_.Kind() != ControlKind::Picture) return;
  std::optional<RgbImage> decoded = DecodeBmp(window_.Image());
  HBITMAP made = decoded ? BitmapOf(PictureForUnits(*decoded, run_.dialog().GetBaseUnits())) : nullptr;
  SendMessageA(hwnd_, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(made));
  DropBitmap();
  bitmap_ = made;
}

void Peer::ApplyTabStops() {
  if (window_.Kind() != ControlKind::Edit || !window_.HasStyle(style::kMultiLine)) return;
  // Edit controls take tab stops in dialog units, as the tree keeps them.
  std::vector<INT> stops(window_.TabStops().begin(), window_.TabStops().end());
  SendMessageA(hwnd_, EM_SETTABSTOPS, stops.size(),
               reinterpret_cast<LPARAM>(stops.empty() ? nullptr : stops.data()));
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void Peer::Update(Window&, Aspect what) {
  switch (what) {
    case Aspect::Text: ApplyText(); break;
    case Aspect::Enabled:
      if (!IsRoot()) EnableWindow(hwnd_, window_.IsEnabled());
      break;
    case Aspect::Visible:
      if (!IsRoot()) ShowWindow(hwnd_, window_.IsVisible() ? SW_SHOWNA : SW_HIDE);
      break;
    case Aspect::Check:
      if (window_.Kind() == ControlKind::CheckBox || window_.Kind() == ControlKind::RadioButton)
        SendMessageA(hwnd_, BM_SETCHECK, window_.CheckState() ? BST_CHECKED : BST_UNCHECKED, 0);
      break;
    case Aspect::Items: ApplyItems(); break;
    case Aspect::Selection: ApplySelection(); break;
    case Aspect::Rect: ApplyRect(); break;
    case Aspect::Font: ApplyFont(); break;
    case Aspect::TabStops: ApplyTabStops(); break;
    case Aspect::Image: ApplyImage(); break;
  }
}

void Peer::FocusFromControl() {
  Dialog& dialog = run_.dialog();
  if (Innermost() == &run_ && !run_.run.Ended() && !run_.destroyingControl && dialog.Focus() != &window_)
    dialog.SetFocus(&window_);
}

void Peer::FromControl(int code) {
  Dialog& dialog = run_.dialog();
  switch (window_.Kind()) {
    case ControlKind::PushButton:
    case ControlKind::RadioButton:
    case ControlKind::CheckBox:
      if (code == BN_CLICKED) {
        ++buttonClicks;
        dialog.Notify(window_.Id(), Notification::Clicked);
      }
      if (code == BN_SETFOCUS) FocusFromControl();
      break;
    case ControlKind::Edit:
      if (code == EN_SETFOCUS) FocusFromControl();
      if (code == EN_CHANGE && !applying_) {
        std::string text = WindowText(hwnd_);
        if (text != window_.Text()) window_.SetText(text);
      }
      break;
    case ControlKind::ComboBox:
      if (code == CBN_SETFOCUS) FocusFromControl();
      if (code == CBN_SELCHANGE && !applying_) {
        window_.SetCurSel(static_cast<int>(SendMessageA(hwnd_, CB_GETCURSEL, 0, 0)));
        dialog.Notify(window_.Id(), Notification::SelChange);
      }
      break;
    case ControlKind::ListBox:
      if (code == LBN_SETFOCUS) FocusFromControl();
      if (code == LBN_SELCHANGE && !applying_) {
        window_.SetCurSel(static_cast<int>(SendMessageA(hwnd_, LB_GETCURSEL, 0, 0)));
        dialog.Notify(window_.Id(), Notification::SelChange);
      }
      break;
    default: break;
  }
}

void Peer::Released(Window& window) {
  WindowPeer::Bind(window, nullptr);
  run_.peers.erase(hwnd_);
  if (!IsRoot()) {
    run_.destroyingControl = true;
    DestroyWindow(hwnd_);
    run_.destroyingControl = false;
  }
  DropBitmap();
  delete this;
}

void Peer::Detach() {
  WindowPeer::Bind(window_, nullptr);
  if (window_.Kind() == ControlKind::Picture) SendMessageA(hwnd_, STM_SETIMAGE, IMAGE_BITMAP, 0);
  DropBitmap();
  delete this;
}

// Centred over the owner, or on the screen's work area.
void Place(HWND dialog, HWND owner) {
  RECT area{};
  if (!owner || !GetWindowRect(owner, &area)) SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  RECT own{};
  GetWindowRect(dialog, &own);
  const int w = own.right - own.left, h = own.bottom - own.top;
  const int x = std::max<int>(0, (area.left + area.right - w) / 2);
  const int y = std::max<int>(0, (area.top + area.bottom - h) / 2);
  SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL InitDialog(HWND hwnd, Win32Run& wr) {
  wr.hwnd = hwnd;
  SetWindowLongPtrA(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(&wr));
  // The controls were made in window-list order, the tree's order.
  HWND control = GetWindow(hwnd, GW_CHILD);
  for (Window* w : wr.dialog().Root()->Children()) {
    if (!control) break;
    new Peer(wr, *w, control);
    control = GetWindow(control, GW_HWNDNEXT);
  }
  wr.rootPeer = new Peer(wr, *wr.dialog().Root(), hwnd);
  Place(hwnd, wr.owner);
  SetTimer(hwnd, kEndPollTimer, kEndPollMs, nullptr);
  PostMessageA(hwnd, kOpenedMessage, 0, 0);
  if (Window* focus = wr.dialog().Focus())
    if (auto* peer = static_cast<Peer*>(WindowPeer::Of(*focus))) {
      ::SetFocus(peer->hwnd());
      return FALSE;
    }
  return TRUE;
}

INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) return InitDialog(hwnd, *reinterpret_cast<Win32Run*>(lParam));
  auto* wr = reinterpret_cast<Win32Run*>(GetWindowLongPtrA(hwnd, DWLP_USER));
  if (!wr) return FALSE;
  INT_PTR handled = FALSE;
  switch (message) {
    case kOpenedMessage:
      UpdateWindow(hwnd);
      NotifyDialogOpened(wr->run);
      handled = TRUE;
      break;
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      if (Peer* peer = lParam ? wr->Find(reinterpret_cast<HWND>(lParam)) : nullptr) peer->FromControl(code);
      else if (code == BN_CLICKED)  // Enter, Esc and the close box without a button
        wr->dialog().Notify(id == 0xFFFF ? -1 : id, Notification::Clicked);
      handled = TRUE;
      break;
    }
    case DM_GETDEFID:
      // Enter: the tree's default, so real keys and automation agree.
      SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, MAKELONG(wr->dialog().DefaultId(), DC_HASDEFID));
      return TRUE;
    case WM_TIMER: handled = wParam == kEndPollTimer; break;
    case WM_DESTROY:
      KillTimer(hwnd, kEndPollTimer);
      wr->DetachAll();
      break;
    case WM_NCDESTROY:
      wr->hwnd = nullptr;
      SetWindowLongPtrA(hwnd, DWLP_USER, 0);
      return FALSE;
    default: break;
  }
  EndFinishedRuns();
  return handled;
}

// Tasks in the order of their due time (then of posting), on one thread timer armed for the
// first; the dialog manager's loop and a message box's both dispatch it.
class TaskQueue {
 public:
  void Add(std::function<void()> task, int delayMs) {
    tasks_.emplace(std::make_pair(GetTickCount64() + static_cast<ULONGLONG>(std::max(delayMs, 0)), next_++),
                   std::move(task));
    Arm();
  }
  void Clear() {
    // Taken out before destroying: a task's captures may post again as they go.
    while (!tasks_.empty()) std::exchange(tasks_, {}).clear();
    Arm();
  }
  void RunDue() {
    // A task due while the innermost run is ending waits for the run below it.
    if (!OpenRuns().empty() && OpenRuns().back()->Ended()) return Arm(10);
    if (tasks_.empty() || tasks_.begin()->first.first > GetTickCount64()) return Arm();
    std::function<void()> task = std::move(tasks_.begin()->second);
    tasks_.erase(tasks_.begin());
    try {
      task();
    } catch (...) {
      if (!OpenRuns().empty()) OpenRuns().back()->End(-1);
    }
    EndFinishedRuns();
    Arm();
  }

 private:
  static void CALLBACK Fire(HWND, UINT, UINT_PTR, DWORD);
  void Arm(ULONGLONG atLeastMs = 0) {
    if (timer_) KillTimer(nullptr, timer_);
    timer_ = 0;
    if (tasks_.empty()) return;
    ULONGLONG now = GetTickCount64(), due = tasks_.begin()->first.first;
    ULONGLONG wait = std::max(due > now ? due - now : 0, atLeastMs);
    timer_ = SetTimer(nullptr, 0, static_cast<UINT>(std::max<ULONGLONG>(wait, USER_TIMER_MINIMUM)), Fire);
  }

  std::map<std::pair<ULONGLONG, unsigned long long>, std::function<void()>> tasks_;
  unsigned long long next_ = 0;
  UINT_PTR timer_ = 0;
};

TaskQueue& Tasks() {
  static TaskQueue queue;
  return queue;
}

void CALLBACK TaskQueue::Fire(HWND, UINT, UINT_PTR, DWORD) { Tasks().RunDue(); }

Peer* PeerOf(const Window& control) { return static_cast<Peer*>(WindowPeer::Of(control)); }

// A mnemonic that several controls share moves the focus on to the next of them, as the
// system's dialog manager does; some (Wine's) click the first instead. The dialog loop hands
// every message to this filter before the dialog manager sees it; a mnemonic of one control
// is left to the system.
LRESULT CALLBACK DialogMessageFilter(int code, WPARAM wParam, LPARAM lParam) {
  const auto* msg = reinterpret_cast<const MSG*>(lParam);
  Win32Run* wr = Innermost();
  if (code == MSGF_DIALOGBOX && msg && wr && wr->hwnd && !wr->run.Ended() &&
      (msg->hwnd == wr->hwnd || IsChild(wr->hwnd, msg->hwnd))) {
    Window* focus = wr->dialog().Focus();
    const bool onButton =
        focus && (focus->Kind() == ControlKind::PushButton || focus->Kind() == ControlKind::CheckBox ||
                  focus->Kind() == ControlKind::RadioButton);
    const bool mnemonic = msg->message == WM_SYSCHAR || (msg->message == WM_CHAR && onButton);
    const std::string typed =
        mnemonic ? FromSystemText(std::wstring(1, static_cast<wchar_t>(msg->wParam))) : std::string();
    if (typed.size() == 1) {
      std::vector<Window*> targets = MnemonicTargets(wr->dialog(), typed[0]);
      if (targets.size() > 1) {
        Window* next =
            CanTakeFocus(*targets.front()) ? targets.front() : wr->dialog().NextTabStop(targets.front());
        if (Peer* peer = next ? PeerOf(*next) : nullptr)
          SendMessageW(wr->hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(peer->hwnd()), TRUE);
        return TRUE;
      }
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

class Win32 final : public Backend {
 public:
  bool CanShow() override { return DisplayAvailable(); }

  bool Open(DialogRun& run) override {
    auto* wr = new Win32Run(run);
    run.data = wr;
    wr->dialogTemplate = win32::BuildDialogTemplate(*run.dialog().Root(), run.dialog().GetBaseUnits());
    // Owned by the dialog below it, else by the window the host is active in.
    Win32Run* below = OpenRuns().size() >= 2 ? RunOf(OpenRuns()[OpenRuns().size() - 2]) : nullptr;
    wr->owner = below && below->hwnd ? below->hwnd : GetActiveWindow();
    wr->filter = SetWindowsHookExW(WH_MSGFILTER, DialogMessageFilter, nullptr, GetCurrentThreadId());
    return true;
  }

  void Loop(DialogRun& run) override {
    Win32Run* wr = RunOf(&run);
    // A Unicode dialog, so its caption keeps characters outside the system's code page.
    INT_PTR shown = DialogBoxIndirectParamW(GetModuleHandleW(nullptr),
                                            reinterpret_cast<LPCDLGTEMPLATEW>(wr->dialogTemplate.data()),
                                            wr->owner, DialogProc, reinterpret_cast<LPARAM>(wr));
    if (shown == -1 && !run.Ended()) run.End(-1);
    if (!run.Ended()) run.End(IDCANCEL);
  }

  void Close(DialogRun& run) override {
    Win32Run* wr = RunOf(&run);
    run.data = nullptr;
    if (!wr) return;
    wr->DetachAll();
    if (wr->filter) UnhookWindowsHookEx(wr->filter);
    for (auto& [key, font] : wr->fonts) DeleteObject(font);
    delete wr;
  }

  void ControlAdded(DialogRun& run, Window& control) override {
    Win32Run* wr = RunOf(&run);
    if (!wr || !wr->hwnd) return;
    Rect r = control.GetRect();
    // The system's class names are the ones the tree reports.
    const std::wstring className = ToSystemText(control.ClassName());
    HWND made = CreateWindowExW(win32::ControlExStyle(control), className.c_str(),
                                ToSystemText(control.Text()).c_str(), win32::ControlStyle(control), r.left,
                                r.top, r.Width(), r.Height(), wr->hwnd,
                                reinterpret_cast<HMENU>(static_cast<UINT_PTR>(control.Id() & 0xFFFF)),
                                GetModuleHandleW(nullptr), nullptr);
    if (!made) return;
    // Last in the window list, as in the tree: the tab order follows it.
    SetWindowPos(made, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    new Peer(*wr, control, made);
  }

  void FocusChanged(DialogRun&, Window* control) override {
    Peer* peer = control ? PeerOf(*control) : nullptr;
    if (peer && GetFocus() != peer->hwnd()) ::SetFocus(peer->hwnd());
  }

  void Post(std::function<void()> task, int delayMs) override { Tasks().Add(std::move(task), delayMs); }
  void DropTasks() override { Tasks().Clear(); }

  BaseUnits UnitsOf(const Font& font) override {
    // As the dialog manager measures a template's font: the average width of the alphabet
    // and the cell height.
    static std::map<std::tuple<std::string, int, bool, uint32_t>, BaseUnits> measured;
    auto key = std::make_tuple(font.face, font.pointSize, font.bold, platform::GetAnsiCodePage());
    if (auto it = measured.find(key); it != measured.end()) return it->second;
    LOGFONTA lf = LogFontOf(font);
    HFONT made = CreateFontIndirectA(&lf);
    HDC screen = GetDC(nullptr);
    HGDIOBJ old = SelectObject(screen, made);
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE size{};
    TEXTMETRICA metrics{};
    BaseUnits units = BaseUnitsOf(font);
    if (GetTextExtentPoint32A(screen, kAlphabet, 52, &size) && GetTextMetricsA(screen, &metrics) &&
        size.cx > 0)
      units = BaseUnits{(size.cx / 26 + 1) / 2, static_cast<int>(metrics.tmHeight)};
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    DeleteObject(made);
    measured[key] = units;
    return units;
  }

  int SystemMessageBox(Dialog* owner, std::string_view text, std::string_view caption,
                       unsigned type) override {
    Win32Run* ownerRun = owner ? RunOf(DialogRun::Of(*owner)) : Innermost();
    HWND ownerWindow = ownerRun && ownerRun->hwnd ? ownerRun->hwnd : GetActiveWindow();
    int answer = ::MessageBoxW(ownerWindow, ToSystemText(text).c_str(), ToSystemText(caption).c_str(), type);
    EndFinishedRuns();
    return answer;
  }

  // User actions go through the controls' window handles.
  void Click(Window& control) override {
    Peer* peer = PeerOf(control);
    if (!peer) return Backend::Click(control);
    // A mouse click: the button takes the focus, then reports the click. A window that is
    // not the active one (no window manager gave it the activation) may not take the mouse
    // capture the click needs; then the focus moves and the click is sent as a button does.
    HWND button = peer->hwnd();
    const unsigned long before = buttonClicks;
    SendMessageW(button, BM_CLICK, 0, 0);
    if (buttonClicks != before || !IsWindow(button)) return;
    Focus(control);
    SendMessageW(GetParent(button), WM_COMMAND, MAKEWPARAM(control.Id() & 0xFFFF, BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
  }

  void Select(Window& control, int index) override {
    Peer* peer = PeerOf(control);
    if (!peer) return Backend::Select(control, index);
    const bool combo = control.Kind() == ControlKind::ComboBox;
    ::SetFocus(peer->hwnd());
    SendMessageA(peer->hwnd(), combo ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // Choosing from the list notifies the dialog; setting the selection alone does not.
    SendMessageA(GetParent(peer->hwnd()), WM_COMMAND,
                 MAKEWPARAM(control.Id() & 0xFFFF, combo ? CBN_SELCHANGE : LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(peer->hwnd()));
  }

  void Type(Window& edit, const std::string& text) override {
    Peer* peer = PeerOf(edit);
    if (!peer) return Backend::Type(edit, text);
    ::SetFocus(peer->hwnd());
    SendMessageA(peer->hwnd(), EM_SETSEL, 0, -1);
    SendMessageW(peer->hwnd(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(ToSystemText(text).c_str()));
    // Typing what is already there changes nothing the edit would report; the tree does.
    if (edit.Text() != text) edit.SetText(text);
  }

  void Focus(Window& control) override {
    Peer* peer = PeerOf(control);
    if (peer) ::SetFocus(peer->hwnd());
    if (control.OwnerDialog()->Focus() != &control) Backend::Focus(control);
  }

  // A key as the keyboard queues it (down, then up, to the control with the focus, with the
  // modifiers in the thread's key state), taken through the loop the dialog manager runs.
  void PressKey(Dialog& dialog, const KeyStroke& key) override {
    Win32Run* wr = RunOf(DialogRun::Of(dialog));
    if (!wr || !wr->hwnd) return Backend::PressKey(dialog, key);
    bool shift = key.shift;
    UINT vk = 0;
    switch (key.key) {
      case Key::Tab: vk = VK_TAB; break;
      case Key::Enter: vk = VK_RETURN; break;
      case Key::Escape: vk = VK_ESCAPE; break;
      case Key::Space: vk = VK_SPACE; break;
      case Key::Left: vk = VK_LEFT; break;
      case Key::Right: vk = VK_RIGHT; break;
      case Key::Up: vk = VK_UP; break;
      case Key::Down: vk = VK_DOWN; break;
      case Key::Home: vk = VK_HOME; break;
      case Key::End: vk = VK_END; break;
      case Key::F4: vk = VK_F4; break;
      case Key::Char: {
        const SHORT scan = VkKeyScanA(key.ch);
        if (scan == -1) return;
        vk = LOBYTE(scan);
        shift = shift || (HIBYTE(scan) & 1);
        break;
      }
    }
    BYTE saved[256] = {}, state[256] = {};
    GetKeyboardState(saved);
    std::memcpy(state, saved, sizeof state);
    if (shift) state[VK_SHIFT] = state[VK_LSHIFT] = 0x80;
    if (key.alt) state[VK_MENU] = state[VK_LMENU] = 0x80;
    SetKeyboardState(state);
    HWND target = GetFocus() ? GetFocus() : wr->hwnd;
    const LPARAM down =
        1 | static_cast<LPARAM>(MapVirtualKeyA(vk, MAPVK_VK_TO_VSC) << 16) | (key.alt ? 1 << 29 : 0);
    const LPARAM up = down | (1 << 30) | static_cast<LPARAM>(1u << 31);
    PostMessageA(target, key.alt ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, down);
    PostMessageA(target, key.alt ? WM_SYSKEYUP : WM_KEYUP, vk, up);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        break;
      }
      Win32Run* inner = Innermost();
      if (!inner || !inner->hwnd || !IsDialogMessageW(inner->hwnd, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
    SetKeyboardState(saved);
    EndFinishedRuns();
  }

  bool IsListOpen(const Window& control) override {
    Peer* peer = PeerOf(control);
    return peer && SendMessageA(peer->hwnd(), CB_GETDROPPEDSTATE, 0, 0) != 0;
  }

  void Key(Dialog& dialog, int commandId) override {
    Win32Run* wr = RunOf(DialogRun::Of(dialog));
    if (!wr || !wr->hwnd) return Backend::Key(dialog, commandId);
    // What the dialog manager sends for Enter and Esc.
    SendMessageA(wr->hwnd, WM_COMMAND, MAKEWPARAM(commandId & 0xFFFF, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(wr->hwnd, commandId)));
  }
};

}  // namespace

bool DisplayAvailable() {
  // Where no window can be made (Wine without a display, a session without a desktop) the
  // screen metrics still answer; making a hidden window is what tells.
  HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  if (!probe) return false;
  DestroyWindow(probe);
  return true;
}

BackendKind SystemBackendKind() { return BackendKind::Win32; }

Backend& SystemBackend() {
  static Win32 backend;
  return backend;
}

}  // namespace ui
