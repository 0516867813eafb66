#include "verifier/gui/dialogs/trusted_list_window.h"

#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "platform/gui/wx_text.h"
#include "verifier/gui/accessible/accessible_names.h"

namespace qlx {
namespace {

// The dialog's resource ids where wxWidgets has its own standard ones, so
// that Enter, Esc and the close box behave as the toolkit's users expect.
int WindowId(int controlId) {
  switch (controlId) {
    case kIdTrustListOk: return wxID_OK;
    case kIdTrustListCancel: return wxID_CANCEL;
    default: return controlId;
  }
}

wxBitmapBundle OrBlank(const wxBitmapBundle& bitmap, const wxSize& size) {
  if (bitmap.IsOk()) return bitmap;
  wxBitmap blank(size.x, size.y);
  wxMemoryDC dc(blank);
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  return blank;
}

}  // namespace

CTrustedListDialog::CTrustedListDialog(wxWindow* parent, TrustedListDialogLogic& logic, const wxBitmapBundle& kept,
                                       const wxBitmapBundle& marked, std::function<void()> help)
    : wxDialog(parent, kTrustedListDialogResource, kTrustedListDialogTitle, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE),
      logic_(logic),
      help_(std::move(help)) {
  // Several rows may be selected at once; the rows come sorted from the
  // logic, so row i of the control is row i of the logic.
  list_ = new wxListCtrl(this, kIdTrustListControl, wxDefaultPosition, wxDefaultSize,
                         wxLC_REPORT | wxBORDER_SUNKEN);
  // The list is drawn by wxWidgets itself: it and its window of rows, the
  // one that takes the focus, are named for a screen reader.
  NameForAssistiveTechnology(list_, kTrustedListDialogTitle, wxString(), AccessibleKind::List);
  for (wxWindow* part : list_->GetChildren()) {
    if (part->AcceptsFocus()) NameForAssistiveTechnology(part, kTrustedListDialogTitle, wxString(), AccessibleKind::List);
  }

  // The images have the size of bitmap 168: image 0 is bitmap 169, image 1
  // bitmap 168, each with its 2x copy for a 2x screen.
  const wxSize imageSize = marked.IsOk() ? marked.GetDefaultSize() : wxSize(16, 16);
  const wxBitmapBundle markedShown = OrBlank(marked, imageSize);
  wxVector<wxBitmapBundle> images;
  images.push_back(OrBlank(kept, imageSize));
  images.push_back(markedShown);
  list_->SetSmallImages(images);

  idColumnWidth_ = list_->GetTextExtent(kIdColumnWidthText).x;
  // Room for the two columns, about twelve rows.
  const int rowHeight = std::max(list_->GetCharHeight() + 6, imageSize.y + 4);
  list_->SetMinSize(wxSize(idColumnWidth_ + 26 * list_->GetCharWidth(), 12 * rowHeight + 30));
  list_->InsertColumn(0, kIdColumnTitle, wxLIST_FORMAT_LEFT, idColumnWidth_);
  list_->InsertColumn(1, kNameColumnTitle, wxLIST_FORMAT_LEFT, 10 * list_->GetCharWidth());

  delete_ = new wxButton(this, kIdTrustListDelete, kTrustListDeleteCaption);
  undelete_ = new wxButton(this, kIdTrustListUndelete, kTrustListUndeleteCaption);
  helpButton_ = new wxButton(this, kIdTrustListHelp, kTrustListHelpCaption);
  ok_ = new wxButton(this, WindowId(kIdTrustListOk), "OK");
  cancel_ = new wxButton(this, WindowId(kIdTrustListCancel), "Cancel");
  ok_->SetDefault();

  // Right of the list: each legend above the button it names.
  auto* side = new wxBoxSizer(wxVERTICAL);
  const std::pair<const char*, wxButton*> legends[] = {
      {kTrustListDeleteLegend, delete_}, {kTrustListUndeleteLegend, undelete_}, {kTrustListHelpLegend, helpButton_}};
  for (const auto& [legend, button] : legends) {
    side->Add(new wxStaticText(this, wxID_ANY, legend), 0, wxBOTTOM, 4);
    side->Add(button, 0, wxALIGN_RIGHT | wxBOTTOM, 16);
  }
  side->AddStretchSpacer();
  side->Add(ok_, 0, wxEXPAND | wxBOTTOM, 6);
  side->Add(cancel_, 0, wxEXPAND);

  auto* top = new wxBoxSizer(wxHORIZONTAL);
  top->Add(list_, 1, wxEXPAND | wxRIGHT, 12);
  top->Add(side, 0, wxEXPAND);

  // "Items marked by" [bitmap 168] "will be" "permanently removed ...".
  auto* marks = new wxBoxSizer(wxHORIZONTAL);
  marks->Add(new wxStaticText(this, wxID_ANY, kTrustListMarkedLegend1), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  auto* mark = new wxStaticBitmap(this, wxID_ANY, markedShown);
  NameForAssistiveTechnology(mark, "the deletion mark", wxString(), AccessibleKind::Picture);
  marks->Add(mark, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  marks->Add(new wxStaticText(this, wxID_ANY, kTrustListMarkedLegend2), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  marks->Add(new wxStaticText(this, wxID_ANY, kTrustListMarkedLegend3), 0, wxALIGN_CENTER_VERTICAL);

  auto* all = new wxBoxSizer(wxVERTICAL);
  all->Add(top, 1, wxEXPAND | wxALL, 12);
  all->Add(marks, 0, wxLEFT | wxRIGHT | wxBOTTOM, 12);
  SetSizerAndFit(all);

  // The name column takes the rest of the list's client width.
  const int client = list_->GetClientSize().x;
  list_->SetColumnWidth(1, std::max(client - idColumnWidth_, 4 * list_->GetCharWidth()));

  for (std::size_t i = 0; i < logic_.rows().size(); ++i) {
    const TrustedListRow& row = logic_.rows()[i];
    const long at = list_->InsertItem(static_cast<long>(i), ToWx(row.id), row.image);
    list_->SetItem(at, 1, ToWx(row.name));
  }
  ShowRows();

  Bind(wxEVT_BUTTON, &CTrustedListDialog::OnDelete, this, kIdTrustListDelete);
  Bind(wxEVT_BUTTON, &CTrustedListDialog::OnUndelete, this, kIdTrustListUndelete);
  Bind(wxEVT_BUTTON, &CTrustedListDialog::OnHelp, this, kIdTrustListHelp);
  Bind(wxEVT_BUTTON, &CTrustedListDialog::OnOk, this, wxID_OK);
  Bind(wxEVT_BUTTON, &CTrustedListDialog::OnCancel, this, wxID_CANCEL);
  Bind(wxEVT_CHAR_HOOK, &CTrustedListDialog::OnCharHook, this);
  CentreOnParent();
}

wxButton* CTrustedListDialog::ButtonOf(int controlId) const {
  switch (controlId) {
    case kIdTrustListOk: return ok_;
    case kIdTrustListCancel: return cancel_;
    case kIdTrustListDelete: return delete_;
    case kIdTrustListUndelete: return undelete_;
    case kIdTrustListHelp: return helpButton_;
    default: return nullptr;
  }
}

void CTrustedListDialog::ShowRows() {
  const auto& rows = logic_.rows();
  for (std::size_t i = 0; i < rows.size() && static_cast<long>(i) < list_->GetItemCount(); ++i) {
    const long item = static_cast<long>(i);
    list_->SetItemImage(item, rows[i].image);
    list_->SetItemState(item, rows[i].selected ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
  }
}

void CTrustedListDialog::ReadSelection() {
  for (long i = 0; i < list_->GetItemCount(); ++i) {
    logic_.SetSelected(static_cast<std::size_t>(i), list_->GetItemState(i, wxLIST_STATE_SELECTED) != 0);
  }
}

void CTrustedListDialog::OnDelete(wxCommandEvent&) {
  ReadSelection();
  logic_.Delete();
  ShowRows();
}

void CTrustedListDialog::OnUndelete(wxCommandEvent&) {
  ReadSelection();
  logic_.Undelete();
  ShowRows();
}

void CTrustedListDialog::OnOk(wxCommandEvent&) {
  logic_.Ok();
  EndModal(wxID_OK);
}

void CTrustedListDialog::OnCancel(wxCommandEvent&) {
  logic_.Cancel();
  EndModal(wxID_CANCEL);
}

void CTrustedListDialog::OnHelp(wxCommandEvent&) {
  if (help_) help_();
}

void CTrustedListDialog::OnCharHook(wxKeyEvent& event) {
  if (event.GetKeyCode() == WXK_F1 && event.GetModifiers() == wxMOD_NONE) {
    if (help_) help_();
    return;
  }
  event.Skip();
}

}  // namespace qlx
