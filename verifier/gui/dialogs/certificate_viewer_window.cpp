#include "verifier/gui/dialogs/certificate_viewer_window.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "platform/gui/wx_text.h"
#include "verifier/gui/accessible/accessible_names.h"

namespace qlx {
namespace {

// Exit is the dialog's cancel button: Esc and the close box end the dialog through it.
int WindowId(int controlId) { return controlId == kIdViewerExit ? wxID_CANCEL : controlId; }

const char* CaptionOf(int buttonId) {
  for (const ViewerCaption& c : kViewerButtonCaptions) {
    if (c.id == buttonId) return c.text;
  }
  return "";
}

// The largest of the trust bitmaps (141, 142, 158, 159 are 32 x 32).
constexpr int kTrustIconSize = 32;

// A sample as long as the longest single-line text (an ID and two dates).
constexpr const char* kWidestLine = "MMMM-MMMM-MMMMM--MMMM-MMMM-MMMMM    May 17, 2001 00:00:00 -- May 17, 2001 00:00:00 GMTM";

}  // namespace

CCertificateViewerDialog::CCertificateViewerDialog(wxWindow* parent, CertificateViewerLogic& logic,
                                                   Services services)
    : wxDialog(parent, kCertificateViewerResource, kCertificateViewerTitle, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE),
      logic_(logic),
      services_(std::move(services)),
      clock_(this) {
  const int lineWidth = GetTextExtent(kWidestLine).x + 16;
  auto text = [&](int id) {
    auto* t = new wxTextCtrl(this, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    controls_[id] = t;
    return t;
  };
  auto label = [&](int id, long style = 0) {
    auto* t = new wxStaticText(this, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, style);
    controls_[id] = t;
    return t;
  };
  auto button = [&](int id) {
    auto* b = new wxButton(this, WindowId(id), CaptionOf(id));
    controls_[id] = b;
    return b;
  };
  auto fixed = [&](const char* s) { return new wxStaticText(this, wxID_ANY, s); };

  auto* all = new wxBoxSizer(wxVERTICAL);

  wxStaticText* number = label(kIdCertificateNumber);
  number->SetFont(number->GetFont().Bold());
  all->Add(number, 0, wxLEFT | wxRIGHT | wxTOP, 12);

  // Issued by, serial number, date and the certificate's validity.
  auto* grid = new wxFlexGridSizer(2, 6, 8);
  grid->AddGrowableCol(1);
  const std::pair<const char*, int> rows[] = {
      {kViewerLabels[0], kIdIssuedBy}, {kViewerLabels[1], kIdSerialNo},
      {kViewerLabels[2], kIdOnDate},   {kViewerLabels[3], kIdCertValidity}};
  for (const auto& [caption, id] : rows) {
    grid->Add(fixed(caption), 0, wxALIGN_CENTER_VERTICAL);
    // A field's label is a text beside it: a screen reader is told.
    wxTextCtrl* field = text(id);
    NameForAssistiveTechnology(field, caption);
    grid->Add(field, 1, wxEXPAND);
  }
  all->Add(grid, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 12);

  all->Add(fixed(kViewerLabels[4]), 0, wxLEFT | wxRIGHT | wxTOP, 12);
  wxTextCtrl* issuer = text(kIdIssuerIdValidity);
  issuer->SetMinSize(wxSize(lineWidth, -1));
  NameForAssistiveTechnology(issuer, kViewerLabels[4]);
  all->Add(issuer, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 12);

  all->Add(fixed(kViewerLabels[5]), 0, wxLEFT | wxRIGHT | wxTOP, 12);
  auto* statement = new wxTextCtrl(this, kIdStatement, wxEmptyString, wxDefaultPosition,
                                   wxSize(lineWidth, 8 * GetCharHeight() + 12), wxTE_MULTILINE | wxTE_READONLY);
  controls_[kIdStatement] = statement;
  NameForAssistiveTechnology(statement, kViewerLabels[5]);
  all->Add(statement, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 12);

  // The trust icon and line, with Add and Delete.
  auto* trust = new wxBoxSizer(wxHORIZONTAL);
  // In pixels of 1/96 inch: on Windows at 200 % the 2x copy, 64 pixels
  // across, drawn whole.
  const wxSize iconSize = FromDIP(wxSize(kTrustIconSize, kTrustIconSize));
  trustIcon_ = new wxPanel(this, kIdTrustIcon, wxDefaultPosition, iconSize,
                           wxBORDER_NONE);
  trustIcon_->SetMinSize(iconSize);
  trustIcon_->Bind(wxEVT_PAINT, [this](wxPaintEvent&) { PaintTrustIcon(); });
  controls_[kIdTrustIcon] = trustIcon_;
  NameForAssistiveTechnology(trustIcon_, "Trust mark", wxString(), AccessibleKind::Picture);
  trust->Add(trustIcon_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
  wxStaticText* trustLine = label(kIdTrustLine, wxST_NO_AUTORESIZE);
  trustLine->SetMinSize(wxSize(GetTextExtent("Issuer is NOT in the Trusted List.M").x, -1));
  trustLine->SetFont(trustLine->GetFont().Bold());
  trust->Add(trustLine, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
  trust->Add(button(kIdAddIssuer), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  trust->Add(button(kIdDeleteIssuer), 0, wxALIGN_CENTER_VERTICAL);
  all->Add(trust, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 12);

  auto* lookup = new wxBoxSizer(wxHORIZONTAL);
  lookup->Add(fixed(kViewerLabels[7]), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
  lookup->Add(button(kIdLookup), 0, wxALIGN_CENTER_VERTICAL);
  all->Add(lookup, 0, wxLEFT | wxRIGHT | wxTOP, 12);

  auto* clock = new wxBoxSizer(wxHORIZONTAL);
  clock->Add(fixed(kViewerLabels[6]), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
  wxStaticText* now = label(kIdPresentTime, wxST_NO_AUTORESIZE);
  now->SetMinSize(wxSize(GetTextExtent("May 17, 2001 00:00:00 GMTMM").x, -1));
  clock->Add(now, 0, wxALIGN_CENTER_VERTICAL);
  all->Add(clock, 0, wxLEFT | wxRIGHT | wxTOP, 12);

  all->Add(new wxStaticLine(this), 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 12);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(button(kIdViewerHelp), 0);
  buttons->AddStretchSpacer();
  buttons->Add(button(kIdPrevious), 0, wxRIGHT, 6);
  buttons->Add(button(kIdNext), 0, wxRIGHT, 18);
  buttons->Add(button(kIdViewerExit), 0);
  all->Add(buttons, 0, wxEXPAND | wxALL, 12);
  SetSizerAndFit(all);

  Bind(wxEVT_BUTTON, &CCertificateViewerDialog::OnButton, this);
  Bind(wxEVT_TIMER, &CCertificateViewerDialog::OnClock, this, clock_.GetId());
  Bind(wxEVT_CLOSE_WINDOW, &CCertificateViewerDialog::OnClose, this);
  Bind(wxEVT_CHAR_HOOK, &CCertificateViewerDialog::OnCharHook, this);

  logic_.Open();
  Apply();
  clock_.StartOnce(kClockFirstTickMs);
  CentreOnParent();
}

CCertificateViewerDialog::~CCertificateViewerDialog() { clock_.Stop(); }

wxWindow* CCertificateViewerDialog::ControlOf(int controlId) const {
  auto it = controls_.find(controlId);
  return it == controls_.end() ? nullptr : it->second;
}

int CCertificateViewerDialog::ControlIdOf(const wxWindow* window) const {
  for (const auto& [id, w] : controls_) {
    if (w == window) return id;
  }
  return 0;
}

void CCertificateViewerDialog::Apply() {
  SetTitle(ToWx(logic_.caption().empty() ? std::string(kCertificateViewerTitle) : logic_.caption()));
  for (int id : {kIdIssuedBy, kIdSerialNo, kIdOnDate, kIdCertValidity, kIdIssuerIdValidity}) {
    static_cast<wxTextCtrl*>(ControlOf(id))->ChangeValue(ToWx(logic_.TextOf(id)));
  }
  // The statement's lines end in CR LF; the text control wants LF alone.
  std::string statement = logic_.TextOf(kIdStatement);
  std::string lines;
  for (std::size_t i = 0; i < statement.size(); ++i) {
    if (statement[i] == '\r' && i + 1 < statement.size() && statement[i + 1] == '\n') continue;
    lines += statement[i] == '\r' ? '\n' : statement[i];
  }
  static_cast<wxTextCtrl*>(ControlOf(kIdStatement))->ChangeValue(ToWx(lines));
  for (int id : {kIdTrustLine, kIdCertificateNumber, kIdPresentTime}) {
    static_cast<wxStaticText*>(ControlOf(id))->SetLabelText(ToWx(logic_.TextOf(id)));
  }

  shownBitmap_ = logic_.trustBitmap();
  trustBitmap_ = shownBitmap_ && services_.picture ? services_.picture(shownBitmap_) : wxBitmapBundle();
  trustIcon_->Refresh();

  for (const ViewerCaption& c : kViewerButtonCaptions) ControlOf(c.id)->Enable(logic_.Enabled(c.id));
  if (auto* b = dynamic_cast<wxButton*>(ControlOf(logic_.defaultButton()))) b->SetDefault();
  if (wxWindow* focus = ControlOf(logic_.focusControl())) focus->SetFocus();
}

void CCertificateViewerDialog::PaintTrustIcon() {
  wxPaintDC dc(trustIcon_);
  // At the control's top left corner in the bitmap's own size (the 2x copy
  // on a 2x screen, at the same size).
  if (trustBitmap_.IsOk()) dc.DrawBitmap(trustBitmap_.GetBitmapFor(trustIcon_), 0, 0, true);
}

void CCertificateViewerDialog::OnButton(wxCommandEvent& event) {
  switch (event.GetId()) {
    case kIdNext: logic_.Next(); break;
    case kIdPrevious: logic_.Previous(); break;
    case kIdAddIssuer: logic_.AddIssuer(); break;
    case kIdDeleteIssuer: logic_.DeleteIssuer(); break;
    case kIdLookup:
      if (logic_.Enabled(kIdLookup) && services_.lookup) services_.lookup(logic_.shown());
      return;
    case kIdViewerHelp:
      if (services_.help) services_.help();
      return;
    case wxID_CANCEL:
      clock_.Stop();
      EndModal(wxID_CANCEL);
      return;
    default: event.Skip(); return;
  }
  Apply();
}

void CCertificateViewerDialog::OnClock(wxTimerEvent&) {
  const int next = logic_.ClockTick();
  static_cast<wxStaticText*>(ControlOf(kIdPresentTime))->SetLabelText(ToWx(logic_.TextOf(kIdPresentTime)));
  clock_.StartOnce(next);
}

void CCertificateViewerDialog::OnClose(wxCloseEvent&) {
  clock_.Stop();
  EndModal(wxID_CANCEL);
}

void CCertificateViewerDialog::OnCharHook(wxKeyEvent& event) {
  if (event.GetKeyCode() == WXK_F1 && event.GetModifiers() == wxMOD_NONE) {
    if (services_.help) services_.help();
    return;
  }
  event.Skip();
}

}  // namespace qlx
