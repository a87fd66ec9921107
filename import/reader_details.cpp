// The reader's file details slots: the modal details dialog, and ending it from the host.
#include <new>

#include "import/aac_file_reader.h"
#include "import/file_details_dialog.h"
#include "contract/guarded.h"

namespace quarn {

bool AacFileReader::ShowDetails(uint32_t) {
  return Guarded(nullptr, false, [&] {
    CFileDetailsDlg dialog(this);
    // A details dialog opened from inside another one records itself for its run only;
    // the outer one is recorded again afterwards, so the host can still end it.
    struct Record {
      CFileDetailsDlg*& slot;
      CFileDetailsDlg* const outer;
      ~Record() { slot = outer; }
    } record{openDialog_, openDialog_};
    openDialog_ = &dialog;
    const int result = dialog.DoModal();
    // The dialog's own result does not matter, but one that could not be shown at all (no
    // display and no automation client) is no success.
    return result != -1;
  });
}

bool AacFileReader::CloseDetails(uint32_t) {
  if (!openDialog_ || !openDialog_->IsWindow()) return false;
  openDialog_->EndDialog(ui::IDCANCEL);
  // The window lives on until the modal run has ended, so this is normally true.
  return openDialog_->IsWindow();
}

}  // namespace quarn
