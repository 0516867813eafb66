/*
 * Builds the About dialog on the stack, shows it modally and returns once the user has closed it.
 * A horizontal row holds the icon, when there is one, beside the stacked texts, and a column puts
 * that row above the OK button.
 */
#include "verifier/gui/about_box.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "verifier/gui/accessible/accessible_names.h"
#include "verifier/gui/pictures/pictures.h"
#include "verifier/main_frame_model.h"
#include "qlx_settings.h"

namespace qlx {

void ShowAboutBox(wxWindow* parent) {
  wxDialog dialog(parent, kAboutResource, "About");
  // On opening the title and the text 1038 are set.
  dialog.SetTitle(kAboutTitle);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  const wxBitmapBundle icon = Pictures().ProgramIcon(32);  // with its 2x copy
  if (icon.IsOk()) {
    auto* picture = new wxStaticBitmap(&dialog, wxID_ANY, icon);
    // The picture has no text of its own, so this name is what a screen reader says for it.
    NameForAssistiveTechnology(picture, "Quillseal Verifier", wxString(), AccessibleKind::Picture);
    row->Add(picture, 0, wxALL, 10);
  }
  auto* texts = new wxBoxSizer(wxVERTICAL);
  texts->Add(new wxStaticText(&dialog, 1038, kAboutLine), 0, wxBOTTOM, 6);
  texts->Add(new wxStaticText(&dialog, wxID_ANY,
                              "Checks files signed by the QLX File Signer.\nCorvanta\n" QLX_LICENSE_NOTICE),
             0);
  row->Add(texts, 1, wxTOP | wxRIGHT | wxBOTTOM, 10);
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(row, 0, wxEXPAND);
  auto* ok = new wxButton(&dialog, wxID_OK, "OK");
  ok->SetDefault();
  column->Add(ok, 0, wxALIGN_RIGHT | wxRIGHT | wxBOTTOM, 10);
  // Sizes the dialog to the finished column, so it follows the last Add; centring needs that final
  // size.
  dialog.SetSizerAndFit(column);
  dialog.CentreOnParent();
  dialog.ShowModal();
}

}  // namespace qlx
