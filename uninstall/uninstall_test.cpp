// The uninstaller: its boxes in-process, and the real program run as a
// process with scripted answers on an installation made in the test's world.
#include "platform/key_paths.h"
#include "uninstall/uninstall.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "installlog/install_log.h"
#include "platform/registry.h"
#include "platform/testing/scripted_messagebox.h"
#include "platform/verb_entries.h"
#include "testing/test_world.h"

// POSIX leaves it to the program to declare this variable; RunProgram copies its entries to build
// the child's environment.
extern char** environ;

namespace qlx {
namespace {

namespace fs = std::filesystem;
using platform::MbAnswer;
using platform::MbButtons;
using platform::MbIcon;
using platform::Registry;
using platform::RootKey;

// Used for the key itself, for its line in the log and for the checks afterwards, so the three
// cannot drift apart.
const std::string kUninstallKey = "Software\\microsoft\\windows\\CurrentVersion\\Uninstall\\QLX Verifier";
// Child keys come before their parents, and Make writes them to the log in this order. The first
// one also holds the HomeDir value. The tests write the number of keys out as 3, so a change to
// this list must be carried over there.
const std::vector<std::string> kUserKeys = {
    "Software\\Corvanta\\QLX Verifier\\QLVER\\QLX Verifier",
    "Software\\Corvanta\\QLX Verifier\\QLVER",
    "Software\\Corvanta\\QLX Verifier",
};

// The uninstaller's function of this name is local to uninstall.cpp, so this is a second copy of
// the wording: a change to the question has to be made in both places or the box tests fail.
std::string FirstQuestion(const std::string& name) {
  return "This uninstallation program will remove the program:\n\"" + name +
         "\"\nAfter removing this program, you will not be able to use it any more.\n\n"
         "ARE YOU SURE YOU WANT TO REMOVE THIS PROGRAM?\n";
}

// Spells out what RunUninstaller joins from its message, the path and kCannotRemoveTail. The
// in-process test compares it whole, so every line break counts.
std::string CannotOpenText(const std::string& path) {
  return "Cannot open Uninstallation Script File:\n" + path +
         "\nThe program cannot be removed by this uninstallation\nprogram. You should remove the "
         "program manually.";
}

// Compared character by character with the text in RunUninstaller; the box's title is a separate
// string, which the tests give on their own.
std::string ErrorReadingText(const std::string& path) {
  return "Error readingg Uninstallation Script File:\n" + path +
         "\nThe program cannot be removed by this uninstallation\nprogram. You should remove the "
         "program manually.";
}

// An installation as the setup program leaves it, with its log.
struct Installation {
  fs::path folder;   // with blanks in its name
  fs::path log;
  fs::path menu;     // the Programs submenu folder
  // Order matters: the first four lie in `folder`, the rest in `menu`. Make relies on that split
  // at index 4 when it writes the log.
  std::vector<fs::path> files;
  fs::path userFile;  // made by the user, not listed

  // Writes the files, the registry keys and the log that lists them, so a test can run the
  // uninstaller on the result at once. It returns a value, which rules out ASSERT macros here: a
  // failed step is reported, but the test goes on. An empty `displayName` gives a first line of
  // just "Name:".
  static Installation Make(const std::string& logName = InstallLog::kFileName,
                           const std::string& displayName = "Quillseal Verifier") {
    Installation in;
    in.folder = testing::FreshDir("install") / "Program Files" / "Corvanta" / "QLX Verifier";
    in.menu = testing::FreshDir("menu") / "QLX Verifier";
    fs::create_directories(in.folder);
    fs::create_directories(in.menu);
    in.log = in.folder / logName;
    for (const char* n : {"qlver", "qlver.hlp", "ReadMe.txt", "Trust.db"}) in.files.push_back(in.folder / n);
    for (const char* n : {"Quillseal Verifier.desktop", "Uninstall Quillseal Verifier.desktop"}) in.files.push_back(in.menu / n);
    for (const auto& f : in.files) testing::WriteFileBytes(f, "x");
    in.userFile = in.folder / "signed by me.txt";
    testing::WriteFileBytes(in.userFile, "mine");

    EXPECT_TRUE(Registry::CreateKey(RootKey::HKLM, kUninstallKey));
    EXPECT_TRUE(Registry::SetString(RootKey::HKLM, kUninstallKey, "DisplayName", displayName));
    EXPECT_EQ(platform::RegisterShellVerb("checksig", "&Verify Signature",
                                          (in.folder / "qlver").string() + " \"%1\""), 0);
    for (const auto& k : kUserKeys) EXPECT_TRUE(Registry::CreateKey(RootKey::HKCU, k));
    // Gives the user keys a value too, so that a test can see the settings' content stay or go and
    // not just the keys.
    EXPECT_TRUE(Registry::SetString(RootKey::HKCU, kUserKeys[0], "HomeDir", in.folder.string() + "/"));

    // The name has to be the first line: RunUninstaller rejects a log that begins with anything
    // else before it asks a question.
    std::string text = "Name:" + displayName + "\r\n";
    for (std::size_t i = 0; i < 4; ++i) text += "File:" + in.files[i].string() + "\r\n";
    text += "HKLM:" + kUninstallKey + "\r\n";
    text += "HKCR:*\\shell\\checksig\\command\r\nHKCR:*\\shell\\checksig\r\n";
    // The folder's line stands before the lines of the two files in it, yet GeneralGone expects
    // the folder to be gone, so the removal has to cope with a folder listed ahead of its
    // contents.
    text += "Dire:" + in.menu.string() + "/\r\n";
    for (std::size_t i = 4; i < in.files.size(); ++i) text += "File:" + in.files[i].string() + "\r\n";
    // These lines name keys under HKCU but carry a tag of their own, UKCU, which puts them in the
    // group that is removed only after a Yes to the second question.
    for (const auto& k : kUserKeys) text += "UKCU:" + k + "\r\n";
    testing::WriteFileBytes(in.log, text);
    return in;
  }

  // Not the opposite of GeneralGone: with one of the six files deleted, both return false, so a
  // half-done removal fails whichever of them a test expects. Neither looks at the user keys or
  // the log.
  bool GeneralPresent() const {
    for (const auto& f : files) if (!fs::exists(f)) return false;
    return fs::exists(menu) && Registry::KeyExists(RootKey::HKLM, kUninstallKey) &&
           Registry::KeyExists(RootKey::HKCR, "*\\shell\\checksig\\command");
  }
  bool GeneralGone() const {
    for (const auto& f : files) if (fs::exists(f)) return false;
    // The verb is checked here by its upper key, while GeneralPresent asks for the "command" key
    // below it: the deepest key proves that all is there, the upper one that nothing is left.
    return !fs::exists(menu) && !Registry::KeyExists(RootKey::HKLM, kUninstallKey) &&
           !Registry::KeyExists(RootKey::HKCR, "*\\shell\\checksig");
  }
  // Static because the keys are in the registry and belong to no one Installation. A count tells a
  // partial removal (1 or 2) from all kept (3) and all removed (0).
  static int UserKeysPresent() {
    int n = 0;
    for (const auto& k : kUserKeys) n += Registry::KeyExists(RootKey::HKCU, k) ? 1 : 0;
    return n;
  }
};

struct ProcessResult {
  // Stays -1 when the program could not be started, a value no finished process gives.
  int exitCode = -1;
  std::string err;  // what the program printed on standard error
  std::string out;  // and on standard output
  // Counts the heading that UnattendedAnswers prints once per box. The search goes on one
  // character after each hit, so it ends at the last one.
  int Boxes() const {
    int n = 0;
    for (auto p = err.find("--- message box "); p != std::string::npos;
         p = err.find("--- message box ", p + 1))
      ++n;
    return n;
  }
  // The title is matched up to its closing quote, so "Uninstalling " does not match a box that has
  // a name after it. Title and text are searched separately and need not come from the same box;
  // callers that care also check Boxes().
  bool ShowedBox(const std::string& title, const std::string& text) const {
    return err.find("--- message box \"" + title + "\"") != std::string::npos &&
           err.find(text) != std::string::npos;
  }
};

// Runs the real uninstaller with these arguments in `folder`, without any
// display.
ProcessResult RunProgram(const std::vector<std::string>& args, const fs::path& folder) {
  // Output goes to files and not to pipes: the parent reads nothing until the child has ended, and
  // a full pipe would block the child for good.
  const fs::path errFile = testing::FreshDir("stderr") / "err.txt";
  const fs::path outFile = testing::FreshDir("stdout") / "out.txt";
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) {
    const std::string s = *e;
    // rfind with position 0 is a test for a prefix. The "=" belongs to it, so a variable whose
    // name merely starts with DISPLAY is kept.
    if (s.rfind("DISPLAY=", 0) == 0 || s.rfind("WAYLAND_DISPLAY=", 0) == 0) continue;
    envStrings.push_back(s);
  }
  // Holds pointers into envStrings, which must not grow or go away before the spawn; that is why
  // the strings are all collected first. The null pointer marks the end of the array. argv below
  // is built the same way.
  std::vector<char*> envp;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::vector<std::string> argStrings = {QLX_UNINSTALLER_PATH};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : argStrings) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // File actions run in the order they were added, and before the program is loaded. After this
  // step a relative path, for an output file or for the program itself, would be looked up in
  // `folder`, so those paths have to be absolute.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // A read from standard input gets the end of file at once, so the program cannot sit waiting at
  // the terminal of whoever runs the tests.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  ProcessResult r;
  // posix_spawn returns the error number itself and does not report it through errno, hence
  // strerror(rc) below.
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(rc, 0) << std::strerror(rc);
  // Without a child there is nothing to wait for, and pid was never set.
  if (rc != 0) return r;
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  // A death by signal is reported the way shells do it: signal 11 gives 139, signal 6 gives 134. A
  // crash therefore never looks like the expected exit code 0.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.err = testing::ReadFileBytes(errFile);
  r.out = testing::ReadFileBytes(outFile);
  return r;
}

// In-process: the four boxes with their exact texts, titles, buttons, icons
// and default buttons.
TEST(RunUninstaller, BoxesHaveTheirTextsIconsAndDefaults) {
  const Installation in = Installation::Make();
  {
    testing::ScriptedMessageBoxes boxes;
    boxes.Expect("Uninstalling Quillseal Verifier", MbAnswer::Yes);
    boxes.Expect("Removing User Preference Settings?", MbAnswer::Yes);
    // A pause of zero replaces the default half second before the log is deleted, which would only
    // slow the test down.
    EXPECT_EQ(RunUninstaller(in.log.string(), std::chrono::milliseconds(0)), 0);
    // ASSERT and not EXPECT, since the next lines index into the list.
    ASSERT_EQ(boxes.Shown().size(), 2u);
    const auto& q1 = boxes.Shown()[0];
    EXPECT_EQ(q1.text, FirstQuestion("Quillseal Verifier"));
    EXPECT_EQ(q1.buttons, MbButtons::YesNo);
    EXPECT_EQ(q1.icon, MbIcon::Error);
    // Buttons count from 1, so 2 in a Yes/No box is No: pressing Return by mistake removes
    // nothing.
    EXPECT_EQ(q1.defaultButton, 2);
    const auto& q2 = boxes.Shown()[1];
    EXPECT_EQ(q2.text,
              "The uninstallation program has removed the program files and general registry "
              "entries of the application program:\n\"Quillseal Verifier\"\nHowever, the user "
              "preference settings are not removed yet.\n\nDo you want to remove the user preference "
              "settings?\n\nNote: If you answer \"Yes\" here, all your preference settings for this "
              "program will be removed. If you answer \"No\", these settings will be retained and "
              "they will become the default settings when you later re-install this program or "
              "install an updated version.\n\nIn any case, the files created by the user after the "
              "installation, such as signature files, notary certificates and the Trusted List, "
              "will not be removed. In addition, the main program directory and some "
              "subdirectories that may contain user files are not removed either. You may manually "
              "remove these files and directories if you are sure you will not need them later.");
    EXPECT_EQ(q2.buttons, MbButtons::YesNo);
    EXPECT_EQ(q2.icon, MbIcon::Question);
    EXPECT_EQ(q2.defaultButton, 2);
  }
  // The log goes last, after the second question and whatever its answer, because both removals
  // read from it.
  EXPECT_FALSE(fs::exists(in.log));

  struct ErrorCase {
    std::string logPath;
    std::string title, text;
  };
  const fs::path dir = testing::FreshDir("errors");
  // Its first line is no "Name:" line but lists a file that exists, so a run that went on in spite
  // of the error would show by deleting userFile.
  testing::WriteFileBytes(dir / "noname.lst", "File:" + in.userFile.string() + "\r\n");
  // The folder is reported like the missing file because OpenLog refuses both; noname.lst opens,
  // but fails the check of its first line.
  const ErrorCase cases[] = {
      {(dir / "missing.lst").string(), "Cannot Open Uninstallation Script File",
       CannotOpenText((dir / "missing.lst").string())},
      {dir.string(), "Cannot Open Uninstallation Script File", CannotOpenText(dir.string())},
      {(dir / "noname.lst").string(), "Error reading Uninstallation Script File",
       ErrorReadingText((dir / "noname.lst").string())},
  };
  for (const auto& c : cases) {
    testing::ScriptedMessageBoxes boxes;
    boxes.Expect(c.title, MbAnswer::Ok);
    EXPECT_EQ(RunUninstaller(c.logPath, std::chrono::milliseconds(0)), 0);
    ASSERT_EQ(boxes.Shown().size(), 1u) << c.logPath;
    EXPECT_EQ(boxes.Shown()[0].text, c.text);
    EXPECT_EQ(boxes.Shown()[0].buttons, MbButtons::Ok);
    EXPECT_EQ(boxes.Shown()[0].icon, MbIcon::Error);
  }
  EXPECT_TRUE(fs::exists(in.userFile));
  EXPECT_TRUE(fs::exists(dir / "noname.lst"));
}

// The verifier's switch made the file managers' entries after the
// installation, so the log does not list them: they go with the verb's keys.
TEST(RunUninstaller, RemovesTheVerbsDesktopEntriesWithItsKeys) {
  // With the verb in the log, its key is gone after the first removal and RunUninstaller calls
  // RemoveVerbEntries. Without it the key stays registered, and so must the entries.
  for (const bool logListsVerb : {true, false}) {
    SCOPED_TRACE(logListsVerb);
    Installation in = Installation::Make();
    if (!logListsVerb) {
      std::string text = testing::ReadFileBytes(in.log);
      const std::string keys = "HKCR:*\\shell\\checksig\\command\r\nHKCR:*\\shell\\checksig\r\n";
      // If Make's wording changed, find would return npos and the erase below would throw; this
      // stops with a clear failure instead.
      ASSERT_NE(text.find(keys), std::string::npos);
      text.erase(text.find(keys), keys.size());
      testing::WriteFileBytes(in.log, text);
    }
    // Makes sure the entries exist beforehand; otherwise the check that they are gone would pass
    // without proving anything.
    ASSERT_EQ(platform::WriteVerbEntries((in.folder / "qlver").string()).size(), 4u);
    testing::ScriptedMessageBoxes boxes;
    boxes.Expect("Uninstalling Quillseal Verifier", MbAnswer::Yes);
    boxes.Expect("Removing User Preference Settings?", MbAnswer::No);
    EXPECT_EQ(RunUninstaller(in.log.string(), std::chrono::milliseconds(0)), 0);
    // A verb this installation did not register stays visible.
    for (const std::string& p : platform::VerbEntryPaths()) EXPECT_EQ(fs::exists(p), !logListsVerb) << p;
    // The round without the verb in its log leaves entries and keys behind on purpose, so they are
    // cleared here for the tests that follow. In the other round they are already gone, which is
    // why the results of DeleteKey are ignored. The child key goes before its parent.
    platform::RemoveVerbEntries();
    for (const char* k : {"*\\shell\\checksig\\command", "*\\shell\\checksig"}) Registry::DeleteKey(RootKey::HKCR, k);
  }
}

TEST(RunUninstaller, NoAtTheFirstQuestionLeavesEverything) {
  const Installation in = Installation::Make();
  testing::ScriptedMessageBoxes boxes;
  boxes.Expect("Uninstalling Quillseal Verifier", MbAnswer::No);
  EXPECT_EQ(RunUninstaller(in.log.string(), std::chrono::milliseconds(0)), 0);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text, FirstQuestion("Quillseal Verifier"));
  EXPECT_TRUE(in.GeneralPresent());
  EXPECT_EQ(Installation::UserKeysPresent(), 3);
  // The run returns before the log is deleted, so the user can start the uninstaller again later.
  EXPECT_TRUE(fs::exists(in.log));
}

// Unattended: Yes to the program, then No, or Yes with --remove-settings, to
// the user settings, each question and its answer on standard error. The
// log's path has blanks; it is given as one argument and as the pieces a
// shell makes of it unquoted.
TEST(UninstallerProgram, UnattendedRemovesTheSettingsOnlyWhenAsked) {
  struct Case {
    bool removeSettings;
    bool splitPath;
    int userKeysLeft;
  };
  for (const Case c : {Case{false, false, 3}, Case{true, true, 0}, Case{false, true, 3}}) {
    SCOPED_TRACE(c.removeSettings);
    SCOPED_TRACE(c.splitPath);
    const Installation in = Installation::Make();
    // Without a blank in the path the split below would give a single piece, and the case would
    // test nothing new.
    ASSERT_NE(in.log.string().find(' '), std::string::npos);
    std::vector<std::string> args = {in.log.string()};
    if (c.splitPath) {
      args.clear();
      std::string piece;
      // Cuts at each blank: "/t/Program Files/Corvanta/QLX Verifier/x.lst" becomes "/t/Program",
      // "Files/Corvanta/QLX" and "Verifier/x.lst". UninstallCommandLine joins them again with
      // single blanks, which restores the path because it has no repeated ones.
      for (char ch : in.log.string()) {
        if (ch == ' ') {
          args.push_back(piece);
          piece.clear();
        } else {
          piece += ch;
        }
      }
      // The last piece has no blank after it, so the loop does not add it.
      args.push_back(piece);
      ASSERT_GT(args.size(), 1u);
    }
    // Both options are inserted at the front, so the one inserted last comes first: "--unattended
    // --remove-settings LOG", the only order the parser accepts.
    if (c.removeSettings) args.insert(args.begin(), "--remove-settings");
    args.insert(args.begin(), "--unattended");
    // The working folder is a fresh one without a log, so the run can succeed only through the
    // path it was given.
    const ProcessResult r = RunProgram(args, testing::FreshDir("cwd"));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.Boxes(), 2) << r.err;
    // Title, buttons, text and answer are matched as one piece, which ties the Yes to this
    // question. The layout is that of the fprintf in UnattendedAnswers; the question ends in a
    // line break of its own, so an empty line comes before the answer.
    EXPECT_NE(r.err.find("--- message box \"Uninstalling Quillseal Verifier\" [Yes|No]\n" +
                         FirstQuestion("Quillseal Verifier") + "\n--- answered Yes (unattended)\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(std::string("Do you want to remove the user preference settings?")), std::string::npos);
    // Starts with the last words of the second question, so the answer found is the one given to
    // that box and not to the first.
    EXPECT_NE(r.err.find(std::string("and directories if you are sure you will not need them later.\n--- answered ") +
                         (c.removeSettings ? "Yes" : "No") + " (unattended)\n"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(in.GeneralGone()) << r.err;
    EXPECT_EQ(Installation::UserKeysPresent(), c.userKeysLeft);
    EXPECT_EQ(Registry::GetString(RootKey::HKCU, kUserKeys[0], "HomeDir").has_value(),
              c.userKeysLeft == 3);
    // The parent of the listed keys is not in the log itself and has to stay, even when the keys
    // below it are gone.
    EXPECT_TRUE(Registry::KeyExists(RootKey::HKCU, "Software\\Corvanta"));
    EXPECT_FALSE(fs::exists(in.log));
    // What the user made, and the installation folder, stay.
    EXPECT_TRUE(fs::exists(in.userFile));
  }
}

// Without an argument the log is "Deinst.lst" in the current folder; the
// setup's own "deinst.lst" is found there too.
TEST(UninstallerProgram, NoArgumentUsesTheLogInTheCurrentFolder) {
  // The first name is found directly; the second only through DefaultLogPath's search of the
  // folder, which ignores letter case.
  for (const std::string logName : {"Deinst.lst", "deinst.lst"}) {
    SCOPED_TRACE(logName);
    const Installation in = Installation::Make(logName);
    const ProcessResult r = RunProgram({"--unattended"}, in.folder);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.Boxes(), 2) << r.err;
    EXPECT_TRUE(in.GeneralGone()) << r.err;
    EXPECT_EQ(Installation::UserKeysPresent(), 3);
    EXPECT_FALSE(fs::exists(in.log));
  }
}

// A bare "Name:" line passes the check of the tag, and what follows it is an empty string: the
// removal goes on as usual, with nothing between the quotes.
TEST(UninstallerProgram, EmptyNameShowsEmptyQuotes) {
  const Installation in = Installation::Make(InstallLog::kFileName, "");
  const ProcessResult r = RunProgram({"--unattended", in.log.string()}, in.folder);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.ShowedBox("Uninstalling ", "remove the program:\n\"\"\nAfter removing")) << r.err;
  EXPECT_NE(r.err.find("application program:\n\"\"\nHowever"), std::string::npos) << r.err;
  EXPECT_TRUE(in.GeneralGone());
}

TEST(UninstallerProgram, MissingOrNamelessLogGivesItsBoxAndStays) {
  const fs::path dir = testing::FreshDir("bad logs");
  const fs::path victim = dir / "listed file";
  testing::WriteFileBytes(victim, "x");
  struct Case {
    std::string file;     // "" = no such file
    std::string content;
    std::string title;
    bool errorReading;
  };
  // Each log is stopped at a different point: the first cannot be opened, empty.lst has no line to
  // read, noname.lst has its name only on the second line, and lower.lst fails because the tag is
  // compared with regard to letter case.
  const Case cases[] = {
      {"", "", "Cannot Open Uninstallation Script File", false},
      {"empty.lst", "", "Error reading Uninstallation Script File", true},
      {"noname.lst", "File:" + victim.string() + "\r\nName:X\r\n",
       "Error reading Uninstallation Script File", true},
      {"lower.lst", "name:X\r\nFile:" + victim.string() + "\r\n",
       "Error reading Uninstallation Script File", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path log = dir / (c.file.empty() ? "no such log.lst" : c.file);
    if (!c.file.empty()) testing::WriteFileBytes(log, c.content);
    // These options answer Yes to both questions, so only the early return in RunUninstaller can
    // keep the listed file.
    const ProcessResult r = RunProgram({"--unattended", "--remove-settings", log.string()}, dir);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.Boxes(), 1) << r.err;
    EXPECT_TRUE(r.ShowedBox(c.title, c.errorReading ? ErrorReadingText(log.string())
                                                    : CannotOpenText(log.string())))
        << r.err;
    EXPECT_EQ(fs::exists(log), !c.file.empty());
    EXPECT_TRUE(fs::exists(victim));
  }
}

// Only "--unattended" as the first argument (then "--remove-settings") and
// "--help" alone are options; any other command line is the log's path whole.
TEST(UninstallArguments, OnlyTheirOwnWordsAreOptions) {
  struct Case {
    std::vector<std::string> args;
    bool help, unattended, removeSettings;
    std::string logPath;
  };
  // Options count only at the front. In "--unattended x --remove-settings" the word after the
  // first option is "x", so all of "x --remove-settings" becomes the path. "--help" is compared
  // with the whole line, so after "--unattended" it is a path as well.
  const Case cases[] = {
      {{}, false, false, false, ""},
      {{"/opt/Program", "Files/deinst.lst"}, false, false, false, "/opt/Program Files/deinst.lst"},
      {{"--unattended"}, false, true, false, ""},
      {{"--unattended", "a b/deinst.lst"}, false, true, false, "a b/deinst.lst"},
      {{"--unattended", "--remove-settings", "a", "b"}, false, true, true, "a b"},
      {{"--remove-settings", "x"}, false, false, false, "--remove-settings x"},
      {{"x", "--unattended"}, false, false, false, "x --unattended"},
      {{"--unattended", "x", "--remove-settings"}, false, true, false, "x --remove-settings"},
      {{"--help"}, true, false, false, ""},
      {{"--help", "x"}, false, false, false, "--help x"},
      {{"--unattended", "--help"}, false, true, false, "--help"},
  };
  for (const Case& c : cases) {
    // The program's name fills argv[0], which UninstallCommandLine skips; without it the first
    // argument of each case would be lost.
    std::vector<const char*> argv{"UninstallQLX"};
    for (const std::string& a : c.args) argv.push_back(a.c_str());
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const UninstallArguments a = ParseUninstallArguments(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(a.help, c.help);
    EXPECT_EQ(a.unattended, c.unattended);
    EXPECT_EQ(a.removeSettings, c.removeSettings);
    EXPECT_EQ(a.logPath, c.logPath);
  }
}

TEST(UninstallerProgram, HelpTellsTheUnattendedModeAndTouchesNothing) {
  const Installation in = Installation::Make();
  // Run in the folder that holds the log, where a start without a path would find it: if "--help"
  // were not recognised first, there would be something to remove.
  const ProcessResult r = RunProgram({"--help"}, in.folder);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, kUninstallHelp);
  EXPECT_NE(r.out.find("UninstallQLX --unattended [--remove-settings] [LOG]"), std::string::npos);
  EXPECT_EQ(r.Boxes(), 0) << r.err;
  EXPECT_TRUE(in.GeneralPresent());
  EXPECT_TRUE(fs::exists(in.log));
}

}  // namespace
}  // namespace qlx
