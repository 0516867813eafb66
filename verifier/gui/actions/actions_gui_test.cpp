// The follow-up commands in the verifier's window in the test process,
// driven with real input (clicks and keys through the X server): the
// auto-check folder, Recover through its save chooser with the check box,
// Open or Run and the ID-server lookup through associations that a test
// registers, and the Verifier Shortcut menu. A picture of the menu goes to
// <build>/screenshots/.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <thread>

#include "platform/files.h"
#include "platform/registry.h"
#include "platform/testing/scripted_messagebox.h"
#include "testing/run_program.h"
#include "testing/signedfile/signed_file_writer.h"
#include "testing/test_world.h"
#include "verifier/actions/shell_verb.h"
#include "verifier/app_folders.h"
#include "verifier/commands.h"
#include "verifier/gui/qlver_app.h"
#include "verifier/gui/testing/qlver_window.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::MbAnswer;
using platform::Registry;
using platform::RootKey;
using testing::ViewState;

class QlverActions : public testing::QlverWindowTest {
 protected:
  // A valid signature that is not in the Trusted List: the report offers
  // Recover, Open or Run and the lookup.
  static testing::SignedFile Signed(const std::string& name, const std::string& original) {
    testing::SignedFileParts parts;
    parts.name = name;
    parts.original = original;
    return testing::MakeSignedFile(parts);
  }
  // "Saves" a file into a folder the way a browser does: written beside it
  // and renamed in, so the verifier never sees half of it.
  static void SaveInto(const fs::path& folder, const std::string& name, const std::string& bytes) {
    const fs::path staging = testing::FreshDir("staging") / name;
    testing::WriteFileBytes(staging, bytes);
    fs::create_directories(folder);
    fs::rename(staging, folder / name);
  }
  // A program that writes its current folder and then each argument on a
  // line of its own into `record`, renamed into place when complete.
  static std::string RecordingScript(const fs::path& record) {
    const fs::path script = testing::FreshDir("script") / "record args.sh";
    testing::WriteFileBytes(script, "#!/bin/sh\n{ pwd; printf '%s\\n' \"$@\"; } > '" + record.string() +
                                        ".part' && mv '" + record.string() + ".part' '" + record.string() + "'\n");
    ::chmod(script.c_str(), 0755);
    return "\"" + script.string() + "\"";
  }
  std::string WaitForRecord(const fs::path& record) {
    return WaitUntil([&] { return fs::exists(record); }) ? testing::ReadFileBytes(record) : "<nothing started>";
  }
  // The auto-check folder, as the verifier names it (the run's folder has
  // no links in it).
  fs::path AutoCheck() { return fs::weakly_canonical(autoCheckDir()); }
  fs::path Checked() { return fs::weakly_canonical(checkedDir()); }
};

std::string Attention(const fs::path& file) { return "File \"" + file.string() + "\"\r\nis signed by a VALID"; }

TEST_F(QlverActions, AFileSavedIntoTheAutoCheckFolderIsCheckedCopiedAndRemoved) {
  const fs::path inputDir = testing::FreshDir("input");
  SetSetting("DefInputDir", inputDir.string() + "/");
  const fs::path record = dir() / "opened.txt";
  RegisterAssociation(".txt", "qlxtest.txtfile", RecordingScript(record) + " \"%1\"");
  const testing::SignedFile file = Signed("page.txt", "A page saved from a browser.\r\n");
  ASSERT_TRUE(RunQlver({}, [&] {
    WaitForKind("Plain", "\r\n\r\n");
    const auto saved = std::chrono::steady_clock::now();
    SaveInto(AutoCheck(), "page.txt", file.bytes);
    const ViewState s = WaitForKind("Attention", Attention(AutoCheck() / "page.txt"), 10s);
    const auto latency =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - saved);
    std::printf("the saved file's report came %lld ms after it was saved\n", static_cast<long long>(latency.count()));
    EXPECT_EQ(s.title, "Quillseal(tm) Verifier 1.2 [" + (AutoCheck() / "page.txt").string() + "]");

    // Copied into the checked folder, then removed from the auto-check folder.
    EXPECT_TRUE(WaitUntil([&] { return !fs::exists(AutoCheck() / "page.txt"); }));
    ASSERT_TRUE(fs::exists(Checked() / "page.txt"));
    EXPECT_EQ(testing::ReadFileBytes(Checked() / "page.txt"), file.bytes);

    // The report's commands now act on the copy: Open or Run opens it.
    Keys({"ctrl+o"});
    EXPECT_EQ(WaitForRecord(record), Checked().string() + "\n" + (Checked() / "page.txt").string() + "\n");
    Keys({"alt+f", "x"});
    EXPECT_TRUE(WaitForEnd());
  }));
  // The Check Signature dialog still opens where it did before.
  EXPECT_EQ(Setting("DefInputDir"), inputDir.string() + "/");
}

TEST_F(QlverActions, TwoFilesAreCheckedOneAfterTheOtherAndEmptyOrHiddenOnesStay) {
  const std::vector<std::string> names{"first.txt", "second.txt"};
  ASSERT_TRUE(RunQlver({}, [&] {
    WaitForKind("Plain", "\r\n\r\n");
    SaveInto(AutoCheck(), "empty.txt", "");
    SaveInto(AutoCheck(), ".hidden.txt", Signed(".hidden.txt", "hidden\r\n").bytes);
    for (const std::string& name : names) SaveInto(AutoCheck(), name, Signed(name, name + "\r\n").bytes);

    ASSERT_TRUE(WaitUntil([&] { return !fs::exists(AutoCheck() / names[0]) && !fs::exists(AutoCheck() / names[1]); }));
    WaitView([&](const ViewState& s) { return s.kind == "Attention" && !s.busy; });
    // Each check ran to its report before the next one began.
    const std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), 5u) << ::testing::PrintToString(log);
    const std::string kChecking = "Plain Checking data integrity for file:";
    EXPECT_EQ(log[1], kChecking);
    EXPECT_EQ(log[3], kChecking);
    const std::string firstShown = log[2], secondShown = log[4];
    const std::string a = "Attention File \"" + (AutoCheck() / names[0]).string() + "\"";
    const std::string b = "Attention File \"" + (AutoCheck() / names[1]).string() + "\"";
    EXPECT_TRUE((firstShown == a && secondShown == b) || (firstShown == b && secondShown == a))
        << ::testing::PrintToString(log);
    // The checked folder keeps the second one only.
    const std::string last = secondShown == a ? names[0] : names[1];
    std::vector<std::string> kept;
    for (const auto& e : fs::directory_iterator(Checked())) kept.push_back(e.path().filename().string());
    EXPECT_EQ(kept, std::vector<std::string>{last});
    // Neither the empty nor the hidden file was taken.
    EXPECT_TRUE(fs::exists(AutoCheck() / "empty.txt"));
    EXPECT_TRUE(fs::exists(AutoCheck() / ".hidden.txt"));
  }));
}

TEST_F(QlverActions, AReadOnlyFileIsCheckedAndThenSwitchesTheFunctionOff) {
  testing::ScriptedMessageBoxes boxes;
  boxes.Expect("Error Deleting Temporary File", MbAnswer::Ok);
  ASSERT_TRUE(RunQlver({}, [&] {
    WaitForKind("Plain", "\r\n\r\n");
    const fs::path staging = testing::FreshDir("ro") / "locked.txt";
    testing::WriteFileBytes(staging, Signed("locked.txt", "locked\r\n").bytes);
    ::chmod(staging.c_str(), 0444);
    fs::create_directories(AutoCheck());
    fs::rename(staging, AutoCheck() / "locked.txt");

    WaitForKind("Attention", Attention(AutoCheck() / "locked.txt"), 10s);
    ASSERT_TRUE(WaitUntil([&] { return boxes.Shown().size() == 1; }));
    const std::string text = Gui([&] { return boxes.Shown()[0].text; });
    EXPECT_EQ(text.rfind("Error Deleting File:\n" + (AutoCheck() / "locked.txt").string() +
                             "\nThe auto-checking function is disabled.",
                         0),
              0u)
        << text;
    EXPECT_TRUE(fs::exists(Checked() / "locked.txt"));
    EXPECT_TRUE(fs::exists(AutoCheck() / "locked.txt"));

    // Switched off for the rest of the run: a later file stays (over four
    // polls of the folder).
    SaveInto(AutoCheck(), "later.txt", Signed("later.txt", "later\r\n").bytes);
    std::this_thread::sleep_for(2s);
    EXPECT_TRUE(fs::exists(AutoCheck() / "later.txt"));
    EXPECT_EQ(Log().back(), "Attention File \"" + (AutoCheck() / "locked.txt").string() + "\"");
  }));
  EXPECT_EQ(boxes.Pending(), 0u);
}

TEST_F(QlverActions, AFileSavedDuringTheUsersOwnCheckWaitsUntilThatCheckHasEnded) {
  // A binary signed file whose check takes a while: zeros (a hole on disk)
  // before a short original.
  const fs::path longFile = fs::weakly_canonical(testing::FreshDir("long")) / "long-check.bin";
  testing::SignedFileParts parts;
  parts.typeLetter = 'A';
  parts.name = "long-check.bin";
  parts.original = "the end of a long file\r\n";
  ASSERT_GT(testing::WriteZeroPrefixedSignedFile(longFile.string(), std::int64_t{1} << 29, parts), 0);
  ASSERT_TRUE(RunQlver({longFile.string()}, [&] {
    WaitView([](const ViewState& s) { return s.flags == "canAbort"; });
    SaveInto(AutoCheck(), "during.txt", Signed("during.txt", "saved meanwhile\r\n").bytes);
    ASSERT_EQ(Log().size(), 2u) << "the long check ended before the file was saved";

    WaitForKind("Attention", Attention(AutoCheck() / "during.txt"), 120s);
    EXPECT_TRUE(WaitUntil([&] { return !fs::exists(AutoCheck() / "during.txt"); }));
    const std::string kChecking = "Plain Checking data integrity for file:";
    const std::vector<std::string> expected{"Plain ", kChecking, "Attention File \"" + longFile.string() + "\"",
                                            kChecking,
                                            "Attention File \"" + (AutoCheck() / "during.txt").string() + "\""};
    EXPECT_EQ(Log(), expected);
  }));
}

TEST_F(QlverActions, RecoverWritesTheOriginalWithItsTimesAndReadOnlyAttributeAndOpensIt) {
  const fs::path checkedFolder = fs::weakly_canonical(testing::FreshDir("signed"));
  testing::SignedFileParts parts;
  parts.name = "letter.txt";
  parts.original = "Dear reader,\r\nthis is the original.\r\n";
  parts.attributes = 0x21;  // read-only, archive
  const fs::path signedFile = checkedFolder / "letter.txt.sig";
  testing::WriteFileBytes(signedFile, testing::MakeSignedFile(parts).bytes);
  const fs::path outDir = fs::weakly_canonical(dir()) / "out";
  fs::create_directories(outDir);
  SetSetting("DefOutputDir", outDir.string() + "/");
  SetSetting("RecoverChkRun", 0);
  const fs::path record = dir() / "opened.txt";
  RegisterAssociation(".txt", "qlxtest.txtfile", RecordingScript(record) + " \"%1\"");
  const fs::path target = outDir / "recovered letter.txt";

  ASSERT_TRUE(RunQlver({signedFile.string()}, [&] {
    WaitForKind("Attention", Attention(signedFile));
    // The chooser proposes the original name in DefOutputDir, its box off;
    // a new name is given and the box ticked.
    AnswerChooser(platform::FileChooserAnswer{target.string(), true});
    Keys({"ctrl+r"});
    // Started at once through the association, in the file's folder.
    EXPECT_EQ(WaitForRecord(record), outDir.string() + "\n" + target.string() + "\n");
    const std::vector<platform::FileChooserRequest> asked = ChoosersAsked();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, platform::ChooserKind::Save);
    EXPECT_EQ(asked[0].title, "Save the Recovered File As...");
    EXPECT_EQ(asked[0].folder, outDir.string() + "/");
    EXPECT_EQ(asked[0].name, "letter.txt");
    EXPECT_EQ(asked[0].wildcard, "(*.txt)|*.txt");
    EXPECT_TRUE(asked[0].overwritePrompt);
    EXPECT_EQ(asked[0].checkBoxText, "Automatically Open or Run the File Recovered");
    EXPECT_FALSE(asked[0].checked);
    EXPECT_TRUE(static_cast<bool>(asked[0].help));
    ASSERT_TRUE(fs::exists(target));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);  // before reading it, which would touch its access time
    EXPECT_EQ(st.st_mtim.tv_sec, platform::FileTimeToUnixSeconds(parts.lastWrite));
    EXPECT_EQ(st.st_atim.tv_sec, platform::FileTimeToUnixSeconds(parts.lastAccess));
    EXPECT_EQ(st.st_mode & 0222, 0u) << "not read-only";
    EXPECT_EQ(testing::ReadFileBytes(target), parts.original);

    // Opened again with the box remembered on; Help on the way opens the
    // page about the dialog; cancelled, the remembered state stays on.
    AnswerChooser(std::nullopt, [](const platform::FileChooserRequest& request) {
      EXPECT_TRUE(request.checked);
      if (request.help) request.help();
    });
    Keys({"ctrl+r"});
    EXPECT_FALSE(x_->WaitForWindow("^Quillseal Verifier Help - Recovering the original file$", 15s).empty());
    EXPECT_TRUE(WaitUntil([&] { return ChoosersAsked().size() == 2; }));
    Keys({"alt+f", "x"});
    EXPECT_TRUE(WaitForEnd());
  }));
  EXPECT_EQ(IntSetting("RecoverChkRun"), 1);
  EXPECT_EQ(Setting("DefOutputDir"), outDir.string() + "/");
}

TEST_F(QlverActions, OpenOrRunStartsTheAssociatedCommandInTheFilesFolder) {
  const fs::path folder = fs::weakly_canonical(testing::FreshDir("open files")) / "a folder";
  const fs::path file = folder / "notes.txt";
  testing::WriteFileBytes(file, Signed("notes.txt", "Some notes.\r\n").bytes);
  const fs::path record = dir() / "opened.txt";
  RegisterAssociation(".txt", "qlxtest.txtfile", RecordingScript(record) + " --view \"%1\"");
  ASSERT_TRUE(RunQlver({file.string()}, [&] {
    WaitForKind("Attention", Attention(file));
    Keys({"ctrl+o"});
    EXPECT_EQ(WaitForRecord(record), folder.string() + "\n--view\n" + file.string() + "\n");
  }));
}

TEST_F(QlverActions, LookUpStartsTheBrowserWithTheQueryOfTheSignature) {
  const fs::path file = fs::weakly_canonical(testing::FreshDir("lookup files")) / "notes.txt";
  testing::WriteFileBytes(file, Signed("notes.txt", "Some notes.\r\n").bytes);  // serial number 1001
  const fs::path record = dir() / "browsed.txt";
  RegisterAssociation(".html", "qlxtest.htmlfile", RecordingScript(record) + " \"%1\"");
  SetSetting("IDServerURL", "http://ids.example.test");
  ASSERT_TRUE(RunQlver({file.string()}, [&] {
    const ViewState s = WaitForKind("Attention", Attention(file));
    const std::size_t at = s.body.find("Signature ID:\t");
    ASSERT_NE(at, std::string::npos) << s.body;
    const std::string id = s.body.substr(at + 14, s.body.find("\r\n", at) - at - 14);
    Keys({"ctrl+i"});
    const std::string got = WaitForRecord(record);
    EXPECT_EQ(got.substr(got.find('\n') + 1), "http://ids.example.test/cgi-bin/idsearch.cgi?ID=" + id + "&S=3E9\n");
  }));
}

TEST_F(QlverActions, VerifierShortcutSwitchesTheVerbAndTheDesktopEntry) {
  const fs::path entry = VerifyDesktopEntryPath();
  ASSERT_FALSE(VerifierShortcutOn());
  ASSERT_TRUE(RunQlver({}, [&] {
    WaitForKind("Plain", "\r\n\r\n");
    // View menu, its last item.
    Keys({"alt+v", "Up", "Return"});
    ASSERT_TRUE(WaitUntil([] { return VerifierShortcutOn(); }));
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(entry); }));
    EXPECT_EQ(Registry::GetString(RootKey::HKCR, kShellVerbKey, ""), "&Verify Signature");
    EXPECT_EQ(Registry::GetString(RootKey::HKCR, kShellVerbCommandKey, ""),
              testing::BuiltProgram("qlver") + " \"%1\"");
    EXPECT_NE(testing::ReadFileBytes(entry).find("\nName=Verify Signature\n"), std::string::npos);
    // The menu with its check mark.
    const int menus = MenusOpened();
    Keys({"alt+v", "Up"});
    EXPECT_TRUE(WaitUntil([&] { return MenusOpened() > menus; }));
    EXPECT_TRUE(x_->Screenshot("root", testing::ScreenshotDir() / "verifier-shortcut-menu.png"));
    Keys({"Escape", "Escape"});

    Keys({"alt+v", "Up", "Return"});
    EXPECT_TRUE(WaitUntil([] { return !VerifierShortcutOn(); }));
    EXPECT_TRUE(WaitUntil([&] { return !fs::exists(entry); }));
    EXPECT_FALSE(Registry::KeyExists(RootKey::HKCR, kShellVerbCommandKey));
  }));
}

}  // namespace
}  // namespace qlx
