/*
 * Supplies the host's buttons for the file details dialog and carries out their commands.
 * GetControl hands the buttons out by index, while OnControlCommand goes by control number and
 * keeps the outcome as text for the caller. Reference counts are kept but free nothing, so the
 * extension must outlive the pointers it gives out.
 */
#include "host/cli/details_extension.h"

#include <cstdio>

#include "host/cli/clipboard.h"

namespace host {
namespace {
constexpr int32_t kCopyPath = 0;
constexpr int32_t kOpenFolder = 1;

// For example, "clip.mp4" gives ".", "/clip.mp4" gives "/" and "/a/clip.mp4" gives "/a".
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

int32_t DetailsButton::QueryInterface(const quarn::Guid* iid, void** out) {
  if (!out) return quarn::kInvalidPointer;
  *out = nullptr;
  if (!iid || !(*iid == quarn::IID_IUnknown)) return quarn::kNoInterface;
  *out = this;
  AddRef();
  return quarn::kOk;
}

DetailsExtension::DetailsExtension(std::string path) : path_(std::move(path)) {
  // The vector must not grow after construction, because GetControl hands out addresses of its
  // elements.
  buttons_.emplace_back("Copy path", kCopyPath);
  buttons_.emplace_back("Open folder", kOpenFolder);
}

int32_t DetailsExtension::QueryInterface(const quarn::Guid* iid, void** out) {
  if (!out) return quarn::kInvalidPointer;
  *out = nullptr;
  if (!iid || !(*iid == quarn::IID_IUnknown)) return quarn::kNoInterface;
  *out = this;
  AddRef();
  return quarn::kOk;
}

bool DetailsExtension::GetControl(int32_t index, quarn::IDetailsControl** out) {
  if (!out || index < 0 || static_cast<size_t>(index) >= buttons_.size()) return false;
  *out = &buttons_[static_cast<size_t>(index)];
  (*out)->AddRef();
  return true;
}

void DetailsExtension::OnControlCommand(int32_t number) {
  if (number == kCopyPath) {
    lastAction_ =
        CopyToClipboard(path_) ? "copied the path to the clipboard" : "could not reach the clipboard";
  } else if (number == kOpenFolder) {
    const std::string folder = FolderOf(path_);
    lastAction_ = OpenFolder(folder) ? "opened " + folder : "could not open " + folder + " (xdg-open)";
  }
}

}  // namespace host
