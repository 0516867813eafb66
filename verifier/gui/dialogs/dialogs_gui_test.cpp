// The verifier's dialogs opened from its window in the test process and
// driven with real input (clicks and keys as a person gives them): the Trusted
// List dialog from List All (Ctrl+L), the notary certificate viewer from the
// report's button, the Unzip dialog on a signed ZIP archive with its folder
// chooser and its Abort; a screenshot of each in <build>/screenshots/ for a
// person to look at. What a dialog shows is read from its window. The same
// cases run under Wine, where the input goes through SendInput.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <thread>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "platform/files.h"
#include "platform/registry.h"
#include "platform/testing/scripted_messagebox.h"
#include "signing/signature_id.h"
#include "testing/run_program.h"
#include "testing/signedfile/signed_file_writer.h"
#include "testing/stored_zip.h"
#include "testing/test_world.h"
#include "trust/trusted_list.h"
#include "verifier/app_folders.h"
#include "verifier/commands.h"
#include "verifier/gui/dialogs/certificate_viewer_window.h"
#include "verifier/gui/dialogs/trusted_list_window.h"
#include "verifier/gui/dialogs/unzip_window.h"
#include "verifier/gui/msg_view.h"
#include "verifier/gui/qlver_app.h"
#include "verifier/gui/pictures/pictures.h"
#include "verifier/gui/testing/qlver_window.h"
#include "verifier/gui/testing/screen_scale.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::MbAnswer;
using testing::ViewState;
using testing::XSession;

// Control ids of the dialogs.
enum : int {
  // Trusted List dialog.
  kListOk = 1, kListCancel = 2, kListDelete = 1029, kListUndelete = 1030, kListControl = 1031, kListHelp = 1032,
  // Certificate viewer.
  kIssuedBy = 1000, kSerialNo = 1001, kOnDate = 1003, kIssuerId = 1004, kCertValidity = 1005, kStatement = 1006,
  kDeleteIssuer = 1008, kPrevious = 1009, kNext = 1010, kTrustLine = 1012, kAddIssuer = 1013,
  kCertNumber = 1014, kPresentTime = 1015, kLookup = 1037, kViewerExit = 2, kViewerHelp = 3,
  // Unzip dialog.
  kUnzip = 1, kUnzipExit = 2, kBrowse = 1023, kOverwrite = 1024, kMessages = 1025, kFolder = 1026, kStatus = 1028,
};

struct Control {
  testing::Rect rect;  // on the screen
  bool enabled = false;
  std::string text;
};

// A row of the Trusted List dialog's list.
struct Row {
  int image = -1;
  bool selected = false;
  testing::Rect rect;  // on the screen
  std::string id, name;
};

// What a dialog shows at one moment (open is false when none of its kind is).
struct Dialog {
  bool open = false;
  std::string title;
  std::map<int, Control> controls;
  int focus = 0, defaultId = 0;  // control ids; 0: another window
  // The Trusted List dialog.
  std::vector<Row> rows;
  int column0 = 0, column1 = 0, idWidth = 0;
  std::string columnTitles;
  // The certificate viewer.
  int bitmap = 0;
  // The Unzip dialog.
  std::string messages, status, folder;
  bool overwrite = false;

  std::optional<Control> Find(int id) const {
    const auto it = controls.find(id);
    return it == controls.end() ? std::nullopt : std::optional<Control>(it->second);
  }
  std::string Text(int id) const {
    const auto c = Find(id);
    return c ? c->text : "<no control " + std::to_string(id) + ">";
  }
  bool Enabled(int id) const {
    const auto c = Find(id);
    return c && c->enabled;
  }
};

testing::Rect ScreenRect(wxWindow* w) {
  const wxRect r = w->GetScreenRect();
  return testing::Rect{r.GetLeft(), r.GetTop(), r.GetRight() + 1, r.GetBottom() + 1};
}

// What a control shows: a text control's text, else its label.
std::string TextOf(wxWindow* w) {
  if (auto* t = dynamic_cast<wxTextCtrl*>(w)) return t->GetValue().utf8_string();
  return w->GetLabel().utf8_string();
}

template <class D>
D* Shown() {
  for (wxWindow* w : wxTopLevelWindows) {
    auto* d = dynamic_cast<D*>(w);
    if (d && d->IsShown()) return d;
  }
  return nullptr;
}

// The dialog's own default button. On Windows a push button that has the
// focus is the default for as long as it has it (the toolkit's temporary
// default): not the dialog's.
wxWindow* DialogDefault(wxTopLevelWindow& d) {
  wxWindow* temporary = d.GetTmpDefaultItem();
  if (!temporary) return d.GetDefaultItem();
  d.SetTmpDefaultItem(nullptr);
  wxWindow* own = d.GetDefaultItem();
  d.SetTmpDefaultItem(temporary);
  return own;
}

template <class D, class ControlOf>
Dialog Read(const std::vector<int>& ids, ControlOf controlOf) {
  Dialog s;
  D* d = Shown<D>();
  if (!d) return s;
  s.open = true;
  s.title = d->GetTitle().utf8_string();
  wxWindow* focus = wxWindow::FindFocus();
  for (int id : ids) {
    wxWindow* w = controlOf(*d, id);
    if (!w) continue;
    s.controls[id] = Control{ScreenRect(w), w->IsEnabled(), TextOf(w)};
    if (w == focus || (focus && focus->GetParent() == w)) s.focus = id;
    if (w == DialogDefault(*d)) s.defaultId = id;
  }
  return s;
}

Dialog ReadTrustedList() {
  Dialog s = Read<CTrustedListDialog>(
      {kListOk, kListCancel, kListDelete, kListUndelete, kListHelp, kListControl},
      [](CTrustedListDialog& d, int id) -> wxWindow* {
        return id == kListControl ? static_cast<wxWindow*>(d.list()) : d.ButtonOf(id);
      });
  CTrustedListDialog* d = Shown<CTrustedListDialog>();
  if (!d) return s;
  wxListCtrl* list = d->list();
  s.column0 = list->GetColumnWidth(0);
  s.column1 = list->GetColumnWidth(1);
  s.idWidth = d->idColumnWidth();
  wxListItem title;
  title.SetMask(wxLIST_MASK_TEXT);
  for (int c = 0; c < list->GetColumnCount(); ++c) {
    list->GetColumn(c, title);
    s.columnTitles += (c ? "|" : "") + title.GetText().utf8_string();
  }
  for (long i = 0; i < list->GetItemCount(); ++i) {
    wxListItem item;
    item.SetId(i);
    item.SetMask(wxLIST_MASK_IMAGE | wxLIST_MASK_STATE | wxLIST_MASK_TEXT);
    item.SetStateMask(wxLIST_STATE_SELECTED);
    list->GetItem(item);
    wxRect r;
    list->GetItemRect(i, r);
    r.SetPosition(list->ClientToScreen(r.GetPosition()));
    s.rows.push_back(Row{item.GetImage(), (item.GetState() & wxLIST_STATE_SELECTED) != 0,
                         testing::Rect{r.GetLeft(), r.GetTop(), r.GetRight() + 1, r.GetBottom() + 1},
                         item.GetText().utf8_string(), list->GetItemText(i, 1).utf8_string()});
  }
  return s;
}

Dialog ReadViewer() {
  Dialog s = Read<CCertificateViewerDialog>(
      {kIssuedBy, kSerialNo, kOnDate, kIssuerId, kCertValidity, kStatement, kDeleteIssuer, kPrevious, kNext,
       kTrustLine, kAddIssuer, kCertNumber, kPresentTime, kLookup, kViewerExit, kViewerHelp},
      [](CCertificateViewerDialog& d, int id) { return d.ControlOf(id); });
  if (CCertificateViewerDialog* d = Shown<CCertificateViewerDialog>()) {
    s.focus = d->ControlIdOf(wxWindow::FindFocus());
    s.defaultId = d->ControlIdOf(DialogDefault(*d));
    s.bitmap = d->shownBitmap();
  }
  return s;
}

Dialog ReadUnzip() {
  Dialog s = Read<CUnzipDialog>({kBrowse, kFolder, kOverwrite, kUnzip, kUnzipExit, kMessages, kStatus},
                                [](CUnzipDialog& d, int id) { return d.ControlOf(id); });
  if (CUnzipDialog* d = Shown<CUnzipDialog>()) {
    s.messages = TextOf(d->ControlOf(kMessages));
    s.status = TextOf(d->ControlOf(kStatus));
    s.folder = TextOf(d->ControlOf(kFolder));
    s.overwrite = static_cast<wxCheckBox*>(d->ControlOf(kOverwrite))->GetValue();
  }
  return s;
}

class QlverDialogs : public testing::QlverWindowTest {
 protected:
  // Waits until the dialog that `read` reads satisfies `ok`.
  Dialog WaitDialog(Dialog (*read)(), const std::function<bool(const Dialog&)>& ok, Millis limit = 30s,
                    std::source_location where = std::source_location::current()) {
    Dialog s;
    if (!WaitUntil([&] { return ok(s = read()); }, limit)) {
      ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
          << "the dialog did not reach the state; open " << s.open << ", title \"" << s.title << "\", folder \""
          << s.folder << "\", status \"" << s.status << "\"";
    }
    return s;
  }
  Dialog WaitOpen(Dialog (*read)(), std::source_location where = std::source_location::current()) {
    return WaitDialog(read, [](const Dialog& s) { return s.open; }, 30s, where);
  }
  void WaitClosed(Dialog (*read)(), std::source_location where = std::source_location::current()) {
    WaitDialog(read, [](const Dialog& s) { return !s.open; }, 30s, where);
  }
  void ClickControl(const Dialog& d, int id) {
    const auto c = d.Find(id);
    ASSERT_TRUE(c.has_value()) << "control " << id;
    ClickAt(c->rect.x(), c->rect.y());
  }
  // The boxes shown so far, read on the windows' thread.
  std::vector<std::string> BoxTitles(const testing::ScriptedMessageBoxes& boxes) {
    return Gui([&] {
      std::vector<std::string> titles;
      for (const auto& b : boxes.Shown()) titles.push_back(b.title);
      return titles;
    });
  }
  int Trusted() {
    return Gui([] { return static_cast<int>(TheApp().view()->Trusted().Count()); });
  }
};

TrustItem ItemOf(const testing::TestKey& key, const std::string& name, std::int32_t from = 946684800,
                 std::int32_t to = 2082672000) {
  TrustItem item;
  item.name = name;
  item.modulus = key.n;
  item.validFrom = from;
  item.validTo = to;
  return item;
}

std::string IdOf(const TrustItem& item) { return SignatureIdOf(item.modulus, item.validFrom, item.validTo); }


// Asks `window` to close, as a window manager's close button does.
void CloseWindow(XSession& x, const std::string& window) { EXPECT_TRUE(x.CloseWindow(window)) << window; }

// A signed text file of `key` (valid 2000 to 2035).
fs::path SignedText(const fs::path& file, const testing::TestKey& key) {
  testing::SignedFileParts parts;
  parts.key = &key;
  parts.name = file.filename().string();
  testing::WriteFileBytes(file, testing::MakeSignedFile(parts).bytes);
  return fs::weakly_canonical(file);
}

// The row whose ID is `id` (a row without an image when there is none).
Row RowOf(const std::vector<Row>& rows, const std::string& id) {
  for (const Row& r : rows) {
    if (r.id == id) return r;
  }
  return Row{};
}

TEST_F(QlverDialogs, TrustedListDialogMarksAndRemovesEntriesAndTheReportFollows) {
  // Three entries, the checked file's signer among them; two share a name.
  const TrustItem signer = ItemOf(testing::TestKey::Fixed(0), "Jane Q. Signer");
  const TrustItem other = ItemOf(testing::TestKey::Fixed(1), "First Notary Service");
  const TrustItem sameName = ItemOf(testing::TestKey::Fixed(1), "First Notary Service", 946684800, 1893456000);
  {
    TrustedList list;
    list.Load((profile() / "trust.db").string());
    ASSERT_TRUE(list.Add(signer) && list.Add(other) && list.Add(sameName));
    ASSERT_TRUE(list.Save());
  }
  std::vector<std::string> ids{IdOf(signer), IdOf(other), IdOf(sameName)};
  std::sort(ids.begin(), ids.end());

  const fs::path file = SignedText(dir() / "signed.txt", testing::TestKey::Fixed(0));
  // The boxes: Delete with nothing selected (OK), Undelete with nothing
  // selected (No: the marks stay).
  testing::ScriptedMessageBoxes boxes;
  boxes.Expect("No item selected for deleting", MbAnswer::Ok);
  boxes.Expect("No item selected for undeleting", MbAnswer::No);
  ASSERT_TRUE(RunQlver({file.string()}, [&] {
    ViewState view = WaitForKind("Trusted");
    EXPECT_EQ(view.trusted, 3);

    Keys({"ctrl+l"});
    Dialog d = WaitOpen(ReadTrustedList);
    EXPECT_EQ(d.title, "List of Trusted Digital Signatures");
    EXPECT_EQ(d.columnTitles, "Signature ID| Name");
    // Column 0 as wide as the sample text, column 1 the rest of the list.
    EXPECT_EQ(d.column0, d.idWidth);
    EXPECT_GT(d.column1, 100);
    std::vector<Row> rows = d.rows;
    ASSERT_EQ(rows.size(), 3u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(rows[i].id, ids[i]);  // ascending by signature ID
      EXPECT_EQ(rows[i].image, 0);
      EXPECT_FALSE(rows[i].selected);
    }
    EXPECT_EQ(RowOf(rows, IdOf(signer)).name, "Jane Q. Signer");
    EXPECT_EQ(RowOf(rows, IdOf(sameName)).name, "First Notary Service");
    EXPECT_EQ(d.defaultId, kListOk);
    ScreenshotOf("^List of Trusted Digital Signatures$", "trusted-list");

    // Delete with nothing selected warns and marks nothing.
    ClickControl(d, kListDelete);
    EXPECT_TRUE(WaitUntil([&] { return boxes.Shown().size() == 1; }));
    EXPECT_EQ(BoxTitles(boxes), std::vector<std::string>{"No item selected for deleting"});
    d = WaitOpen(ReadTrustedList);
    for (const Row& r : d.rows) EXPECT_EQ(r.image, 0);

    // A click selects the signer's row; Delete marks it and unselects it.
    Row row = RowOf(rows, IdOf(signer));
    ClickAt(row.rect.x(), row.rect.y());
    d = WaitDialog(ReadTrustedList, [&](const Dialog& s) { return RowOf(s.rows, IdOf(signer)).selected; });
    ClickControl(d, kListDelete);
    d = WaitDialog(ReadTrustedList, [&](const Dialog& s) {
      const Row r = RowOf(s.rows, IdOf(signer));
      return r.image == 1 && !r.selected;
    });
    // Another row marked and unmarked again with Undelete.
    row = RowOf(rows, IdOf(other));
    ClickAt(row.rect.x(), row.rect.y());
    d = WaitDialog(ReadTrustedList, [&](const Dialog& s) { return RowOf(s.rows, IdOf(other)).selected; });
    ClickControl(d, kListDelete);
    d = WaitDialog(ReadTrustedList, [&](const Dialog& s) { return RowOf(s.rows, IdOf(other)).image == 1; });
    ScreenshotOf("^List of Trusted Digital Signatures$", "trusted-list-marked");
    ClickAt(row.rect.x(), row.rect.y());
    d = WaitDialog(ReadTrustedList, [&](const Dialog& s) { return RowOf(s.rows, IdOf(other)).selected; });
    ClickControl(d, kListUndelete);
    d = WaitDialog(ReadTrustedList, [&](const Dialog& s) {
      const Row r = RowOf(s.rows, IdOf(other));
      return r.image == 0 && !r.selected;
    });
    // Undelete with nothing selected asks; No keeps the signer's mark.
    ClickControl(d, kListUndelete);
    EXPECT_TRUE(WaitUntil([&] { return boxes.Shown().size() == 2; }));
    EXPECT_EQ(BoxTitles(boxes),
              (std::vector<std::string>{"No item selected for deleting", "No item selected for undeleting"}));
    d = WaitOpen(ReadTrustedList);
    EXPECT_EQ(RowOf(d.rows, IdOf(signer)).image, 1);
    EXPECT_EQ(Trusted(), 3);  // nothing removed before OK

    // Help opens the dialog's page (modal over the dialog until it is closed).
    ClickControl(d, kListHelp);
    const std::string help = x_->WaitForWindow("^Quillseal Verifier Help - The Trusted List dialog$", 15s);
    EXPECT_FALSE(help.empty());
    if (!help.empty()) CloseWindow(*x_, help);

    // OK removes the marked entry; the report is rebuilt: no longer trusted.
    ClickControl(d, kListOk);
    WaitClosed(ReadTrustedList);
    view = WaitView([](const ViewState& s) { return s.kind == "Attention"; });
    EXPECT_EQ(view.trusted, 2);

    // Marks and Esc (Cancel) remove nothing.
    Keys({"ctrl+l"});
    d = WaitOpen(ReadTrustedList);
    rows = d.rows;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(RowOf(rows, IdOf(signer)).image, -1);  // gone
    ClickAt(rows[0].rect.x(), rows[0].rect.y());
    d = WaitDialog(ReadTrustedList, [&](const Dialog& s) { return s.rows.size() == 2 && s.rows[0].selected; });
    ClickControl(d, kListDelete);
    WaitDialog(ReadTrustedList, [&](const Dialog& s) { return s.rows.size() == 2 && s.rows[0].image == 1; });
    x_->Keys(x_->WaitForWindow("^List of Trusted Digital Signatures$", 5s), {"Escape"});
    WaitClosed(ReadTrustedList);
    EXPECT_EQ(Trusted(), 2);
    Keys({"alt+f", "x"});
    EXPECT_TRUE(WaitForEnd());
  }));
  EXPECT_EQ(boxes.Pending(), 0u);
  // The list was saved without the removed entry.
  TrustedList list;
  const ListLoadResult loaded = list.Load((profile() / "trust.db").string());
  EXPECT_TRUE(loaded.codeMatched);
  EXPECT_EQ(list.Count(), 2u);
  EXPECT_FALSE(list.FindById(IdOf(signer)).has_value());
  EXPECT_TRUE(list.FindById(IdOf(other)).has_value());
}

// A time as the viewer writes it: "May 17, 2001 00:00:00 GMT".
bool IsViewerTime(const std::string& t) {
  return std::regex_match(t, std::regex("[A-Z][a-z]{2} [0-9]{2}, [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} GMT"));
}

constexpr const char* kViewerWindow = "^Notary Certificate #[0-9] for Signature: ID = ";

// The auto-check folder waits while a dialog is open: a check then would
// clear the report and the certificate list under the dialog.
TEST_F(QlverDialogs, AFileSavedForAutoCheckWaitsUntilTheDialogCloses) {
  const fs::path saved = autoCheckDir() / "saved.txt";
  ASSERT_TRUE(RunQlver({}, [&] {
    WaitForKind("Plain");
    Keys({"ctrl+l"});
    WaitOpen(ReadTrustedList);
    SignedText(saved, testing::TestKey::Fixed(0));
    // Six ticks of the folder's timer go by with the dialog open.
    std::this_thread::sleep_for(3s);
    EXPECT_TRUE(fs::exists(saved)) << "checked while the dialog was open";
    EXPECT_EQ(View().kind, "Plain");
    x_->Keys(x_->WaitForWindow("^List of Trusted Digital Signatures$", 5s), {"Escape"});
    WaitClosed(ReadTrustedList);
    const ViewState view = WaitForKind("Attention");
    EXPECT_NE(view.body.find(fs::weakly_canonical(saved.parent_path()).string()), std::string::npos) << view.body;
    // Copied into the checked folder, then removed.
    EXPECT_TRUE(WaitUntil([&] { return !fs::exists(saved); }));
    EXPECT_TRUE(fs::exists(checkedDir() / "saved.txt"));
    Keys({"alt+f", "x"});
    EXPECT_TRUE(WaitForEnd());
  }));
}

TEST_F(QlverDialogs, CertificateViewerPagesAddsTheIssuerAndLooksItUp) {
  // Three certificates: a valid one by the first notary, an expired one by
  // the second, and another valid one by the first notary.
  const testing::TestKey& signer = testing::TestKey::Fixed(0);
  testing::SignedFileParts parts;
  parts.name = "notarized.txt";
  parts.certLetter = 'C';
  for (int i = 0; i < 3; ++i) {
    testing::CertificateParts c;
    c.subjectKey = signer.n;
    c.serialNumber = 5001 + i;
    if (i == 1) {
      c.notary = &testing::TestKey::Fixed(2);
      c.issuedBy = "Second Notary Office";
      c.certValidFrom = 788918400;  // 1995 to 2000
      c.certValidTo = 946684800;
    }
    parts.certData += testing::MakeCertificate(c);
  }
  const fs::path file = dir() / "notarized.txt.sig";
  testing::WriteFileBytes(file, testing::MakeSignedFile(parts).bytes);
  const std::string subjectId = SignatureIdOf(signer.n, 946684800, 2082672000);
  const std::string firstNotaryId = SignatureIdOf(testing::TestKey::Fixed(1).n, 946684800, 2082672000);

  // The Lookup's browser: a program that records its arguments.
  const fs::path record = dir() / "browser.txt";
  RegisterAssociation(".html", "htmlfile",
                      "\"" + testing::BuiltProgram("qlx_record_args") + "\" \"" + record.string() + "\" \"%1\"");
  // A server to look up in (the build may name none).
  SetSetting("IDServerURL", "https://ids.test/");
  ASSERT_TRUE(RunQlver({file.string()}, [&] {
    ViewState view = WaitView([](const ViewState& s) { return s.FindButton("ViewCertificatesButton").has_value(); });
    EXPECT_EQ(view.trusted, 0);
    ClickButton(view, "ViewCertificatesButton");

    // The first certificate.
    Dialog d = WaitOpen(ReadViewer);
    EXPECT_EQ(d.title, "Notary Certificate #1 for Signature: ID = " + subjectId);
    EXPECT_EQ(d.Text(kCertNumber), "Notary Certificate #1");
    EXPECT_EQ(d.Text(kIssuedBy), "First Notary Service");
    EXPECT_EQ(d.Text(kSerialNo), "5001");
    EXPECT_EQ(d.Text(kOnDate), "May 17, 2001 00:00:00 GMT");
    EXPECT_EQ(d.Text(kCertValidity), "Jan 01, 2000 00:00:00 -- Dec 31, 2035 00:00:00 GMT");
    EXPECT_EQ(d.Text(kIssuerId), firstNotaryId + "    Jan 01, 2000 00:00:00 -- Dec 31, 2035 00:00:00 GMT");
    EXPECT_EQ(d.Text(kStatement),
              "This certifies key " + subjectId + "\nserial 5001 issued May 17, 2001 00:00:00 GMT\n");
    EXPECT_EQ(d.Text(kTrustLine), "Issuer is NOT in the Trusted List.");
    EXPECT_EQ(d.bitmap, 142);
    EXPECT_TRUE(d.Enabled(kAddIssuer));
    EXPECT_FALSE(d.Enabled(kDeleteIssuer));
    EXPECT_FALSE(d.Enabled(kPrevious));
    EXPECT_TRUE(d.Enabled(kNext));
    d = WaitDialog(ReadViewer, [](const Dialog& s) { return s.focus == kNext; });
    EXPECT_EQ(d.defaultId, kNext);
    EXPECT_EQ(d.Text(kViewerHelp), "&Help (F1)");

    // The clock: the present time shows after its first tick and goes on.
    d = WaitDialog(ReadViewer, [](const Dialog& s) { return IsViewerTime(s.Text(kPresentTime)); }, 5s);
    const std::string firstTime = d.Text(kPresentTime);
    d = WaitDialog(ReadViewer, [&](const Dialog& s) { return s.Text(kPresentTime) != firstTime; }, 5s);
    EXPECT_TRUE(IsViewerTime(d.Text(kPresentTime))) << d.Text(kPresentTime);
    ScreenshotOf(kViewerWindow, "certificate-viewer");

    // Next: the expired certificate, neither Add nor Delete.
    ClickControl(d, kNext);
    d = WaitDialog(ReadViewer, [](const Dialog& s) { return s.Text(kCertNumber) == "Notary Certificate #2"; });
    EXPECT_EQ(d.title, "Notary Certificate #2 for Signature: ID = " + subjectId);
    EXPECT_EQ(d.Text(kIssuedBy), "Second Notary Office");
    EXPECT_EQ(d.Text(kSerialNo), "5002");
    EXPECT_EQ(d.Text(kCertValidity), "Jan 01, 1995 00:00:00 -- Jan 01, 2000 00:00:00 GMT");
    EXPECT_EQ(d.Text(kTrustLine), "This certificate has expired.");
    EXPECT_EQ(d.bitmap, 158);
    EXPECT_FALSE(d.Enabled(kAddIssuer));
    EXPECT_FALSE(d.Enabled(kDeleteIssuer));
    EXPECT_TRUE(d.Enabled(kPrevious));
    EXPECT_TRUE(d.Enabled(kNext));
    EXPECT_EQ(d.focus, kNext);
    ScreenshotOf(kViewerWindow, "certificate-viewer-expired");

    // The last one: Next is off, the focus and the default button on Exit.
    ClickControl(d, kNext);
    d = WaitDialog(ReadViewer, [](const Dialog& s) { return s.Text(kCertNumber) == "Notary Certificate #3"; });
    EXPECT_EQ(d.Text(kSerialNo), "5003");
    EXPECT_FALSE(d.Enabled(kNext));
    EXPECT_TRUE(d.Enabled(kPrevious));
    EXPECT_EQ(d.focus, kViewerExit);
    EXPECT_EQ(d.defaultId, kViewerExit);
    EXPECT_EQ(d.Text(kTrustLine), "Issuer is NOT in the Trusted List.");

    // Add: the issuer is trusted at once.
    ClickControl(d, kAddIssuer);
    d = WaitDialog(ReadViewer, [](const Dialog& s) { return s.bitmap == 141; });
    EXPECT_EQ(d.Text(kTrustLine), "Issuer is in the Trusted List.");
    EXPECT_FALSE(d.Enabled(kAddIssuer));
    EXPECT_TRUE(d.Enabled(kDeleteIssuer));
    EXPECT_EQ(d.focus, kViewerExit);
    EXPECT_EQ(d.defaultId, kViewerExit);
    ScreenshotOf(kViewerWindow, "certificate-viewer-trusted");

    // The same issuer on the first page is one entry: trusted there too.
    ClickControl(d, kPrevious);
    d = WaitDialog(ReadViewer, [](const Dialog& s) { return s.Text(kCertNumber) == "Notary Certificate #2"; });
    ClickControl(d, kPrevious);
    d = WaitDialog(ReadViewer, [](const Dialog& s) { return s.Text(kCertNumber) == "Notary Certificate #1"; });
    EXPECT_EQ(d.bitmap, 141);
    EXPECT_FALSE(d.Enabled(kPrevious));
    EXPECT_EQ(d.focus, kNext);

    // Delete takes it out again, Add puts it back.
    ClickControl(d, kDeleteIssuer);
    d = WaitDialog(ReadViewer, [](const Dialog& s) { return s.bitmap == 142; });
    EXPECT_EQ(d.Text(kTrustLine), "Issuer is NOT in the Trusted List.");
    EXPECT_TRUE(d.Enabled(kAddIssuer));
    ClickControl(d, kAddIssuer);
    d = WaitDialog(ReadViewer, [](const Dialog& s) { return s.bitmap == 141; });

    // Lookup: the issuer's ID and the certificate's serial number (5001 = 1389 hex).
    ClickControl(d, kLookup);
    std::string sent;
    if (WaitUntil([&] { return fs::exists(record); }, 20s)) sent = testing::ReadFileBytes(record);
    EXPECT_NE(sent.find("https://ids.test/cgi-bin/idsearch.cgi?ID=" + firstNotaryId + "&S=1389\n"), std::string::npos) << sent;

    // F1 opens the help at the viewer's page.
    const std::string viewer = x_->WaitForWindow(kViewerWindow, 5s);
    x_->Keys(viewer, {"F1"});
    const std::string help = x_->WaitForWindow("^Quillseal Verifier Help - The certificate viewer$", 15s);
    EXPECT_FALSE(help.empty());
    // The help window is modal over the dialog while it is open: closed first.
    if (!help.empty()) CloseWindow(*x_, help);

    // Exit closes it; the report is rebuilt with the issuer trusted.
    ClickControl(d, kViewerExit);
    WaitClosed(ReadViewer);
    view = WaitView([&](const ViewState& s) { return s.trusted == 1; });
    EXPECT_EQ(view.trusted, 1);
    Keys({"alt+f", "x"});
    EXPECT_TRUE(WaitForEnd());
  }));
}

// The trust mark is drawn whole at every scale the system has: its place is
// as large as the picture drawn into it (the 2x copy at 200 %), which is
// as large on the screen as the text beside it.
TEST_F(QlverDialogs, CertificateViewersTrustMarkIsWholeAtEachScale) {
  if (const std::string out = ChildOut(); !out.empty()) {
    const int percent = std::atoi(std::getenv("QLX_DIALOGS_PERCENT"));
    testing::SignedFileParts parts;
    parts.name = "notarized.txt";
    parts.certLetter = 'C';
    testing::CertificateParts c;
    c.subjectKey = testing::TestKey::Fixed(0).n;
    parts.certData = testing::MakeCertificate(c);
    const fs::path file = dir() / "notarized.txt.sig";
    testing::WriteFileBytes(file, testing::MakeSignedFile(parts).bytes);
    ASSERT_TRUE(RunQlver({file.string()}, [&] {
      // The menu's command: at 200 % the report's button may lie below the
      // window's edge.
      WaitView([](const ViewState& s) { return s.FindButton("ViewCertificatesButton").has_value(); });
      Command(kCmdViewCertificates);
      const Dialog d = WaitOpen(ReadViewer);
      EXPECT_EQ(d.bitmap, 142);
      ScreenshotOf(kViewerWindow, "certificate-viewer-" + std::to_string(percent));
      std::string s;
      Gui([&] {
        CCertificateViewerDialog* viewer = Shown<CCertificateViewerDialog>();
        wxWindow* mark = viewer->ControlOf(1011);
        const wxBitmap drawn = Pictures().PictureBundle(viewer->shownBitmap()).GetBitmapFor(mark);
        const double content = mark->GetContentScaleFactor();
        const auto onScreen = [&](double v) { return std::to_string(std::lround(v * content)); };
        s += "place=" + onScreen(mark->GetClientSize().x) + "," + onScreen(mark->GetClientSize().y) + "\n";
        s += "picture=" + onScreen(drawn.GetLogicalWidth()) + "," + onScreen(drawn.GetLogicalHeight()) + "\n";
        s += "line=" + onScreen(viewer->ControlOf(kTrustLine)->GetCharHeight()) + "\n";
        return 0;
      });
      testing::WriteFileBytes(out, s);
      // Esc (a click would need the screen's pixels of a 2x GTK screen).
      x_->Keys(x_->WaitForWindow(kViewerWindow, 5s), {"Escape"});
      WaitClosed(ReadViewer);
    }));
    return;
  }
  // "w,h" as two numbers.
  const auto pair = [](const std::string& text) {
    const std::size_t comma = text.find(',');
    return std::pair<int, int>{std::atoi(text.c_str()), comma == std::string::npos ? 0 : std::atoi(text.c_str() + comma + 1)};
  };
  double placePerLineAt100 = 0;
  for (const int percent : testing::ScreenScalesToTest()) {
    SCOPED_TRACE(std::to_string(percent) + " %");
    testing::ScreenScaleRun scale(percent);
    ASSERT_TRUE(scale.ok()) << scale.why();
    std::map<std::string, std::string> env = scale.environment();
    env["QLX_DIALOGS_PERCENT"] = std::to_string(percent);
    std::map<std::string, std::string> run = RunChild(env);
    ASSERT_FALSE(run.empty());
    // In the screen's pixels: the picture fits its place.
    const auto [placeWidth, placeHeight] = pair(run["place"]);
    const auto [width, height] = pair(run["picture"]);
    EXPECT_GE(placeWidth, width);
    EXPECT_GE(placeHeight, height);
    // 32 x 32 pixels of 1/96 inch at whole scales: the 1x picture, its 2x copy.
    if (percent % 100 == 0) {
      EXPECT_EQ(width, 32 * percent / 100);
      EXPECT_EQ(height, 32 * percent / 100);
    }
    // The place grows with the text beside it.
    const int line = std::atoi(run["line"].c_str());
    ASSERT_GT(line, 0);
    const double placePerLine = static_cast<double>(placeHeight) / line;
    if (percent == 100) placePerLineAt100 = placePerLine;
    EXPECT_NEAR(placePerLine, placePerLineAt100, 0.5);
  }
}

TEST_F(QlverDialogs, CertificateViewerShowsEachCertificatesNotaryAndText) {
  // Two notaries: the first with the usual statement, the second in the
  // older format without a period of its own and with a text of its own.
  const testing::TestKey& signer = testing::TestKey::Fixed(0);
  testing::SignedFileParts parts;
  parts.name = "notarized.doc";
  parts.certLetter = 'C';
  testing::CertificateParts first;
  first.subjectKey = signer.n;
  testing::CertificateParts second = first;
  second.version = "";
  second.notary = &testing::TestKey::Fixed(2);
  second.issuedBy = "Second Notary Office";
  second.serialNumber = 5002;
  second.freeText = "Second opinion.\r\n";
  parts.certData = testing::MakeCertificate(first) + testing::MakeCertificate(second);
  const fs::path file = dir() / "notarized.doc.sig";
  testing::WriteFileBytes(file, testing::MakeSignedFile(parts).bytes);
  const std::string subjectId = SignatureIdOf(signer.n, 946684800, 2082672000);
  const struct {
    std::string notaryId, serial, text;
  } expected[] = {
      {SignatureIdOf(testing::TestKey::Fixed(1).n, 946684800, 2082672000), "5001",
       "This certifies key " + subjectId + "\nserial 5001 issued May 17, 2001 00:00:00 GMT\n"},
      {SignatureIdOf(testing::TestKey::Fixed(2).n, 946684800, 2082672000), "5002", "Second opinion.\n"},
  };
  ASSERT_TRUE(RunQlver({file.string()}, [&] {
    const ViewState view =
        WaitView([](const ViewState& s) { return s.FindButton("ViewCertificatesButton").has_value(); });
    ClickButton(view, "ViewCertificatesButton");
    Dialog d = WaitOpen(ReadViewer);
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      if (i == 1) {
        ClickControl(d, kNext);
        d = WaitDialog(ReadViewer, [](const Dialog& s) { return s.Text(kCertNumber) == "Notary Certificate #2"; });
      }
      EXPECT_EQ(d.title, "Notary Certificate #" + std::to_string(i + 1) + " for Signature: ID = " + subjectId);
      EXPECT_EQ(d.Text(kIssuerId).substr(0, 32), expected[i].notaryId);
      EXPECT_EQ(d.Text(kSerialNo), expected[i].serial);
      EXPECT_EQ(d.Text(kStatement), expected[i].text);
      EXPECT_EQ(d.bitmap, 142);
      if (i == 0) {
        d = WaitDialog(ReadViewer, [](const Dialog& s) { return IsViewerTime(s.Text(kPresentTime)); }, 5s);
        ScreenshotOf(kViewerWindow, "certificate-viewer-second");
      }
    }
    ClickControl(d, kViewerExit);
    WaitClosed(ReadViewer);
  }));
}

// The members of the Unzip tests' archive: files in folders.
const std::vector<testing::ZipMember>& SourceFiles() {
  static const std::vector<testing::ZipMember> files = [] {
    std::string data;
    for (int i = 0; data.size() < 20000; ++i) data += "line " + std::to_string(i) + " of the data file\n";
    return std::vector<testing::ZipMember>{
        {"docs/readme.txt", "Read me first.\r\nSecond line.\r\n"},
        {"docs/sub/deep.txt", "deep inside\n"},
        {"data.bin", data},
    };
  }();
  return files;
}

// The checked file for the Unzip tests: a ZIP archive of `members`,
// signed, named "archive.zip" in `dir`.
fs::path SignedZip(const std::vector<testing::ZipMember>& members, const fs::path& dir) {
  testing::SignedFileParts parts;
  parts.original = testing::StoredZip(members);
  parts.name = "archive.zip";
  parts.typeLetter = 'A';
  const fs::path file = dir / "archive.zip";
  testing::WriteFileBytes(file, testing::MakeSignedFile(parts).bytes);
  return file;
}

// The path of a folder as the settings and the dialog keep it: with its
// final separator.
std::string FolderText(const fs::path& folder) { return folder.string() + platform::kSep; }

// Regular files below `root`.
std::size_t FilesBelow(const fs::path& root) {
  std::size_t n = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) n += it->is_regular_file();
  return n;
}

constexpr const char* kUnzipWindow = "^Unzipping - \\[";

// The lines of the messages box (LF line ends as the box shows them).
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t p = 0;
  while (p < text.size()) {
    const std::size_t end = text.find('\n', p);
    lines.push_back(text.substr(p, end == std::string::npos ? std::string::npos : end - p));
    p = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(QlverDialogs, UnzipDialogExtractsIntoTheChosenFolderAndShowsTheLines) {
  const fs::path file = fs::weakly_canonical(SignedZip(SourceFiles(), dir()));
  const fs::path chosen = dir() / "chosen folder";
  fs::create_directories(chosen);
  const fs::path typed = dir() / "typed" / "new";

  ASSERT_TRUE(RunQlver({file.string()}, [&] {
    const ViewState view = WaitView([](const ViewState& s) { return s.FindButton("UnzipButton").has_value(); });
    ClickButton(view, "UnzipButton");

    // At the start: the caption, DefUnzipDir, the box checked, the status line.
    Dialog d = WaitOpen(ReadUnzip);
    EXPECT_EQ(d.title, "Unzipping - [" + file.string() + "]");
    EXPECT_EQ(d.folder, FolderText(dir() / "test" / "unzipped"));
    EXPECT_TRUE(d.overwrite);
    EXPECT_EQ(d.status, "For help, press F1.");
    EXPECT_EQ(d.messages, "");
    EXPECT_TRUE(d.Enabled(kUnzip));
    EXPECT_EQ(d.Text(kUnzipExit), "&Exit");
    EXPECT_EQ(d.defaultId, kUnzip);
    {
      // The controls at their dialog-unit places: the Browse and Exit buttons
      // share a right edge with the two edit boxes, Unzip sits left of Exit.
      const Control browse = *d.Find(kBrowse), exit = *d.Find(kUnzipExit), unzip = *d.Find(kUnzip),
                    folder = *d.Find(kFolder), messages = *d.Find(kMessages);
      EXPECT_EQ(browse.rect.right, exit.rect.right);
      EXPECT_EQ(folder.rect.right, messages.rect.right);
      // (A native button may sit a pixel or two inside its place.)
      EXPECT_NEAR(browse.rect.right, folder.rect.right, 2);
      EXPECT_EQ(unzip.rect.top, exit.rect.top);
      EXPECT_LT(unzip.rect.right, exit.rect.left);
      EXPECT_LT(folder.rect.bottom, unzip.rect.bottom);
      EXPECT_GT(messages.rect.bottom - messages.rect.top, 8 * (folder.rect.bottom - folder.rect.top));
    }
    ScreenshotOf(kUnzipWindow, "unzip");

    // Browse: the folder chooser, opened on the box's folder; the chosen
    // folder comes back with its final separator.
    AnswerChooser(platform::FileChooserAnswer{chosen.string(), false});
    ClickControl(d, kBrowse);
    d = WaitDialog(ReadUnzip, [&](const Dialog& s) { return s.folder == FolderText(chosen); });
    const std::vector<platform::FileChooserRequest> asked = ChoosersAsked();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, platform::ChooserKind::Folder);
    EXPECT_EQ(asked[0].title, "Change Default Folder for Files to be Compressed");
    EXPECT_EQ(asked[0].folder, FolderText(dir() / "test" / "unzipped"));

    // Unzip: every member into the chosen folder, one line each, then the final line.
    ClickControl(d, kUnzip);
    // The status line comes before the dialog is idle again: wait for both.
    d = WaitDialog(ReadUnzip,
                   [](const Dialog& s) { return s.status == "Unzip finished." && s.Text(kUnzipExit) != "Abort"; });
    const std::vector<std::string> lines = Lines(d.messages);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Start Unzipping ....");
    EXPECT_EQ(lines.back(), "Unzip finished.");
    for (const testing::ZipMember& f : SourceFiles()) {
      SCOPED_TRACE(f.name);
      EXPECT_TRUE(HasLine(lines, "  inflating: " + f.name) || HasLine(lines, " extracting: " + f.name)) << d.messages;
      EXPECT_EQ(testing::ReadFileBytes(chosen / fs::path(f.name).make_preferred()), f.data);
    }
    EXPECT_EQ(d.messages.find('\r'), std::string::npos);
    EXPECT_TRUE(d.Enabled(kUnzip));
    EXPECT_EQ(d.Text(kUnzipExit), "&Exit");
    // "unzipped.log" lives only during the call.
    EXPECT_FALSE(fs::exists(profile() / "temp" / "unzipped.log"));
    ScreenshotOf(kUnzipWindow, "unzip-finished");

    // A folder typed without a final separator is made and entered as typed.
    ClickControl(d, kFolder);
    x_->Keys("", {"Home", "shift+End", "BackSpace"});
    Type(typed.string());
    d = WaitDialog(ReadUnzip, [&](const Dialog& s) { return s.folder == typed.string(); });
    x_->Keys("", {"Return"});  // Enter: the default button, Unzip
    // data.bin is the last member: once it is there, the status is this run's.
    d = WaitDialog(ReadUnzip,
                   [&](const Dialog& s) { return fs::exists(typed / "data.bin") && s.status == "Unzip finished."; });
    EXPECT_EQ(testing::ReadFileBytes(typed / "docs" / "sub" / "deep.txt"), "deep inside\n");

    // F1 opens the dialog's page.
    x_->Keys(x_->WaitForWindow(kUnzipWindow, 5s), {"F1"});
    const std::string help = x_->WaitForWindow("^Quillseal Verifier Help - Unzipping an archive$", 15s);
    EXPECT_FALSE(help.empty());
    if (!help.empty()) CloseWindow(*x_, help);

    // Exit closes it; DefUnzipDir is the folder of the last unzip.
    ClickControl(d, kUnzipExit);
    WaitClosed(ReadUnzip);
    Keys({"alt+f", "x"});
    EXPECT_TRUE(WaitForEnd());
  }));
  EXPECT_EQ(Setting("DefUnzipDir"), typed.string());
}

TEST_F(QlverDialogs, UnzipDialogAsksBeforeAnAbortAndStopsWhenConfirmed) {
  // Many small members: the component reports each one, so the dialog
  // stays busy long enough to be answered.
  constexpr int kMembers = 4000;
  std::vector<testing::ZipMember> many;
  for (int i = 0; i < kMembers; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "many/%05d.txt", i);
    std::string text;
    for (int k = 0; k < 20; ++k) text += "member " + std::to_string(i) + "\n";
    many.push_back({name, text});
  }
  const fs::path file = SignedZip(many, dir());
  const fs::path target = dir() / "test" / "unzipped";

  // Esc and the close box while busy: No, it goes on; the Abort button:
  // Yes, it stops. Three times the abort question, and nothing else.
  testing::ScriptedMessageBoxes boxes;
  boxes.Expect("Abort Unzipping?", MbAnswer::No);
  boxes.Expect("Abort Unzipping?", MbAnswer::No);
  boxes.Expect("Abort Unzipping?", MbAnswer::Yes);
  ASSERT_TRUE(RunQlver({file.string()}, [&] {
    const ViewState view = WaitView([](const ViewState& s) { return s.FindButton("UnzipButton").has_value(); });
    ClickButton(view, "UnzipButton");
    Dialog d = WaitOpen(ReadUnzip);
    ClickControl(d, kUnzip);
    d = WaitDialog(ReadUnzip, [](const Dialog& s) { return s.Text(kUnzipExit) == "Abort"; });
    EXPECT_FALSE(d.Enabled(kUnzip));
    const std::string window = x_->WaitForWindow(kUnzipWindow, 5s);
    auto answered = [&](std::size_t n) { return boxes.Shown().size() == n; };
    x_->Keys(window, {"Escape"});
    d = WaitDialog(ReadUnzip, [&](const Dialog& s) { return answered(1) && s.Text(kUnzipExit) == "Abort"; });
    CloseWindow(*x_, window);
    d = WaitDialog(ReadUnzip, [&](const Dialog& s) { return answered(2) && s.Text(kUnzipExit) == "Abort"; });
    EXPECT_TRUE(d.open);
    ClickControl(d, kUnzipExit);
    // The status line comes before the dialog is idle again: wait for both.
    d = WaitDialog(
        ReadUnzip, [](const Dialog& s) { return s.status == "Unzip aborted!" && s.Text(kUnzipExit) != "Abort"; },
        60s);
    EXPECT_EQ(BoxTitles(boxes), std::vector<std::string>(3, "Abort Unzipping?"));
    const std::vector<std::string> lines = Lines(d.messages);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back(), "Unzip aborted!");
    EXPECT_EQ(lines[lines.size() - 2].rfind("Stopped: ", 0), 0u) << lines[lines.size() - 2];
    const std::size_t extracted = FilesBelow(target);
    EXPECT_GT(extracted, 0u);
    EXPECT_LT(extracted, static_cast<std::size_t>(kMembers));
    EXPECT_EQ(d.Text(kUnzipExit), "&Exit");
    EXPECT_TRUE(d.Enabled(kUnzip));
    ScreenshotOf(kUnzipWindow, "unzip-aborted");
    // Idle again, the close box closes it.
    CloseWindow(*x_, window);
    WaitClosed(ReadUnzip);
    Keys({"alt+f", "x"});
    EXPECT_TRUE(WaitForEnd());
  }));
  EXPECT_EQ(boxes.Pending(), 0u);
}

}  // namespace
}  // namespace qlx
