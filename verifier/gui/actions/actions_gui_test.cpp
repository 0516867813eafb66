// The follow-up commands in the real qlver under Xvfb, driven with real input
// (xdotool): the auto-check folder, Recover through the GTK save dialog with
// its check box, Open or Run and the ID-server lookup through associations
// that a test registers, and the Verifier Shortcut menu. Pictures of the save
// dialog and the menu go to <build>/screenshots/.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <thread>

#include "platform/files.h"
#include "platform/registry.h"
#include "testing/qlver_driver.h"
#include "testing/run_program.h"
#include "testing/signedfile/signed_file_writer.h"
#include "testing/test_world.h"
#include "verifier/actions/shell_verb.h"
#include "verifier/app_folders.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::Registry;
using platform::RootKey;
using testing::XSession;

using testing::Eventually;
using testing::Qlver;
using State = testing::QlverState;

class QlverActions : public testing::WindowTest {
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
  static std::string WaitForRecord(const fs::path& record) {
    return Eventually([&] { return fs::exists(record); }) ? testing::ReadFileBytes(record) : "<nothing started>";
  }
  void Screenshot(const std::string& window, const std::string& name) { testing::SaveScreenshot(*x_, window, name); }
};

std::string Attention(const fs::path& file) { return "File \"" + file.string() + "\"\r\nis signed by a VALID"; }

TEST_F(QlverActions, AFileSavedIntoTheAutoCheckFolderIsCheckedCopiedAndRemoved) {
  Qlver q(*x_, testing::FreshDir("autocheck"));
  const fs::path inputDir = testing::FreshDir("input");
  q.SetSetting("DefInputDir", inputDir.string() + "/");
  const fs::path record = q.dir() / "opened.txt";
  q.RegisterAssociation(".txt", "qlxtest.txtfile", RecordingScript(record) + " \"%1\"");
  q.Start({});
  q.WaitForKind("Plain", "\r\n\r\n");

  const testing::SignedFile file = Signed("page.txt", "A page saved from a browser.\r\n");
  const auto saved = std::chrono::steady_clock::now();
  SaveInto(q.autoCheckDir(), "page.txt", file.bytes);
  const State s = q.WaitForKind("Attention", Attention(q.autoCheckDir() / "page.txt"), 10s);
  const auto latency = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - saved);
  std::printf("the saved file's report came %lld ms after it was saved\n", static_cast<long long>(latency.count()));
  EXPECT_EQ(s.Get("title"), "Quillseal(tm) Verifier 1.2 [" + (q.autoCheckDir() / "page.txt").string() + "]");

  // Copied into the checked folder, then removed from the auto-check folder.
  EXPECT_TRUE(Eventually([&] { return !fs::exists(q.autoCheckDir() / "page.txt"); })) << q.Stderr();
  ASSERT_TRUE(fs::exists(q.checkedDir() / "page.txt"));
  EXPECT_EQ(testing::ReadFileBytes(q.checkedDir() / "page.txt"), file.bytes);

  // The report's commands now act on the copy: Open or Run opens it.
  q.Keys({"ctrl+o"});
  EXPECT_EQ(WaitForRecord(record), q.checkedDir().string() + "\n" + (q.checkedDir() / "page.txt").string() + "\n");

  // The Check Signature dialog still opens where it did before.
  q.ExitFromMenu();
  EXPECT_EQ(q.WaitExit(), 0) << q.Stderr();
  EXPECT_EQ(q.Setting("DefInputDir"), inputDir.string() + "/");
}

TEST_F(QlverActions, TwoFilesAreCheckedOneAfterTheOtherAndEmptyOrHiddenOnesStay) {
  Qlver q(*x_, testing::FreshDir("autocheck2"));
  q.Start({});
  q.WaitForKind("Plain", "\r\n\r\n");
  const std::vector<std::string> names{"first.txt", "second.txt"};
  SaveInto(q.autoCheckDir(), "empty.txt", "");
  SaveInto(q.autoCheckDir(), ".hidden.txt", Signed(".hidden.txt", "hidden\r\n").bytes);
  for (const std::string& name : names) SaveInto(q.autoCheckDir(), name, Signed(name, name + "\r\n").bytes);

  ASSERT_TRUE(Eventually(
      [&] { return !fs::exists(q.autoCheckDir() / names[0]) && !fs::exists(q.autoCheckDir() / names[1]); }, 30s))
      << q.Stderr();
  // Each check ran to its report before the next one began.
  std::vector<std::string> log = q.Log();
  ASSERT_EQ(log.size(), 5u) << ::testing::PrintToString(log);
  const std::string kChecking = "Plain Checking data integrity for file:";
  EXPECT_EQ(log[1], kChecking);
  EXPECT_EQ(log[3], kChecking);
  const std::string firstShown = log[2], secondShown = log[4];
  const std::string a = "Attention File \"" + (q.autoCheckDir() / names[0]).string() + "\"";
  const std::string b = "Attention File \"" + (q.autoCheckDir() / names[1]).string() + "\"";
  EXPECT_TRUE((firstShown == a && secondShown == b) || (firstShown == b && secondShown == a))
      << ::testing::PrintToString(log);
  // The checked folder keeps the second one only.
  const std::string last = secondShown == a ? names[0] : names[1];
  std::vector<std::string> kept;
  for (const auto& e : fs::directory_iterator(q.checkedDir())) kept.push_back(e.path().filename().string());
  EXPECT_EQ(kept, std::vector<std::string>{last});
  // Neither the empty nor the hidden file was taken.
  EXPECT_TRUE(fs::exists(q.autoCheckDir() / "empty.txt"));
  EXPECT_TRUE(fs::exists(q.autoCheckDir() / ".hidden.txt"));
  q.ExitFromMenu();
  EXPECT_EQ(q.WaitExit(), 0) << q.Stderr();
}

TEST_F(QlverActions, AReadOnlyFileIsCheckedAndThenSwitchesTheFunctionOff) {
  Qlver q(*x_, testing::FreshDir("autocheck-ro"));
  q.Start({}, {{"QLX_MESSAGEBOX_ANSWERS", "OK"}});
  q.WaitForKind("Plain", "\r\n\r\n");
  const fs::path staging = testing::FreshDir("ro") / "locked.txt";
  testing::WriteFileBytes(staging, Signed("locked.txt", "locked\r\n").bytes);
  ::chmod(staging.c_str(), 0444);
  fs::create_directories(q.autoCheckDir());
  fs::rename(staging, q.autoCheckDir() / "locked.txt");

  q.WaitForKind("Attention", Attention(q.autoCheckDir() / "locked.txt"), 10s);
  ASSERT_TRUE(Eventually([&] { return q.Stderr().find("\"Error Deleting Temporary File\"") != std::string::npos; }))
      << q.Stderr();
  EXPECT_NE(q.Stderr().find("Error Deleting File:\n" + (q.autoCheckDir() / "locked.txt").string() +
                            "\nThe auto-checking function is disabled."),
            std::string::npos)
      << q.Stderr();
  EXPECT_TRUE(fs::exists(q.checkedDir() / "locked.txt"));
  EXPECT_TRUE(fs::exists(q.autoCheckDir() / "locked.txt"));

  // Switched off for the rest of the run: a later file stays (four polls).
  SaveInto(q.autoCheckDir(), "later.txt", Signed("later.txt", "later\r\n").bytes);
  std::this_thread::sleep_for(2s);
  EXPECT_TRUE(fs::exists(q.autoCheckDir() / "later.txt"));
  EXPECT_EQ(q.Log().back(), "Attention File \"" + (q.autoCheckDir() / "locked.txt").string() + "\"");
  q.ExitFromMenu();
  EXPECT_EQ(q.WaitExit(), 0) << q.Stderr();
}

TEST_F(QlverActions, AFileSavedDuringTheUsersOwnCheckWaitsUntilThatCheckHasEnded) {
  Qlver q(*x_, testing::FreshDir("autocheck-busy"));
  // A binary signed file whose check takes a while: zeros (a hole on disk)
  // before a short original.
  const fs::path longFile = testing::FreshDir("long") / "long-check.bin";
  testing::SignedFileParts parts;
  parts.typeLetter = 'A';
  parts.name = "long-check.bin";
  parts.original = "the end of a long file\r\n";
  ASSERT_GT(testing::WriteZeroPrefixedSignedFile(longFile.string(), std::int64_t{1} << 29, parts), 0);
  q.Start({longFile.string()});
  State s;
  ASSERT_TRUE(Eventually([&] {
    s = testing::ReadQlverState(q.state());
    return s.Painted() && s.Get("flags") == "canAbort";
  })) << q.Stderr();
  SaveInto(q.autoCheckDir(), "during.txt", Signed("during.txt", "saved meanwhile\r\n").bytes);
  ASSERT_EQ(q.Log().size(), 2u) << "the long check ended before the file was saved";

  q.WaitForKind("Attention", Attention(q.autoCheckDir() / "during.txt"), 120s);
  EXPECT_TRUE(Eventually([&] { return !fs::exists(q.autoCheckDir() / "during.txt"); })) << q.Stderr();
  const std::string kChecking = "Plain Checking data integrity for file:";
  const std::vector<std::string> expected{"Plain ", kChecking, "Attention File \"" + longFile.string() + "\"",
                                          kChecking,
                                          "Attention File \"" + (q.autoCheckDir() / "during.txt").string() + "\""};
  EXPECT_EQ(q.Log(), expected);
  q.ExitFromMenu();
  EXPECT_EQ(q.WaitExit(), 0) << q.Stderr();
}

// Recover through the GTK save dialog: its name typed, the check box ticked
// with the mouse, Save pressed. The dialog is put at the screen's top left
// in a fixed size first (there is no window manager to place it), so the
// check box and the Help button are at known places in it.
constexpr int kDialogWidth = 900, kDialogHeight = 650;
constexpr int kCheckBoxX = 24, kHelpButtonX = 388, kCheckBoxFromBottom = 70;  // the Help button is beside the box

std::string OpenSaveDialog(XSession& x, Qlver& q) {
  q.Keys({"ctrl+r"});
  const std::string dialog = x.WaitForWindow("^Save the Recovered File As[.][.][.]$", 20s);
  if (dialog.empty()) return dialog;
  // Without --sync: a dialog that opens again where it was left never
  // reports a change.
  x.Xdotool({"windowmove", dialog, "0", "0"});
  x.Xdotool({"windowsize", dialog, std::to_string(kDialogWidth), std::to_string(kDialogHeight)});
  std::this_thread::sleep_for(700ms);
  return dialog;
}

// A click, then the pointer moved off again: XSession::Click waits for the
// pointer to move, which it never does when it is already there.
void ClickAt(XSession& x, int px, int py) {
  x.Click(px, py);
  x.Xdotool({"mousemove", std::to_string(kDialogWidth / 2), "300"});
  std::this_thread::sleep_for(300ms);
}

void ClickCheckBox(XSession& x) { ClickAt(x, kCheckBoxX, kDialogHeight - kCheckBoxFromBottom); }

TEST_F(QlverActions, RecoverWritesTheOriginalWithItsTimesAndReadOnlyAttributeAndOpensIt) {
  Qlver q(*x_, testing::FreshDir("recover"));
  const fs::path checkedDir = testing::FreshDir("signed");
  testing::SignedFileParts parts;
  parts.name = "letter.txt";
  parts.original = "Dear reader,\r\nthis is the original.\r\n";
  parts.attributes = 0x21;  // read-only, archive
  const fs::path signedFile = checkedDir / "letter.txt.sig";
  testing::WriteFileBytes(signedFile, testing::MakeSignedFile(parts).bytes);
  const fs::path outDir = q.dir() / "out";
  fs::create_directories(outDir);
  q.SetSetting("DefOutputDir", outDir.string() + "/");
  q.SetSetting("RecoverChkRun", 0);
  const fs::path record = q.dir() / "opened.txt";
  q.RegisterAssociation(".txt", "qlxtest.txtfile", RecordingScript(record) + " \"%1\"");

  q.Start({signedFile.string()});
  q.WaitForKind("Attention", Attention(signedFile));
  std::string dialog = OpenSaveDialog(*x_, q);
  ASSERT_FALSE(dialog.empty()) << q.Stderr();
  Screenshot(dialog, "recover-dialog");
  // The name field holds the original name; a new one is typed over it.
  x_->Keys(dialog, {"ctrl+a"});
  x_->Xdotool({"type", "--delay", "20", "recovered letter.txt"});
  ClickCheckBox(*x_);
  Screenshot(dialog, "recover-dialog-ticked");
  x_->Keys(dialog, {"Return"});

  const fs::path target = outDir / "recovered letter.txt";
  // Started at once through the association, in the file's folder.
  EXPECT_EQ(WaitForRecord(record), outDir.string() + "\n" + target.string() + "\n") << q.Stderr();
  ASSERT_TRUE(fs::exists(target)) << q.Stderr();
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);  // before reading it, which would touch its access time
  EXPECT_EQ(st.st_mtim.tv_sec, platform::FileTimeToUnixSeconds(parts.lastWrite));
  EXPECT_EQ(st.st_atim.tv_sec, platform::FileTimeToUnixSeconds(parts.lastAccess));
  EXPECT_EQ(st.st_mode & 0222, 0u) << "not read-only";
  EXPECT_EQ(testing::ReadFileBytes(target), parts.original);

  // Cancelled with the box switched back off: the remembered state stays
  // on. Help on the way opens the page about the dialog.
  dialog = OpenSaveDialog(*x_, q);
  ASSERT_FALSE(dialog.empty()) << q.Stderr();
  ClickCheckBox(*x_);
  ClickAt(*x_, kHelpButtonX, kDialogHeight - kCheckBoxFromBottom);
  EXPECT_FALSE(x_->WaitForWindow("^Quillseal Verifier Help - Recovering the original file$", 15s).empty())
      << q.Stderr();
  x_->Keys(dialog, {"Escape"});
  EXPECT_TRUE(Eventually([&] { return x_->Xdotool({"search", "--onlyvisible", "--name", "^Save the Recovered"}).empty(); }));

  q.ExitFromMenu();
  EXPECT_EQ(q.WaitExit(), 0) << q.Stderr();
  EXPECT_EQ(q.IntSetting("RecoverChkRun"), 1);
  EXPECT_EQ(q.Setting("DefOutputDir"), outDir.string() + "/");
}

TEST_F(QlverActions, OpenOrRunStartsTheAssociatedCommandInTheFilesFolder) {
  Qlver q(*x_, testing::FreshDir("open"));
  const fs::path folder = testing::FreshDir("open files") / "a folder";
  const fs::path file = folder / "notes.txt";
  testing::WriteFileBytes(file, Signed("notes.txt", "Some notes.\r\n").bytes);
  const fs::path record = q.dir() / "opened.txt";
  q.RegisterAssociation(".txt", "qlxtest.txtfile", RecordingScript(record) + " --view \"%1\"");
  q.Start({file.string()});
  q.WaitForKind("Attention", Attention(file));
  q.Keys({"ctrl+o"});
  EXPECT_EQ(WaitForRecord(record), folder.string() + "\n--view\n" + file.string() + "\n") << q.Stderr();
  q.ExitFromMenu();
  EXPECT_EQ(q.WaitExit(), 0) << q.Stderr();
}

TEST_F(QlverActions, LookUpStartsTheBrowserWithTheQueryOfTheSignature) {
  Qlver q(*x_, testing::FreshDir("lookup"));
  const fs::path file = testing::FreshDir("lookup files") / "notes.txt";
  testing::WriteFileBytes(file, Signed("notes.txt", "Some notes.\r\n").bytes);  // serial number 1001
  const fs::path record = q.dir() / "browsed.txt";
  q.RegisterAssociation(".html", "qlxtest.htmlfile", RecordingScript(record) + " \"%1\"");
  q.SetSetting("IDServerURL", "http://ids.example.test");
  q.Start({file.string()});
  const State s = q.WaitForKind("Attention", Attention(file));
  const std::string body = s.Get("body");
  const std::size_t at = body.find("Signature ID:\t");
  ASSERT_NE(at, std::string::npos) << body;
  const std::string id = body.substr(at + 14, body.find("\r\n", at) - at - 14);
  q.Keys({"ctrl+i"});
  const std::string got = WaitForRecord(record);
  EXPECT_EQ(got.substr(got.find('\n') + 1), "http://ids.example.test/cgi-bin/idsearch.cgi?ID=" + id + "&S=3E9\n")
      << q.Stderr();
  q.ExitFromMenu();
  EXPECT_EQ(q.WaitExit(), 0) << q.Stderr();
}

TEST_F(QlverActions, VerifierShortcutSwitchesTheVerbAndTheDesktopEntry) {
  Qlver q(*x_, testing::FreshDir("shortcut"));
  const fs::path entry = VerifyDesktopEntryPath();
  auto verbOn = [&] {
    bool on = false;
    q.WithRegistry([&] { on = VerifierShortcutOn(); });
    return on;
  };
  ASSERT_FALSE(verbOn());
  q.Start({});
  q.WaitForKind("Plain", "\r\n\r\n");

  // View menu, its last item.
  q.Keys({"alt+v", "Up", "Return"});
  ASSERT_TRUE(Eventually(verbOn)) << q.Stderr();
  ASSERT_TRUE(Eventually([&] { return fs::exists(entry); }));
  q.WithRegistry([&] {
    EXPECT_EQ(Registry::GetString(RootKey::HKCR, kShellVerbKey, ""), "&Verify Signature");
    EXPECT_EQ(Registry::GetString(RootKey::HKCR, kShellVerbCommandKey, ""),
              testing::BuiltProgram("qlver") + " \"%1\"");
  });
  EXPECT_NE(testing::ReadFileBytes(entry).find("\nName=Verify Signature\n"), std::string::npos);
  // The menu with its check mark.
  q.Keys({"alt+v", "Up"});
  Screenshot("root", "verifier-shortcut-menu");
  q.Keys({"Escape", "Escape"});

  q.Keys({"alt+v", "Up", "Return"});
  EXPECT_TRUE(Eventually([&] { return !verbOn(); })) << q.Stderr();
  EXPECT_TRUE(Eventually([&] { return !fs::exists(entry); }));
  q.WithRegistry([&] { EXPECT_FALSE(Registry::KeyExists(RootKey::HKCR, kShellVerbCommandKey)); });
  q.ExitFromMenu();
  EXPECT_EQ(q.WaitExit(), 0) << q.Stderr();
}

}  // namespace
}  // namespace qlx
