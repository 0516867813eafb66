#include "setup/gui/setup_windows.h"

#include <algorithm>
#include <memory>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/mstream.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "platform/gui/wx_text.h"
#include "setup/install/setup_texts.h"

namespace qlx::setup::gui {

// The program's icon (PNG), compiled in by the build.
extern const unsigned char kSetupIconPng[];
extern const unsigned kSetupIconPngSize;

namespace {

WxWizardPages::ShownHook& Hook() {
  static WxWizardPages::ShownHook hook;
  return hook;
}

// The font the pages are laid out for: a small sans-serif face, as the
// resources' "MS Sans Serif" 8, which also sets the size of a dialog unit.
wxFont PageFont() { return wxFont(wxFontInfo(8).Family(wxFONTFAMILY_SWISS)); }

// The wizard's picture (bitmap 103): the program's icon and name on a
// deep blue field that lightens downwards.
wxBitmap WizardPicture(const wxSize& size) {
  wxBitmap bitmap(size);
  wxMemoryDC dc(bitmap);
  dc.GradientFillLinear(wxRect(size), wxColour(16, 42, 102), wxColour(34, 122, 158), wxDOWN);
  std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
  if (gc) {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxMemoryInputStream in(kSetupIconPng, kSetupIconPngSize);
    wxImage icon(in, wxBITMAP_TYPE_PNG);
    const int side = size.x * 3 / 4;
    const int top = size.y / 10;
    if (icon.IsOk()) {
      icon.Rescale(side, side, wxIMAGE_QUALITY_HIGH);
      gc->DrawBitmap(wxBitmap(icon), (size.x - side) / 2.0, top, side, side);
    }
    const wxFont title = wxFont(wxFontInfo(11).Family(wxFONTFAMILY_SWISS).Bold());
    const wxFont small = wxFont(wxFontInfo(8).Family(wxFONTFAMILY_SWISS));
    auto centred = [&](const wxString& text, const wxFont& font, double y) {
      gc->SetFont(font, *wxWHITE);
      double w = 0, h = 0;
      gc->GetTextExtent(text, &w, &h);
      gc->DrawText(text, (size.x - w) / 2, y);
      return h;
    };
    double y = top + side + size.y / 20.0;
    y += centred("Quillseal", title, y);
    y += centred("Verifier", title, y);
    centred("1.2", title, y);
    centred("Setup", small, size.y - size.y / 8.0);
  }
  dc.SelectObject(wxNullBitmap);
  return bitmap;
}

// One page: the caption, the picture at the left, the separator line and the
// three buttons; the page's own texts go right of the picture.
class Page : public wxDialog {
 public:
  Page(int number, bool last) : number_(number) {
    Create(nullptr, wxID_ANY, kPageCaption, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE);
    SetFont(PageFont());
    SetClientSize(ConvertDialogToPixels(wxSize(kPageWidth, kPageHeight)));
    const wxRect pic = Du(10, 7, 81, 161);
    new wxStaticBitmap(this, kIdPicture, WizardPicture(pic.GetSize()), pic.GetPosition(), pic.GetSize());
    const wxRect line = Du(7, 172, 293, 1);
    new wxStaticLine(this, wxID_ANY, line.GetPosition(), wxSize(line.width, -1), wxLI_HORIZONTAL);
    back_ = AddButton(kIdBack, kBackLabel, 125);
    next_ = AddButton(kIdNext, last ? kFinishLabel : kNextLabel, 180);
    AddButton(kIdCancel, kCancelLabel, 250);
    next_->SetDefault();
    // The focus starts on the default button (page 1 moves it to its edit
    // box), so that Return goes forwards on every page.
    next_->SetFocus();
    SetEscapeId(kIdCancel);
    // Return presses the default button wherever the focus is, as in a
    // Windows dialog, except on a button, which takes it itself.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
      const int key = e.GetKeyCode();
      const bool onButton = dynamic_cast<wxButton*>(wxWindow::FindFocus()) != nullptr;
      if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && !onButton && !e.HasAnyModifiers()) {
        WxWizardPages::PressButton(*this, kIdNext);
        return;
      }
      e.Skip();
    });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { EndModal(kIdCancel); });
    if (Hook()) {
      timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        if (Hook()) Hook()(*this, number_);
      });
      Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& e) {
        timer_.StartOnce(400);
        e.Skip();
      });
    }
  }

  PageResult Run() {
    CentreOnScreen();
    return static_cast<PageResult>(ShowModal());
  }

  wxButton* back_ = nullptr;

  // A static text at a place in dialog units, wrapped to its width; `plain`
  // shows every "&" as it is (for paths), else "&" marks the access key.
  wxStaticText* Text(int x, int y, int w, int h, const std::string& text, bool plain = false,
                     int id = wxID_ANY) {
    const wxRect r = Du(x, y, w, h);
    auto* t = new wxStaticText(this, id, "", r.GetPosition(), r.GetSize(), wxST_NO_AUTORESIZE);
    if (plain) {
      t->SetLabelText(ToWx(text));
    } else {
      t->SetLabel(ToWx(text));
      t->Wrap(r.width);
    }
    return t;
  }

  wxRect Du(int x, int y, int w, int h) {
    return wxRect(ConvertDialogToPixels(wxPoint(x, y)), ConvertDialogToPixels(wxSize(w, h)));
  }

 private:
  wxButton* AddButton(int id, const char* label, int x) {
    const wxRect r = Du(x, 179, 50, 14);
    auto* b = new wxButton(this, id, label, r.GetPosition(), r.GetSize());
    b->Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) { EndModal(id); });
    return b;
  }

  int number_;
  wxButton* next_ = nullptr;
  wxTimer timer_;
};

// The text right of a check box or an item number.
constexpr int kTextX = 100, kTextW = 200;

}  // namespace

void WxWizardPages::SetShownHook(ShownHook hook) { Hook() = std::move(hook); }

void WxWizardPages::PressButton(wxDialog& page, int id) {
  wxWindow* w = page.FindWindow(id);
  auto* button = dynamic_cast<wxButton*>(w);
  if (!button || !button->IsEnabled()) return;
  wxCommandEvent click(wxEVT_BUTTON, id);
  click.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(click);
}

PageResult WxWizardPages::ShowFolderPage(std::string* folderText) {
  Page page(1, false);
  page.Text(kTextX, 7, kTextW, 32, kPage1Welcome);
  page.Text(kTextX, 42, kTextW, 58, kPage1Continue);
  page.Text(kTextX, 104, kTextW, 9, kPage1FolderLabel);
  const wxRect r = page.Du(kTextX, 114, kTextW, 13);
  auto* edit = new wxTextCtrl(&page, kIdFolderEdit, ToWx(*folderText), r.GetPosition(), r.GetSize(),
                              wxBORDER_SUNKEN | wxHSCROLL);
  page.Text(kTextX, 132, kTextW, 34, kPage1FolderHint);
  page.back_->Disable();
  edit->SetFocus();
  edit->SetInsertionPointEnd();
  const PageResult result = page.Run();
  *folderText = FromWx(edit->GetValue());
  return result;
}

PageResult WxWizardPages::ShowOptionsPage(const std::string& installFolder, int* desktop, int* startMenu) {
  Page page(2, false);
  // Three lines in the Windows font: the place reaches down to item 1.
  page.Text(kTextX, 7, kTextW, 26, kPage2Intro);
  page.Text(kTextX, 34, kTextW, 9, kPage2Item1);
  page.Text(kTextX + 10, 44, kTextW - 10, 16, installFolder, true, kIdFolderText);
  // The item number in line with the check boxes' numbers below it.
  page.Text(kTextX + 13, 63, 12, 9, kPage2Item2Number);
  page.Text(kTextX + 24, 63, kTextW - 24, 9, kSubmenuText);
  const wxRect r6 = page.Du(kTextX, 74, 24, 12), r7 = page.Du(kTextX, 87, 24, 12);
  auto* box6 = new wxCheckBox(&page, kIdLine1006, kPage2Item3Number, r6.GetPosition(), r6.GetSize());
  auto* box7 = new wxCheckBox(&page, kIdLine1007, kPage2Item4Number, r7.GetPosition(), r7.GetSize());
  page.Text(kTextX + 24, 76, kTextW - 24, 9, kDesktopOptionText);
  page.Text(kTextX + 24, 89, kTextW - 24, 9, kStartMenuOptionText);
  page.Text(kTextX, 106, kTextW, 62, kPage2Closing);
  box6->SetValue(*desktop != 0);
  box7->SetValue(*startMenu != 0);
  const PageResult result = page.Run();
  *desktop = box6->GetValue() ? 1 : 0;
  *startMenu = box7->GetValue() ? 1 : 0;
  return result;
}

PageResult WxWizardPages::ShowConfirmPage(const std::string& installFolder, const ConfirmLines& lines) {
  Page page(3, true);
  page.Text(kTextX, 7, kTextW, 24, kPage3Intro);
  page.Text(kTextX, 34, kTextW, 9, kPage3Item1);
  page.Text(kTextX + 10, 44, kTextW - 10, 16, installFolder, true, kIdFolderText);
  page.Text(kTextX, 63, 8, 9, kPage3Star);
  page.Text(kTextX + 7, 63, kTextW - 7, 9, kSubmenuText);
  page.Text(kTextX, 76, kTextW, 9, lines.line1006, true, kIdLine1006);
  page.Text(kTextX, 89, kTextW, 9, lines.line1007, true, kIdLine1007);
  page.Text(kTextX, 118, kTextW, 48, kPage3Closing);
  return page.Run();
}

// ---- the progress window

WxExtractProgress::~WxExtractProgress() { Close(); }

void WxExtractProgress::Open(const std::string& caption, const std::string& archiveText) {
  Close();
  auto* w = new wxDialog();
  // No buttons and no close box: the window goes when the extraction ends.
  w->Create(nullptr, wxID_ANY, ToWx(caption), wxDefaultPosition, wxDefaultSize, wxCAPTION);
  w->SetFont(PageFont());
  w->SetClientSize(w->ConvertDialogToPixels(wxSize(kProgressWidth, kProgressHeight)));
  auto du = [w](int x, int y, int width, int height) {
    return wxRect(w->ConvertDialogToPixels(wxPoint(x, y)), w->ConvertDialogToPixels(wxSize(width, height)));
  };
  const wxRect r2 = du(7, 7, 243, 9), r3 = du(7, 19, 243, 9), r1 = du(7, 33, 243, 13);
  auto* archive = new wxStaticText(w, kIdArchiveText, "", r2.GetPosition(), r2.GetSize(),
                                   wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_MIDDLE);
  archive->SetLabelText(ToWx(archiveText));
  current_ = new wxStaticText(w, kIdCurrentText, "", r3.GetPosition(), r3.GetSize(),
                              wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_MIDDLE);
  // The bar fills the area of static 1001.
  bar_ = new wxGauge(w, kIdProgressArea, kProgressRange, r1.GetPosition(), r1.GetSize(), wxGA_HORIZONTAL);
  w->Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& e) {
    if (e.CanVeto()) e.Veto();
  });
  window_ = w;
  w->CentreOnScreen();
  w->Show();
  w->Update();
  HandleMessages();
}

void WxExtractProgress::SetCurrent(const std::string& text) {
  if (current_) current_->SetLabelText(ToWx(text));
}

void WxExtractProgress::SetPosition(int position, std::int64_t) {
  if (bar_) bar_->SetValue(std::clamp(position, 0, kProgressRange));
}

void WxExtractProgress::HandleMessages() {
  if (wxTheApp) wxTheApp->Yield(true);
}

void WxExtractProgress::Close() {
  if (!window_) return;
  window_->Destroy();
  window_ = nullptr;
  bar_ = nullptr;
  current_ = nullptr;
  HandleMessages();
}

int WxExtractProgress::BarPosition() const { return bar_ ? bar_->GetValue() : -1; }

}  // namespace qlx::setup::gui
