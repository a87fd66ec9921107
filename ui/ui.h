// The ui module: a small modal-dialog framework in the manner of classic desktop dialog
// libraries. Read this first.
//
//  - dialog_template.h  templates as data (res/dialogs/*.dlg) and their parser
//  - window.h           the window tree: controls and their state
//  - dialog.h           the dialog class: handlers by id, OnOK/OnCancel, DoModal, message boxes
//  - automation.h       for tests and hosts: see opening dialogs, read and drive controls
//  - backend.h          headless, or the system's windows (FLTK, Win32), chosen per process
//
// Texts are 8-bit ANSI in the process code page; the FLTK back end converts them to UTF-8
// where it draws them.
//
// A dialog in brief:
//
//   class CExampleDlg : public ui::Dialog {
//    public:
//     CExampleDlg() : Dialog("aac.dll", 5009) {
//       On(5037, ui::Notification::KillFocus, [this] { OnRateKillFocus(); });
//     }
//    protected:
//     bool OnInitDialog() override { SetDlgItemText(5037, "128"); return true; }
//     void DoDataExchange(ui::DataExchange& dx) override { dx.Check(5016, hint_); }
//     ...
//   };
//   int result = CExampleDlg().DoModal();  // IDOK, IDCANCEL, or -1 when it cannot open
#pragma once

#include "ui/automation.h"
#include "ui/backend.h"
#include "ui/dialog.h"
#include "ui/dialog_template.h"
#include "ui/types.h"
#include "ui/window.h"
