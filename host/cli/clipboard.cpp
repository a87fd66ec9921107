/*
 * Hands text to the clipboard through FLTK, and folders to xdg-open as a child process that is
 * waited for.
 */
#include "host/cli/clipboard.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>

extern char** environ;

namespace host {

bool CopyToClipboard(const std::string& text) {
  // Tested first because FLTK treats a display it cannot open as a fatal error.
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return false;
  fl_open_display();
  if (!fl_display) return false;
  Fl::copy(text.c_str(), static_cast<int>(text.size()), 1);
  return true;
}

// Starts the desktop's file manager on `folder`; no shell is involved.
bool OpenFolder(const std::string& folder) {
  std::string program = "xdg-open";
  char* argv[] = {program.data(), const_cast<char*>(folder.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status and counts as failure.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace host
