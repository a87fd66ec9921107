// CFileDetailsDlg: the modal "File details" dialog of a reader (template 4003): path, size,
// date and time of the file, its title, artist and album, and a short summary of the stream,
// captioned in the host's language, with the push buttons a host's IDetailsExtension adds
// below the Close button. ShowDetails builds one, runs it and destroys it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "contract/interfaces.h"
#include "texts/localised_texts.h"
#include "ui/dialog.h"
#include "contract/ref.h"

namespace quarn {

class AacFileReader;

class CFileDetailsDlg final : public ui::Dialog {
 public:
  static constexpr int kTemplateId = 4003;
  /// Extra buttons get control id kExtraButtonBase + their control number.
  static constexpr int kExtraButtonBase = 5000;
  /// The most extension controls looked at; a count beyond it is taken as this many.
  static constexpr int32_t kMaxExtraControls = 256;

  /// Shows the details of `reader`, which outlives the dialog; holds a reference on the
  /// reader's IFileDetails until destroyed.
  explicit CFileDetailsDlg(AacFileReader* reader);
  ~CFileDetailsDlg() override;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  bool OnCommand(int id, ui::Notification code) override;
  void OnDestroy() override;

 private:
  void Localise();
  void AddExtraButtons(IDetailsExtension& extension);
  void OnTagChanged();
  /// The reader's extension with a reference of its own, or null.
  Ref<IDetailsExtension> Extension() const;

  AacFileReader* reader_;            // not counted
  IFileDetails* details_ = nullptr;  // counted
  int32_t extraButtonCount_ = 0;
  bool changed_ = false;
  std::vector<ui::Window*> extraButtons_;  // owned by the window tree until OnDestroy
  std::unique_ptr<LocalisedTextSet> localiser_;
  ui::Window* closeButton_ = nullptr;    // control 1
  ui::Window* dataFormatBox_ = nullptr;  // control 4011
  ui::Window* stubButton_ = nullptr;     // control 2: marks where extra buttons go
  std::string album_, artist_, dataFormat_, dateTime_, fileSize_, path_, title_;
  // Set once the dialog has filled its controls: what the dialog writes itself is no change.
  bool initialised_ = false;
};

}  // namespace quarn
