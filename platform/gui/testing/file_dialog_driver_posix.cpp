// The toolkit's file dialog on Linux, read while it is on the screen
// through the toolkit itself (its GTK chooser has no controls of another
// kind to look into).
#include <filesystem>

#include <wx/app.h>
#include <wx/filedlg.h>

#include "platform/gui/testing/file_dialog_driver.h"
#include "platform/gui/wx_text.h"

namespace qlx::testing {

std::optional<TakenOffer> TakeTheOffer(const platform::FileChooserRequest& request) {
  const auto dialog = platform::NewFileDialog(nullptr, request);
  // Read once the dialog is up: before, wxWidgets answers its own copy of
  // the name, not what the dialog holds.
  std::optional<TakenOffer> taken;
  wxTheApp->CallAfter([&] {
    const std::string path = PathFromWx(dialog->GetPath());
    taken = TakenOffer{std::filesystem::path(path).filename().string(), path};
    dialog->EndModal(wxID_CANCEL);
  });
  dialog->ShowModal();
  return taken;
}

}  // namespace qlx::testing
