// The verifier's dialogs opened from the real qlver under Xvfb and driven
// with real input (xdotool): the Trusted List dialog from List All (Ctrl+L),
// the notary certificate viewer from the report's button, the Unzip dialog
// on a signed ZIP archive with its folder chooser and its Abort; a
// screenshot of each in <build>/screenshots/ for a person to look at. qlver
// tells the tests what its view shows through its state file and what a
// dialog shows through the same path with ".dialog" added
// (testing/state_file.h, verifier/gui/testing/state_writer.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <source_location>
#include <thread>

#include "platform/registry.h"
#include "signing/signature_id.h"
#include "testing/qlver_driver.h"
#include "testing/run_program.h"
#include "testing/signedfile/signed_file_writer.h"
#include "testing/test_world.h"
#include "trust/trusted_list.h"
#include "verifier/actions/actions_test_util.h"
#include "verifier/app_folders.h"
#include "verifier/unzip/unzip_test_archives.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::XSession;

using testing::Qlver;
using State = testing::QlverState;
using Control = testing::DialogControl;
using Row = testing::ListRow;

std::vector<std::string> Split(const std::string& s, char sep, std::size_t parts) {
  return testing::SplitStateFields(s, sep, parts);
}

// Control ids of the dialogs (as their state files name them).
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

class QlverDialogs : public testing::WindowTest {};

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
void CloseWindow(XSession& x, const std::string& window) {
  testing::ChildProcess closer;
  ASSERT_TRUE(closer.Start({testing::BuiltProgram("qlx_close_window"), window}, x.Environment(), "", ""));
  EXPECT_EQ(closer.Wait(10s), 0);
}

// A signed text file of `key` (valid 2000 to 2035).
fs::path SignedText(const fs::path& file, const testing::TestKey& key) {
  testing::SignedFileParts parts;
  parts.key = &key;
  parts.name = file.filename().string();
  testing::WriteFileBytes(file, testing::MakeSignedFile(parts).bytes);
  return file;
}

// The row whose ID is `id` (a row without an image when there is none).
Row RowOf(const std::vector<Row>& rows, const std::string& id) {
  for (const Row& r : rows) {
    if (r.id == id) return r;
  }
  return Row{};
}

TEST_F(QlverDialogs, TrustedListDialogMarksAndRemovesEntriesAndTheReportFollows) {
  const fs::path dir = testing::FreshDir("trustedlist");
  Qlver q(*x_, dir);
  // Three entries, the checked file's signer among them; two share a name.
  const TrustItem signer = ItemOf(testing::TestKey::Fixed(0), "Jane Q. Signer");
  const TrustItem other = ItemOf(testing::TestKey::Fixed(1), "First Notary Service");
  const TrustItem sameName = ItemOf(testing::TestKey::Fixed(1), "First Notary Service", 946684800, 1893456000);
  q.WithRegistry([&] {
    TrustedList list;
    list.Load((q.profile() / "trust.db").string());
    ASSERT_TRUE(list.Add(signer) && list.Add(other) && list.Add(sameName));
    ASSERT_TRUE(list.Save());
  });
  std::vector<std::string> ids{IdOf(signer), IdOf(other), IdOf(sameName)};
  std::sort(ids.begin(), ids.end());

  const fs::path file = SignedText(dir / "signed.txt", testing::TestKey::Fixed(0));
  // The boxes: Delete with nothing selected (OK), Undelete with nothing
  // selected (No: the marks stay).
  q.Start({file.string()}, {{"QLX_MESSAGEBOX_ANSWERS", "OK,No"}});
  State view = q.WaitForKind("Trusted");
  EXPECT_EQ(view.Int("trusted"), 3);

  x_->Keys(q.Window(), {"ctrl+l"});
  State d = q.WaitDialogOpen("trustedList");
  EXPECT_EQ(d.Get("title"), "List of Trusted Digital Signatures");
  EXPECT_EQ(d.Get("columnTitles"), "Signature ID| Name");
  {
    // Column 0 as wide as the sample text, column 1 the rest of the list.
    const auto widths = Split(d.Get("columns"), ',', 3);
    ASSERT_EQ(widths.size(), 3u);
    EXPECT_EQ(widths[0], widths[2]);
    EXPECT_GT(std::atoi(widths[1].c_str()), 100);
  }
  std::vector<Row> rows = d.Rows();
  ASSERT_EQ(rows.size(), 3u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].id, ids[i]);  // ascending by signature ID
    EXPECT_EQ(rows[i].image, 0);
    EXPECT_FALSE(rows[i].selected);
  }
  EXPECT_EQ(RowOf(rows, IdOf(signer)).name, "Jane Q. Signer");
  EXPECT_EQ(RowOf(rows, IdOf(sameName)).name, "First Notary Service");
  EXPECT_EQ(d.Int("default"), kListOk);
  q.ScreenshotOf("^List of Trusted Digital Signatures$", "trusted-list");

  // Delete with nothing selected warns and marks nothing.
  q.ClickControl(d, kListDelete);
  d = q.WaitDialog([](const State& s) { return s.Int("open") == 1; });
  std::this_thread::sleep_for(500ms);
  EXPECT_NE(q.Stderr().find("\"No item selected for deleting\""), std::string::npos) << q.Stderr();

  // A click selects the signer's row; Delete marks it and unselects it.
  Row row = RowOf(rows, IdOf(signer));
  q.ClickAt(row.rect.x(), row.rect.y());
  d = q.WaitDialog([&](const State& s) { return RowOf(s.Rows(), IdOf(signer)).selected; });
  q.ClickControl(d, kListDelete);
  d = q.WaitDialog([&](const State& s) {
    const Row r = RowOf(s.Rows(), IdOf(signer));
    return r.image == 1 && !r.selected;
  });
  // Another row marked and unmarked again with Undelete.
  row = RowOf(rows, IdOf(other));
  q.ClickAt(row.rect.x(), row.rect.y());
  d = q.WaitDialog([&](const State& s) { return RowOf(s.Rows(), IdOf(other)).selected; });
  q.ClickControl(d, kListDelete);
  d = q.WaitDialog([&](const State& s) { return RowOf(s.Rows(), IdOf(other)).image == 1; });
  q.ScreenshotOf("^List of Trusted Digital Signatures$", "trusted-list-marked");
  q.ClickAt(row.rect.x(), row.rect.y());
  d = q.WaitDialog([&](const State& s) { return RowOf(s.Rows(), IdOf(other)).selected; });
  q.ClickControl(d, kListUndelete);
  d = q.WaitDialog([&](const State& s) {
    const Row r = RowOf(s.Rows(), IdOf(other));
    return r.image == 0 && !r.selected;
  });
  // Undelete with nothing selected asks; No keeps the signer's mark.
  q.ClickControl(d, kListUndelete);
  std::this_thread::sleep_for(500ms);
  EXPECT_NE(q.Stderr().find("\"No item selected for undeleting\""), std::string::npos) << q.Stderr();
  d = q.WaitDialog([](const State& s) { return s.Int("open") == 1; });
  EXPECT_EQ(RowOf(d.Rows(), IdOf(signer)).image, 1);
  EXPECT_EQ(view.Int("trusted"), 3);  // nothing removed before OK

  // Help opens the dialog's page (modal over the dialog until it is closed).
  q.ClickControl(d, kListHelp);
  const std::string help = x_->WaitForWindow("^Quillseal Verifier Help - The Trusted List dialog$", 15s);
  EXPECT_FALSE(help.empty()) << q.Stderr();
  if (!help.empty()) CloseWindow(*x_, help);

  // OK removes the marked entry; the report is rebuilt: no longer trusted.
  q.ClickControl(d, kListOk);
  q.WaitDialogClosed("trustedList");
  view = q.WaitView([](const State& s) { return s.Get("kind") == "Attention"; });
  EXPECT_EQ(view.Int("trusted"), 2);
  EXPECT_TRUE(x_->WaitForWindow("^List of Trusted Digital Signatures$", 1s).empty());

  // Marks and Esc (Cancel) remove nothing.
  x_->Keys(q.Window(), {"ctrl+l"});
  d = q.WaitDialogOpen("trustedList");
  rows = d.Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(RowOf(rows, IdOf(signer)).image, -1);  // gone
  q.ClickAt(rows[0].rect.x(), rows[0].rect.y());
  d = q.WaitDialog([&](const State& s) { return s.Rows()[0].selected; });
  q.ClickControl(d, kListDelete);
  q.WaitDialog([&](const State& s) { return s.Rows()[0].image == 1; });
  x_->Keys(x_->WaitForWindow("^List of Trusted Digital Signatures$", 5s), {"Escape"});
  q.WaitDialogClosed("trustedList");
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(testing::ReadQlverState(q.state()).Int("trusted"), 2);

  q.ExitFromMenu();
  EXPECT_EQ(q.WaitExit(), 0) << q.Stderr();
  // The list was saved without the removed entry.
  q.WithRegistry([&] {
    TrustedList list;
    const ListLoadResult loaded = list.Load((q.profile() / "trust.db").string());
    EXPECT_TRUE(loaded.codeMatched);
    EXPECT_EQ(list.Count(), 2u);
    EXPECT_FALSE(list.FindById(IdOf(signer)).has_value());
    EXPECT_TRUE(list.FindById(IdOf(other)).has_value());
  });
}

// A time as the viewer writes it: "May 17, 2001 00:00:00 GMT".
bool IsViewerTime(const std::string& t) {
  return std::regex_match(t, std::regex("[A-Z][a-z]{2} [0-9]{2}, [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} GMT"));
}

constexpr const char* kViewerWindow = "^Notary Certificate #[0-9] for Signature: ID = ";

// The auto-check folder waits while a dialog is open: a check then would
// clear the report and the certificate list under the dialog.
TEST_F(QlverDialogs, AFileSavedForAutoCheckWaitsUntilTheDialogCloses) {
  const fs::path dir = testing::FreshDir("autowait");
  Qlver q(*x_, dir);
  q.Start({});
  q.WaitForKind("Plain");
  x_->Keys(q.Window(), {"ctrl+l"});
  q.WaitDialogOpen("trustedList");
  const fs::path saved = dir / "test" / "autochk" / "saved.txt";
  SignedText(saved, testing::TestKey::Fixed(0));
  std::this_thread::sleep_for(3s);  // six ticks of the folder's timer
  EXPECT_TRUE(fs::exists(saved)) << "checked while the dialog was open";
  x_->Keys(x_->WaitForWindow("^List of Trusted Digital Signatures$", 5s), {"Escape"});
  q.WaitDialogClosed("trustedList");
  const State view = q.WaitForKind("Attention");
  EXPECT_NE(view.Get("body").find(saved.string()), std::string::npos) << view.Get("body");
  // Copied into the checked folder, then removed.
  for (int i = 0; i < 100 && fs::exists(saved); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(fs::exists(saved));
  EXPECT_TRUE(fs::exists(dir / "test" / "checked.bak" / "saved.txt"));
  q.ExitFromMenu();
  EXPECT_EQ(q.WaitExit(), 0) << q.Stderr();
}

TEST_F(QlverDialogs, CertificateViewerPagesAddsTheIssuerAndLooksItUp) {
  const fs::path dir = testing::FreshDir("viewer");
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
  const fs::path file = dir / "notarized.txt.sig";
  testing::WriteFileBytes(file, testing::MakeSignedFile(parts).bytes);
  const std::string subjectId = SignatureIdOf(signer.n, 946684800, 2082672000);
  const std::string firstNotaryId = SignatureIdOf(testing::TestKey::Fixed(1).n, 946684800, 2082672000);

  Qlver q(*x_, dir);
  // The Lookup's browser: a program that records its arguments.
  const fs::path record = dir / "browser.txt";
  testing::WriteRecordingScript(dir / "browser.sh", record);
  q.WithRegistry([&] {
    ASSERT_TRUE(testing::RegisterAssociation(".html", "htmlfile", (dir / "browser.sh").string() + " \"%1\""));
  });
  // A server to look up in (the build may name none).
  q.SetSetting("IDServerURL", "https://ids.test/");
  q.Start({file.string()});
  State view = q.WaitView([](const State& s) { return s.FindButton("ViewCertificatesButton").has_value(); });
  const int reportBefore = view.Int("report");
  EXPECT_EQ(view.Int("trusted"), 0);
  q.ClickButton(view, "ViewCertificatesButton");

  // The first certificate.
  State d = q.WaitDialogOpen("certificateViewer");
  EXPECT_EQ(d.Get("title"), "Notary Certificate #1 for Signature: ID = " + subjectId);
  EXPECT_EQ(d.Text(kCertNumber), "Notary Certificate #1");
  EXPECT_EQ(d.Text(kIssuedBy), "First Notary Service");
  EXPECT_EQ(d.Text(kSerialNo), "5001");
  EXPECT_EQ(d.Text(kOnDate), "May 17, 2001 00:00:00 GMT");
  EXPECT_EQ(d.Text(kCertValidity), "Jan 01, 2000 00:00:00 -- Dec 31, 2035 00:00:00 GMT");
  EXPECT_EQ(d.Text(kIssuerId), firstNotaryId + "    Jan 01, 2000 00:00:00 -- Dec 31, 2035 00:00:00 GMT");
  EXPECT_EQ(d.Text(kStatement), "This certifies key " + subjectId + "\nserial 5001 issued May 17, 2001 00:00:00 GMT\n");
  EXPECT_EQ(d.Text(kTrustLine), "Issuer is NOT in the Trusted List.");
  EXPECT_EQ(d.Int("bitmap"), 142);
  EXPECT_TRUE(d.Enabled(kAddIssuer));
  EXPECT_FALSE(d.Enabled(kDeleteIssuer));
  EXPECT_FALSE(d.Enabled(kPrevious));
  EXPECT_TRUE(d.Enabled(kNext));
  EXPECT_EQ(d.Int("focus"), kNext);
  EXPECT_EQ(d.Int("default"), kNext);
  EXPECT_EQ(d.Text(kViewerHelp), "&Help (F1)");

  // The clock: the present time shows after its first tick and goes on.
  d = q.WaitDialog([](const State& s) { return IsViewerTime(s.Text(kPresentTime)); }, 5s);
  const std::string firstTime = d.Text(kPresentTime);
  d = q.WaitDialog([&](const State& s) { return s.Text(kPresentTime) != firstTime; }, 5s);
  EXPECT_TRUE(IsViewerTime(d.Text(kPresentTime))) << d.Text(kPresentTime);
  q.ScreenshotOf(kViewerWindow, "certificate-viewer");

  // Next: the expired certificate, neither Add nor Delete.
  q.ClickControl(d, kNext);
  d = q.WaitDialog([](const State& s) { return s.Text(kCertNumber) == "Notary Certificate #2"; });
  EXPECT_EQ(d.Get("title"), "Notary Certificate #2 for Signature: ID = " + subjectId);
  EXPECT_EQ(d.Text(kIssuedBy), "Second Notary Office");
  EXPECT_EQ(d.Text(kSerialNo), "5002");
  EXPECT_EQ(d.Text(kCertValidity), "Jan 01, 1995 00:00:00 -- Jan 01, 2000 00:00:00 GMT");
  EXPECT_EQ(d.Text(kTrustLine), "This certificate has expired.");
  EXPECT_EQ(d.Int("bitmap"), 158);
  EXPECT_FALSE(d.Enabled(kAddIssuer));
  EXPECT_FALSE(d.Enabled(kDeleteIssuer));
  EXPECT_TRUE(d.Enabled(kPrevious));
  EXPECT_TRUE(d.Enabled(kNext));
  EXPECT_EQ(d.Int("focus"), kNext);
  q.ScreenshotOf(kViewerWindow, "certificate-viewer-expired");

  // The last one: Next is off, the focus and the default button on Exit.
  q.ClickControl(d, kNext);
  d = q.WaitDialog([](const State& s) { return s.Text(kCertNumber) == "Notary Certificate #3"; });
  EXPECT_EQ(d.Text(kSerialNo), "5003");
  EXPECT_FALSE(d.Enabled(kNext));
  EXPECT_TRUE(d.Enabled(kPrevious));
  EXPECT_EQ(d.Int("focus"), kViewerExit);
  EXPECT_EQ(d.Int("default"), kViewerExit);
  EXPECT_EQ(d.Text(kTrustLine), "Issuer is NOT in the Trusted List.");

  // Add: the issuer is trusted at once.
  q.ClickControl(d, kAddIssuer);
  d = q.WaitDialog([](const State& s) { return s.Int("bitmap") == 141; });
  EXPECT_EQ(d.Text(kTrustLine), "Issuer is in the Trusted List.");
  EXPECT_FALSE(d.Enabled(kAddIssuer));
  EXPECT_TRUE(d.Enabled(kDeleteIssuer));
  EXPECT_EQ(d.Int("focus"), kViewerExit);
  EXPECT_EQ(d.Int("default"), kViewerExit);
  q.ScreenshotOf(kViewerWindow, "certificate-viewer-trusted");

  // The same issuer on the first page is one entry: trusted there too.
  q.ClickControl(d, kPrevious);
  d = q.WaitDialog([](const State& s) { return s.Text(kCertNumber) == "Notary Certificate #2"; });
  q.ClickControl(d, kPrevious);
  d = q.WaitDialog([](const State& s) { return s.Text(kCertNumber) == "Notary Certificate #1"; });
  EXPECT_EQ(d.Int("bitmap"), 141);
  EXPECT_FALSE(d.Enabled(kPrevious));
  EXPECT_EQ(d.Int("focus"), kNext);

  // Delete takes it out again, Add puts it back.
  q.ClickControl(d, kDeleteIssuer);
  d = q.WaitDialog([](const State& s) { return s.Int("bitmap") == 142; });
  EXPECT_EQ(d.Text(kTrustLine), "Issuer is NOT in the Trusted List.");
  EXPECT_TRUE(d.Enabled(kAddIssuer));
  q.ClickControl(d, kAddIssuer);
  d = q.WaitDialog([](const State& s) { return s.Int("bitmap") == 141; });

  // Lookup: the issuer's ID and the certificate's serial number (5001 = 1389 hex).
  q.ClickControl(d, kLookup);
  const std::string sent = testing::WaitForRecord(record);
  EXPECT_NE(sent.find("https://ids.test/cgi-bin/idsearch.cgi?ID=" + firstNotaryId + "&S=1389\n"), std::string::npos) << sent;

  // F1 opens the help at the viewer's page.
  const std::string viewer = x_->WaitForWindow(kViewerWindow, 5s);
  x_->Keys(viewer, {"F1"});
  const std::string help = x_->WaitForWindow("^Quillseal Verifier Help - The certificate viewer$", 15s);
  EXPECT_FALSE(help.empty()) << q.Stderr();
  // The help window is modal over the dialog while it is open: closed first.
  if (!help.empty()) CloseWindow(*x_, help);

  // Exit closes it; the report is rebuilt with the issuer trusted.
  q.ClickControl(d, kViewerExit);
  q.WaitDialogClosed("certificateViewer");
  view = q.WaitView([&](const State& s) { return s.Int("report") > reportBefore; });
  EXPECT_EQ(view.Int("trusted"), 1);
  q.ExitFromMenu();
  EXPECT_EQ(q.WaitExit(), 0) << q.Stderr();
}

TEST_F(QlverDialogs, CertificateViewerShowsTheReferenceCertificates) {
  const auto reference = testing::ReferenceDir();
  if (!reference) GTEST_SKIP() << "reference folder absent (QLX_REFERENCE_DIR)";
  const fs::path file = fs::weakly_canonical(*reference / "notarized.doc.sig");
  Qlver q(*x_, testing::FreshDir("viewerref"));
  q.Start({file.string()});
  const State view = q.WaitView([](const State& s) { return s.FindButton("ViewCertificatesButton").has_value(); });
  q.ClickButton(view, "ViewCertificatesButton");
  // As the reference's manifest says: the IDs, serial numbers and texts.
  const struct {
    const char* notaryId;
    const char* serial;
    const char* text;
  } expected[] = {
      {"HY7U-28YQ-2L81Z--0AY4-HSDF-L8FBT", "5001",
       "This certifies key G793-9H2J-PTYDU--9MHK-HY91-G780R\nserial 5001 issued May 17, 2001 00:00:00 GMT\n"
       "valid Jan 01, 2000 00:00:00 GMT to Dec 31, 2035 00:00:00 GMT\n"},
      {"644X-8K1D-L2ZCZ--HAMG-SKUC-YFA6Q", "5002", "Second opinion.\n"},
  };
  State d = q.WaitDialogOpen("certificateViewer");
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    if (i == 1) {
      q.ClickControl(d, kNext);
      d = q.WaitDialog([](const State& s) { return s.Text(kCertNumber) == "Notary Certificate #2"; });
    }
    EXPECT_EQ(d.Get("title"), "Notary Certificate #" + std::to_string(i + 1) +
                                  " for Signature: ID = G793-9H2J-PTYDU--9MHK-HY91-G780R");
    EXPECT_EQ(d.Text(kIssuerId).substr(0, 32), expected[i].notaryId);
    EXPECT_EQ(d.Text(kSerialNo), expected[i].serial);
    EXPECT_EQ(d.Text(kStatement), expected[i].text);
    EXPECT_EQ(d.Int("bitmap"), 142);
    if (i == 0) {
      d = q.WaitDialog([](const State& s) { return IsViewerTime(s.Text(kPresentTime)); }, 5s);
      q.ScreenshotOf(kViewerWindow, "certificate-viewer-reference");
    }
  }
  q.ClickControl(d, kViewerExit);
  q.WaitDialogClosed("certificateViewer");
  q.ExitFromMenu();
  EXPECT_EQ(q.WaitExit(), 0) << q.Stderr();
}

// The checked file for the Unzip tests: a ZIP archive made by Info-ZIP zip
// in `source`, signed, named "archive.zip" in `dir`.
fs::path SignedZip(const fs::path& source, const std::vector<std::string>& members, const fs::path& dir) {
  const fs::path zip = testing::FreshDir("zip") / "plain.zip";
  std::vector<std::string> args{"-q", "-r", zip.string()};
  args.insert(args.end(), members.begin(), members.end());
  testing::RunZip(source, args);
  testing::SignedFileParts parts;
  parts.original = testing::ReadFileBytes(zip);
  parts.name = "archive.zip";
  parts.typeLetter = 'A';
  const fs::path file = dir / "archive.zip";
  testing::WriteFileBytes(file, testing::MakeSignedFile(parts).bytes);
  return file;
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
  const fs::path dir = testing::FreshDir("unzip");
  const fs::path source = testing::MakeSourceTree("unzipsrc");
  const fs::path file = SignedZip(source, {"docs", "data.bin"}, dir);
  const fs::path chosen = dir / "chosen folder";
  fs::create_directories(chosen);

  Qlver q(*x_, dir);
  q.Start({file.string()});
  const State view = q.WaitView([](const State& s) { return s.FindButton("UnzipButton").has_value(); });
  q.ClickButton(view, "UnzipButton");

  // At the start: the caption, DefUnzipDir, the box checked, the status line.
  State d = q.WaitDialogOpen("unzip");
  EXPECT_EQ(d.Get("title"), "Unzipping - [" + file.string() + "]");
  EXPECT_EQ(d.Get("folder"), (dir / "test" / "unzipped").string() + "/");
  EXPECT_EQ(d.Get("overwrite"), "1");
  EXPECT_EQ(d.Get("status"), "For help, press F1.");
  EXPECT_EQ(d.Get("messages"), "");
  EXPECT_TRUE(d.Enabled(kUnzip));
  EXPECT_EQ(d.Text(kUnzipExit), "&Exit");
  EXPECT_EQ(d.Int("default"), kUnzip);
  {
    // The controls at their dialog-unit places: the Browse and Exit buttons
    // share a right edge with the two edit boxes, Unzip sits left of Exit.
    const Control browse = *d.FindControl(kBrowse), exit = *d.FindControl(kUnzipExit), unzip = *d.FindControl(kUnzip),
                  folder = *d.FindControl(kFolder), messages = *d.FindControl(kMessages);
    EXPECT_EQ(browse.rect.right, exit.rect.right);
    EXPECT_EQ(folder.rect.right, messages.rect.right);
    EXPECT_EQ(browse.rect.right, folder.rect.right);
    EXPECT_EQ(unzip.rect.top, exit.rect.top);
    EXPECT_LT(unzip.rect.right, exit.rect.left);
    EXPECT_LT(folder.rect.bottom, unzip.rect.bottom);
    EXPECT_GT(messages.rect.bottom - messages.rect.top, 8 * (folder.rect.bottom - folder.rect.top));
  }
  q.ScreenshotOf(kUnzipWindow, "unzip");

  // Browse: the folder chooser; the chosen folder comes back with its final separator.
  q.ClickControl(d, kBrowse);
  const std::string chooser = x_->WaitForWindow("^Change Default Folder for Files to be Compressed$", 20s);
  ASSERT_FALSE(chooser.empty()) << q.Stderr();
  x_->Keys(chooser, {"ctrl+l"});
  x_->Xdotool({"type", "--delay", "10", chosen.string() + "/"});
  std::this_thread::sleep_for(300ms);
  x_->Keys(chooser, {"Return"});
  d = q.WaitDialog([&](const State& s) { return s.Get("folder") == chosen.string() + "/"; });

  // Unzip: every member into the chosen folder, one line each, then the final line.
  q.ClickControl(d, kUnzip);
  // The status line comes before the dialog is idle again: wait for both.
  d = q.WaitDialog([](const State& s) { return s.Get("status") == "Unzip finished." && s.Text(kUnzipExit) != "Abort"; });
  const std::vector<std::string> lines = Lines(d.Get("messages"));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "Start Unzipping ....");
  EXPECT_EQ(lines.back(), "Unzip finished.");
  EXPECT_TRUE(HasLine(lines, "  inflating: data.bin")) << d.Get("messages");
  for (const testing::SourceFile& f : testing::SourceFiles()) {
    SCOPED_TRACE(f.name);
    EXPECT_TRUE(HasLine(lines, "  inflating: " + f.name) || HasLine(lines, " extracting: " + f.name))
        << d.Get("messages");
    EXPECT_EQ(testing::ReadFileBytes(chosen / f.name), f.bytes);
  }
  EXPECT_EQ(d.Get("messages").find('\r'), std::string::npos);
  EXPECT_TRUE(d.Enabled(kUnzip));
  EXPECT_EQ(d.Text(kUnzipExit), "&Exit");
  // "unzipped.log" lives only during the call.
  EXPECT_FALSE(fs::exists(q.profile() / "temp" / "unzipped.log"));
  q.ScreenshotOf(kUnzipWindow, "unzip-finished");

  // A folder typed without a final separator is made and entered as typed.
  const fs::path typed = dir / "typed" / "new";
  q.ClickControl(d, kFolder);
  x_->Keys("", {"ctrl+a", "BackSpace"});
  x_->Xdotool({"type", "--delay", "10", typed.string()});
  d = q.WaitDialog([&](const State& s) { return s.Get("folder") == typed.string(); });
  x_->Keys("", {"Return"});  // Enter: the default button, Unzip
  // data.bin is the last member: once it is there, the status is this run's.
  d = q.WaitDialog([&](const State& s) { return fs::exists(typed / "data.bin") && s.Get("status") == "Unzip finished."; });
  EXPECT_EQ(testing::ReadFileBytes(typed / "docs" / "sub" / "deep.txt"), "deep inside\n");

  // F1 opens the dialog's page.
  x_->Keys(x_->WaitForWindow(kUnzipWindow, 5s), {"F1"});
  const std::string help = x_->WaitForWindow("^Quillseal Verifier Help - Unzipping an archive$", 15s);
  EXPECT_FALSE(help.empty()) << q.Stderr();
  if (!help.empty()) CloseWindow(*x_, help);

  // Exit closes it; DefUnzipDir is the folder of the last unzip.
  q.ClickControl(d, kUnzipExit);
  q.WaitDialogClosed("unzip");
  q.ExitFromMenu();
  EXPECT_EQ(q.WaitExit(), 0) << q.Stderr();
  q.WithRegistry([&] {
    EXPECT_EQ(VerifierProfile().GetProfileString(kSettingsSection, "DefUnzipDir", ""), typed.string());
  });
}

TEST_F(QlverDialogs, UnzipDialogAsksBeforeAnAbortAndStopsWhenConfirmed) {
  const fs::path dir = testing::FreshDir("unzipabort");
  // Many small members: the component reports each one, so the dialog
  // stays busy long enough to be answered.
  constexpr int kMembers = 4000;
  const fs::path source = testing::FreshDir("manysrc");
  testing::RunPython("import zipfile\n"
                     "z = zipfile.ZipFile('" + (source / "many.zip").string() + "', 'w', zipfile.ZIP_DEFLATED)\n"
                     "for i in range(" + std::to_string(kMembers) + "):\n"
                     "    z.writestr('many/%05d.txt' % i, 'member %d\\n' % i * 20)\n"
                     "z.close()\n");
  testing::SignedFileParts parts;
  parts.original = testing::ReadFileBytes(source / "many.zip");
  parts.name = "archive.zip";
  parts.typeLetter = 'A';
  const fs::path file = dir / "archive.zip";
  testing::WriteFileBytes(file, testing::MakeSignedFile(parts).bytes);

  Qlver q(*x_, dir);
  // Esc and the close box while busy: No, it goes on; the Abort button:
  // Yes, it stops.
  q.Start({file.string()}, {{"QLX_MESSAGEBOX_ANSWERS", "No,No,Yes"}});
  const State view = q.WaitView([](const State& s) { return s.FindButton("UnzipButton").has_value(); });
  q.ClickButton(view, "UnzipButton");
  State d = q.WaitDialogOpen("unzip");
  const fs::path target = dir / "test" / "unzipped";
  q.ClickControl(d, kUnzip);
  d = q.WaitDialog([](const State& s) { return s.Text(kUnzipExit) == "Abort"; });
  EXPECT_FALSE(d.Enabled(kUnzip));
  const std::string window = x_->WaitForWindow(kUnzipWindow, 5s);
  auto answered = [&](int item) {
    return q.Stderr().find("(QLX_MESSAGEBOX_ANSWERS item " + std::to_string(item) + ")") != std::string::npos;
  };
  x_->Keys(window, {"Escape"});
  d = q.WaitDialog([&](const State& s) { return answered(1) && s.Text(kUnzipExit) == "Abort"; });
  CloseWindow(*x_, window);
  d = q.WaitDialog([&](const State& s) { return answered(2) && s.Text(kUnzipExit) == "Abort"; });
  EXPECT_EQ(d.Int("open"), 1);
  q.ClickControl(d, kUnzipExit);
  // The status line comes before the dialog is idle again: wait for both.
  d = q.WaitDialog([](const State& s) { return s.Get("status") == "Unzip aborted!" && s.Text(kUnzipExit) != "Abort"; },
                   60s);
  EXPECT_TRUE(answered(3));
  {
    // Three times the abort question, and nothing else.
    const std::string err = q.Stderr();
    std::size_t boxes = 0;
    for (std::size_t at = err.find("--- message box"); at != std::string::npos; at = err.find("--- message box", at + 1))
      ++boxes;
    EXPECT_EQ(boxes, 3u) << err;
    std::size_t questions = 0;
    for (std::size_t at = err.find("\"Abort Unzipping?\""); at != std::string::npos;
         at = err.find("\"Abort Unzipping?\"", at + 1))
      ++questions;
    EXPECT_EQ(questions, 3u) << err;
  }
  const std::vector<std::string> lines = Lines(d.Get("messages"));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.back(), "Unzip aborted!");
  EXPECT_EQ(lines[lines.size() - 2].rfind("Stopped: ", 0), 0u) << lines[lines.size() - 2];
  const std::size_t extracted = testing::FilesBelow(target).size();
  EXPECT_GT(extracted, 0u);
  EXPECT_LT(extracted, static_cast<std::size_t>(kMembers));
  EXPECT_EQ(d.Text(kUnzipExit), "&Exit");
  EXPECT_TRUE(d.Enabled(kUnzip));
  q.ScreenshotOf(kUnzipWindow, "unzip-aborted");
  // Idle again, the close box closes it.
  CloseWindow(*x_, window);
  q.WaitDialogClosed("unzip");
  q.ExitFromMenu();
  EXPECT_EQ(q.WaitExit(), 0) << q.Stderr();
}

}  // namespace
}  // namespace qlx
