// The export descriptor's settings dialogs: on the host's encoders, or on the defaults.
#include <new>
#include <vector>

#include "frame/export_descriptor.h"
#include "settings/encoder_settings_dialog.h"
#include "contract/guarded.h"
#include "contract/ref.h"

namespace quarn {
namespace {

EncoderView ViewOf(AacFileEncoder& encoder) {
  return EncoderView{&encoder.settings, &encoder.format, encoder.sourceSeconds, &encoder.fitTargetBytes};
}

bool RunSettingsDialog(std::vector<EncoderView> encoders) {
  CEncoderSettingsDlg dialog(std::move(encoders));
  return dialog.DoModal() == ui::IDOK;
}

}  // namespace

bool ExportDescriptor::ConfigureEncoders(IUnknown** encoders, int32_t count) {
  if (!encoders || count <= 0) return false;
  return Guarded(nullptr, false, [&] {
    // Grown entry by entry, not sized by the count: a count beyond the list is only found
    // out at its entries.
    std::vector<EncoderView> views;
    for (int32_t i = 0; i < count; ++i) {
      // Anything that is not one of our encoders refuses the whole list before a dialog opens.
      const Ref<IEncoderAccess> access = QueryRef<IEncoderAccess>(encoders[i]);
      if (!access) return false;
      auto* encoder = static_cast<AacFileEncoder*>(access->GetEncoder());
      if (!encoder) return false;
      views.push_back(ViewOf(*encoder));
    }
    return RunSettingsDialog(std::move(views));
  });
}

bool ExportDescriptor::EditDefaults() {
  // Defaults mode: the default encoder alone.
  return Guarded(nullptr, false, [&] { return RunSettingsDialog({ViewOf(defaultEncoder_)}); });
}

}  // namespace quarn
