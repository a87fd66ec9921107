// Internal: how a back end keeps its widget for a window in step with the window's state.
#pragma once

#include "ui/window.h"

namespace ui {

class WindowPeer {
 public:
  enum class Aspect { Text, Enabled, Visible, Check, Items, Selection, Rect, Font, TabStops, Image };
  virtual ~WindowPeer() = default;
  /// The window's state changed in `what`; the widget follows.
  virtual void Update(Window& window, Aspect what) = 0;
  /// The window is being destroyed; the peer drops its widget and itself.
  virtual void Released(Window& window) = 0;
  /// The system's window for it (an HWND with the Win32 back end), or null.
  virtual void* NativeHandle() const { return nullptr; }

  static void Bind(Window& window, WindowPeer* peer) { window.peer_ = peer; }
  static WindowPeer* Of(const Window& window) { return window.peer_; }
};

}  // namespace ui
