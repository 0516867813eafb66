// The ID-server query: its URL, the server base and its override, the
// browser's command, and the browser started (a recording script) or missing.
#include "verifier/actions/lookup.h"

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "platform/testing/registry_folder.h"
#include "platform/testing/scripted_messagebox.h"
#include "qlx_settings.h"
#include "signing/signature_id.h"
#include "testing/signedfile/signed_file_writer.h"
#include "testing/test_world.h"
#include "verifier/actions/actions_test_util.h"
#include "verifier/app_folders.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;
using platform::MbAnswer;

// 2748 is 10 * 256 + 11 * 16 + 12, hence ABC. Zero must still give one digit, F00D shows that no
// leading zeros are written, and the last case is the largest serial number.
TEST(Lookup, TheQueryUrlCarriesTheIdAndTheSerialInUpperCaseHex) {
  struct Case {
    std::uint32_t serial;
    const char* tail;
  };
  for (const Case c : {Case{0, "&S=0"}, Case{2748, "&S=ABC"}, Case{0x0000F00D, "&S=F00D"},
                       Case{0xFFFFFFFF, "&S=FFFFFFFF"}}) {
    EXPECT_EQ(IdServerQueryUrl("https://ids.test/", "0123456789ABCDEFGHJKLMNPQRSTUXYZ", c.serial),
              std::string("https://ids.test/cgi-bin/idsearch.cgi?ID=0123456789ABCDEFGHJKLMNPQRSTUXYZ") + c.tail);
  }
}

TEST(Lookup, TheServerBaseIsTheBuildSettingUnlessTheSettingsOverrideIt) {
  testing::ScopedRegistryFolder registry;
  const platform::Profile profile = VerifierProfile();
  // Needs settings that hold no IDServerURL yet. The comparison is exact, so the build's address
  // has to be empty or end in "/"; otherwise IdServerBase adds one and this fails.
  EXPECT_EQ(IdServerBase(), QLX_ID_SERVER_URL);

  struct Case {
    const char* stored;
    std::string base;
  };
  // Each row overwrites the value of the row before. The first is kept as it is, the second gains
  // its "/", and the stored empty string counts as not set.
  for (const Case& c : {Case{"http://ids.intranet.test/", "http://ids.intranet.test/"},
                        Case{"https://ids.intranet.test/qlx", "https://ids.intranet.test/qlx/"},
                        Case{"", QLX_ID_SERVER_URL}}) {
    ASSERT_TRUE(profile.WriteProfileString(kSettingsSection, kIdServerUrlValue, c.stored));
    EXPECT_EQ(IdServerBase(), c.base);
  }
  // Only a string counts.
  ASSERT_TRUE(profile.DeleteProfileEntry(kSettingsSection, kIdServerUrlValue));
  // The string entry is deleted first, so the number is all that stands under this name. It must
  // lead to the build's address and not to a base of "7/".
  ASSERT_TRUE(profile.WriteProfileInt(kSettingsSection, kIdServerUrlValue, 7));
  EXPECT_EQ(IdServerBase(), QLX_ID_SERVER_URL);
}

using Args = std::vector<std::string>;

TEST(Lookup, TheUrlGoesWhereTheTemplateSaysOrAfterIt) {
  const std::string url = "https://ids.test/cgi-bin/idsearch.cgi?ID=X&S=1";
  using platform::CommandTemplate;
  struct Case {
    std::string tmpl, url;
    Args want;
  };
  // The first row has a quoted place for the URL, the second has none and gets it as an added
  // argument, and the third has two places, one of them inside a longer argument. Comparing whole
  // argument lists, not a joined line, shows where each argument begins and ends.
  const Case cases[] = {
      {"\"/opt/web browser/run\" \"%1\"", url, {"/opt/web browser/run", url}},
      {"/usr/bin/browser", url, {"/usr/bin/browser", url}},
      {"b %1 --again=%1", url, {"b", url, "--again=" + url}},
      // A "%1" inside the inserted URL is not replaced again.
      {"b %1", "https://x/%1", {"b", "https://x/%1"}},
      // Whatever the address holds, it stays one argument.
      {"b \"%1\"", "https://x/\" --injected=1 \"y", {"b", "https://x/\" --injected=1 \"y"}},
  };
  for (const Case& c : cases) EXPECT_EQ(CommandTemplate::FromCommandLine(c.tmpl).Expand(c.url), c.want) << c.tmpl;
}

// The sources are added from the last choice to the first. Each new one must win over those
// already there, so nothing has to be removed between the steps.
TEST(Lookup, TheBrowserIsTheHtmlThenTheHtmAssociationThenTheWebHandlerThenXdgOpen) {
  testing::ScopedRegistryFolder registry;
  testing::BareDesktop desktop;
  const fs::path bin = testing::FreshDir("lookup-bin");
  // PATH is cut down to one fresh folder, so an xdg-open installed on the machine cannot turn up
  // and spoil the empty result expected next.
  testing::ScopedEnv path("PATH", bin.c_str());
  EXPECT_TRUE(FindBrowserTemplate().empty());

  // With nothing associated, the desktop's own opener, as Open or Run has it.
  testing::WriteRecordingScript(bin / "xdg-open", bin / "unused");
  EXPECT_EQ(FindBrowserTemplate().Shown(), (Args{"xdg-open", "%1"}));

  // The desktop's handler of https addresses, when no file type is associated.
  const fs::path apps = desktop.empty / "applications";
  testing::WriteFileBytes(apps / "web.desktop",
                          "[Desktop Entry]\nType=Application\nName=Web\nExec=/opt/web/run --new %u\n");
  // The cache line ties the https scheme to web.desktop, whose Exec line gives the command. Its %u
  // is the URL's place and is shown as "%1", like the places in the other templates.
  testing::WriteFileBytes(apps / "mimeinfo.cache", "[MIME Cache]\nx-scheme-handler/https=web.desktop;\n");
  EXPECT_EQ(FindBrowserTemplate().Shown(), (Args{"/opt/web/run", "--new", "%1"}));

  // The .htm type has to come before .html here: once .html has a command, FindBrowserTemplate no
  // longer asks for .htm.
  ASSERT_TRUE(testing::RegisterAssociation(".htm", "htmfile", "/opt/htm/browser \"%1\""));
  EXPECT_EQ(FindBrowserTemplate().Shown(), (Args{"/opt/htm/browser", "%1"}));
  ASSERT_TRUE(testing::RegisterAssociation(".html", "htmlfile", "/opt/html/browser %1"));
  EXPECT_EQ(FindBrowserTemplate().Shown(), (Args{"/opt/html/browser", "%1"}));
}

constexpr const char* kServer = "https://ids.test/";

// A checked file whose report offers the look-up.
struct Checked : CheckSession {
  // Members are built before the constructor's body and destroyed after the destructor's, so the
  // registry folder and the bare desktop are in place for the setting written and the check run
  // there.
  fs::path dir = testing::FreshDir("lookup");
  testing::ScopedRegistryFolder registry;
  testing::BareDesktop desktop;
  testing::SignedFileParts parts;
  Checked() {
    // No key is trusted in these tests. The look-up is offered all the same, as the first test
    // that uses this session asserts.
    builder.isTrusted = [](const BigNum&, std::int32_t, std::int32_t) { return false; };
    ReserveTemporaryFiles(dir.string() + "/");
    // A server set up as a user would (the build may name none).
    EXPECT_TRUE(VerifierProfile().WriteProfileString(kSettingsSection, kIdServerUrlValue, kServer));
    // Appears as S=ABC in the query expected for the signature.
    parts.serialNumber = 2748;
    currentFile = (dir / "signed.txt").string();
    testing::WriteFileBytes(currentFile, testing::MakeSignedFile(parts).bytes);
    // EXPECT, since gtest's ASSERT macros return from the function and cannot be used in a
    // constructor. A failed check is reported, but the test goes on.
    EXPECT_TRUE(StartCheck());
  }
  ~Checked() { DeleteTemporaryFiles(); }
};

TEST(Lookup, TheSignatureLookupStartsTheBrowserWithTheSignaturesQuery) {
  Checked s;
  // With the flag clear, LookUpSignature would return before it built a query, and the
  // expectations below would not tell why.
  ASSERT_TRUE(s.builder.report.flags.canLookUp);
  const fs::path record = s.dir / "args.txt";
  testing::WriteRecordingScript(s.dir / "browser.sh", record);
  ASSERT_TRUE(testing::RegisterAssociation(".html", "htmlfile", (s.dir / "browser.sh").string() + " \"%1\""));

  // Worked out from the test key and the period put into the file, not from the session's record,
  // so a record read wrongly would show as a different ID.
  const std::string id = SignatureIdOf(testing::TestKey::Fixed(0).n, s.parts.validFrom, s.parts.validTo);
  const std::string url = "https://ids.test/cgi-bin/idsearch.cgi?ID=" + id + "&S=ABC";
  const LookupOutcome out = LookUpSignature(s);
  EXPECT_EQ(out.result, LookupResult::Started);
  EXPECT_EQ(out.url, url);
  // The script runs as a process of its own and may write its record after the look-up has
  // returned, so the test waits for it. One line means that the URL arrived as a single argument.
  EXPECT_EQ(testing::WaitForRecord(record), url + "\n");
}

TEST(Lookup, TheIssuerLookupSendsTheNotarysIdAndTheCertificatesSerial) {
  Checked s;
  const fs::path record = s.dir / "args.txt";
  testing::WriteRecordingScript(s.dir / "browser.sh", record);
  // Only .htm is associated, and its command has no "%1". The search must go on past .html, and
  // the URL must be added as the last argument.
  ASSERT_TRUE(testing::RegisterAssociation(".htm", "htmfile", (s.dir / "browser.sh").string()));
  NotaryCertificate cert;
  cert.notaryId = "NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN";
  // Differs from notaryId, so a query made with the subject's ID would not match.
  cert.subjectId = "SSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSS";
  cert.serialNumber = 0;
  const LookupOutcome out = LookUpIssuer(cert);
  const std::string url = std::string(kServer) + "cgi-bin/idsearch.cgi?ID=" + cert.notaryId + "&S=0";
  EXPECT_EQ(out.result, LookupResult::Started);
  EXPECT_EQ(out.command, (Args{(s.dir / "browser.sh").string(), url}));
  EXPECT_EQ(testing::WaitForRecord(record), url + "\n");
}

TEST(Lookup, WithoutAnyBrowserXdgOpenGetsTheQuery) {
  Checked s;
  const fs::path bin = s.dir / "bin";
  // Checked associates no browser, so the search falls through to xdg-open, which is looked for in
  // this folder only.
  testing::ScopedEnv path("PATH", bin.c_str());
  const fs::path record = s.dir / "args.txt";
  testing::WriteRecordingScript(bin / "xdg-open", record);
  testing::ScriptedMessageBoxes boxes;  // no missing-browser message
  NotaryCertificate cert;
  cert.notaryId = "NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN";
  const LookupOutcome out = LookUpIssuer(cert);
  EXPECT_EQ(out.result, LookupResult::Started);
  EXPECT_EQ(testing::WaitForRecord(record), out.url + "\n");
}

TEST(Lookup, AMissingBrowserIsReported) {
  Checked s;
  // An empty folder as PATH takes away the last choice too. The server set up by Checked is still
  // needed, or both look-ups would stop at NoServer.
  const fs::path bin = testing::FreshDir("lookup-nobin");
  testing::ScopedEnv path("PATH", bin.c_str());  // no xdg-open either
  testing::ScriptedMessageBoxes boxes;
  boxes.Expect("Cannot find default web browser", MbAnswer::Ok);
  boxes.Expect("Cannot find default web browser", MbAnswer::Ok);
  EXPECT_EQ(LookUpSignature(s).result, LookupResult::NoBrowser);
  // An empty certificate will do: the issuer's look-up has no canLookUp test, and the browser is
  // searched for whatever the ID is.
  EXPECT_EQ(LookUpIssuer(NotaryCertificate{}).result, LookupResult::NoBrowser);
  ASSERT_EQ(boxes.Shown().size(), 2u);
  // Spelled out instead of compared with kNoBrowserText, so a change to the wording is noticed
  // here.
  EXPECT_EQ(boxes.Shown()[0].text,
            "Cannot find your default web browser. You must have a browser, such Netscape Navigator or Microsoft "
            "Internet Explorer, installed to connect to the Signature ID Server.");
  EXPECT_EQ(boxes.Shown()[0].icon, platform::MbIcon::Warning);
}

// Neither the build nor the settings name a server: both look-ups say so
// and start nothing, not even the browser's search for a missing one.
TEST(Lookup, WithoutAServerNothingIsStartedAndTheUserIsTold) {
  // A first character other than the terminator means that the build names a server. IdServerBase
  // would then fall back to it, and NoServer could not be reached.
  if (*QLX_ID_SERVER_URL) GTEST_SKIP() << "this build names a server: " << QLX_ID_SERVER_URL;
  Checked s;
  // Takes back the address that Checked stored, which leaves the base empty.
  ASSERT_TRUE(VerifierProfile().DeleteProfileEntry(kSettingsSection, kIdServerUrlValue));
  const fs::path bin = s.dir / "bin";
  testing::ScopedEnv path("PATH", bin.c_str());
  // A browser there is (xdg-open), which must not be started.
  testing::WriteRecordingScript(bin / "xdg-open", s.dir / "args.txt");
  testing::ScriptedMessageBoxes boxes;
  boxes.Expect(kNoServerTitle, MbAnswer::Ok);
  boxes.Expect(kNoServerTitle, MbAnswer::Ok);
  // With xdg-open within reach, a look-up that passed over the missing server would give Started
  // or StartFailed.
  EXPECT_EQ(LookUpSignature(s).result, LookupResult::NoServer);
  EXPECT_EQ(LookUpIssuer(NotaryCertificate{}).result, LookupResult::NoServer);
  ASSERT_EQ(boxes.Shown().size(), 2u);
  EXPECT_EQ(boxes.Shown()[1].text, kNoServerText);
  EXPECT_EQ(boxes.Shown()[1].icon, platform::MbIcon::Warning);
}

TEST(Lookup, NothingHappensWhileTheCommandIsDisabled) {
  Checked s;
  // The server setting stays, so the cleared report alone must stop the look-up. If it went on,
  // this desktop without a browser would bring up a message that the test does not expect.
  s.ClearReport();
  testing::ScriptedMessageBoxes boxes;  // not even the missing-browser message
  EXPECT_EQ(LookUpSignature(s).result, LookupResult::NotEnabled);
}

}  // namespace
}  // namespace qlx
