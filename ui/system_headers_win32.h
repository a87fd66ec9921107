// Internal to the Win32 back end: the system's headers, included after the ui headers, with
// the macros that would rename the framework's own names (MessageBox, ...) taken back.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#undef MessageBox
#undef FindWindow
#undef SetDlgItemText
#undef GetDlgItemText
#undef CreateDialog
