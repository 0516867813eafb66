// Recover and Open or Run over real signed files: the dialog is scripted,
// message boxes are scripted, and started programs are small scripts that
// record their arguments.
#include "platform/paths.h"
#include "verifier/actions/recover.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/files.h"
#include "platform/testing/registry_folder.h"
#include "platform/testing/scripted_messagebox.h"
#include "testing/signedfile/signed_file_writer.h"
#include "testing/test_world.h"
#include "verifier/actions/actions_test_util.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;
using platform::MbAnswer;
using testing::MakeSignedFile;
using testing::SignedFileParts;

// A check session with the folder, settings, registry and desktop that one test needs. Members are
// built in the order they are declared and before the constructor's body runs, so dir must stay
// ahead of the settings and paths derived from it.
struct Checked : CheckSession {
  fs::path dir = testing::FreshDir("recover");
  AppSettings settings;
  testing::ScopedRegistryFolder registry;
  testing::BareDesktop desktop;

  Checked() {
    // Answers false to every question about trust. The tests still find canRecover and
    // canOpenOrRun set after a check, so neither command depends on a trusted signature.
    builder.isTrusted = [](const BigNum&, std::int32_t, std::int32_t) { return false; };
    ReserveTemporaryFiles(dir.string() + "/");
    // The folder is named but not made here, so a test that needs it as the current folder has to
    // create it first. The trailing slash matches the form in which RecoverOriginalFile stores the
    // folder of a recovered file.
    settings.defOutputDir = (dir / "recovered").string() + "/";
    // Starting at 1 lets a confirmed answer of false show up as a change to 0, and a cancelled
    // dialog as a value left at 1.
    settings.recoverChkRun = 1;
  }
  // The destructor's body runs before the members and the CheckSession base are destroyed, so the
  // session's paths are still valid while the temporary files are deleted.
  ~Checked() { DeleteTemporaryFiles(); }

  // Writes a signed file built from the parts into the test's folder and checks it, which fills
  // the report flags, the record and originalTemp. A failed ASSERT here returns from this function
  // alone and the calling test goes on, which is why some tests assert the flag they need again
  // afterwards.
  void Check(const SignedFileParts& parts, const std::string& name, mode_t mode = 0644) {
    currentFile = (dir / name).string();
    testing::WriteFileBytes(currentFile, MakeSignedFile(parts).bytes);
    ::chmod(currentFile.c_str(), mode);
    ASSERT_TRUE(StartCheck());
  }
};

// A dialog that records what it was asked and answers as told.
struct ScriptedDialog {
  // Left unset, the dialog answers nullopt, which RecoverOriginalFile takes as a cancel.
  std::optional<RecoverDialogAnswer> answer;
  std::vector<RecoverDialogRequest> requests;
  RecoverDialog Fn() {
    // The lambda keeps a pointer to this object, so the ScriptedDialog must outlive the call it is
    // passed to. The request is copied into the vector because the reference need not remain valid
    // once the dialog returns.
    return [this](const RecoverDialogRequest& r) {
      requests.push_back(r);
      return answer;
    };
  }
};

TEST(Recover, WritesTheOriginalWithItsTimesThenItsAttributes) {
  struct Case {
    std::uint32_t attributes;
    bool readOnlyAfter;
    mode_t modeAfter;          // under the umask 027
    const char* warningTitle;  // nullptr: no message at all
  };
  // Not the temporary file's 0600: the mode of any new file of the user.
  struct ScopedUmask {
    // umask returns the mask it replaces. The mask belongs to the whole process, so the destructor
    // puts the old one back even when an ASSERT leaves the test early.
    mode_t old = ::umask(027);
    ~ScopedUmask() { ::umask(old); }
  } umask;
  // With the mask 027 a new file gets 0666 less 027, which is 0640. Attributes 0x21 also make it
  // read-only, which removes the write bits and leaves 0440; 0x20 leaves 0640. kNoAttributes sets
  // nothing, so the mode stays 0640 and the warning is shown.
  for (const Case c : {Case{0x21, true, 0440, nullptr}, Case{0x20, false, 0640, nullptr},
                       Case{kNoAttributes, false, 0640, "Warning - File attibutes not available"}}) {
    SCOPED_TRACE(c.attributes);
    Checked s;
    SignedFileParts parts;
    parts.name = "report.txt";
    parts.attributes = c.attributes;
    s.Check(parts, "report.txt.sig");
    ASSERT_TRUE(s.builder.report.flags.canRecover);
    // The check gave its temporary copy the attributes already; only Recover
    // may give them to the file it writes.
    ASSERT_TRUE(platform::SetFileAttributes(s.originalTemp, platform::kAttrArchive));

    testing::ScriptedMessageBoxes boxes;
    // An expectation is queued just for the case that warns; the Pending check below then proves
    // that the warning did appear.
    if (c.warningTitle) boxes.Expect(c.warningTitle, MbAnswer::Ok);
    ScriptedDialog dialog;
    const std::string target = (s.dir / "out" / "deeper" / "report.txt").string();
    dialog.answer = RecoverDialogAnswer{target, false};
    const RecoverOutcome out = RecoverOriginalFile(s, s.settings, dialog.Fn());

    EXPECT_EQ(out.result, RecoverResult::Recovered);
    EXPECT_EQ(out.target, target);
    // The times before the contents: reading them may move the access time.
    platform::FileTimes times;
    ASSERT_TRUE(platform::GetFileTimes(target, &times));
    // The copy was written a moment ago, so finding the sample times shows that they were set
    // after the copy. In the 0x21 case they must hold even though the file has since become
    // read-only.
    EXPECT_EQ(times.lastWrite, testing::kSampleWrite);
    EXPECT_EQ(times.lastAccess, testing::kSampleAccess);
    EXPECT_EQ(testing::ReadFileBytes(target), parts.original);
    EXPECT_EQ((*platform::GetFileAttributes(target) & platform::kAttrReadOnly) != 0, c.readOnlyAfter);
    struct stat st{};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // st_mode also holds the file type; the mask 07777 keeps the permission and special bits, so
    // the comparison would also notice a stray setuid bit.
    EXPECT_EQ(st.st_mode & 07777, c.modeAfter);
    // The folder the user chose, made on the way; the box's state remembered.
    EXPECT_EQ(s.settings.defOutputDir, (s.dir / "out" / "deeper").string() + "/");
    EXPECT_EQ(s.settings.recoverChkRun, 0);
    // With the box unticked, RecoverOriginalFile never looks up a command, so the outcome keeps
    // its empty default.
    EXPECT_TRUE(out.command.empty());
    EXPECT_EQ(boxes.Pending(), 0u);
    if (c.warningTitle) {
      EXPECT_EQ(boxes.Shown()[0].text,
                "File attributes not available. The recovered file\nmay not have the same attributes as the "
                "original one.");
      EXPECT_EQ(boxes.Shown()[0].icon, platform::MbIcon::Warning);
    }
    // Takes off the read-only attribute that the 0x21 case left on the file.
    platform::SetFileAttributes(target, platform::kAttrArchive);
  }
}

TEST(Recover, TheDialogOpensInTheOutputFolderWithTheOriginalName) {
  // A crafted recorded name gives only its last component, or the checked
  // file's own name ("in.sig": "in") when that is no usable name.
  struct Case {
    const char* name;
    const char* initial;
    const char* filterText;
    const char* pattern;
    const char* ext;
    int chkRun;
  };
  // The extension runs from the last dot: "photo.tar.gz" gives ".gz", not ".tar.gz". "README" has
  // no dot and gives ".", hence the pattern "*.". In ".bashrc" the only dot comes first, so the
  // whole name is the extension. "notes/.." ends in a component that cannot name a file, so the
  // name falls back to "in", again without a dot.
  for (const Case c : {Case{"photo.tar.gz", "photo.tar.gz", "(*.gz)", "*.gz", ".gz", 1},
                       Case{"README", "README", "(*.)", "*.", ".", 0},
                       Case{"../../.bashrc", ".bashrc", "(*.bashrc)", "*.bashrc", ".bashrc", 0},
                       Case{"a/b\\c.txt", "c.txt", "(*.txt)", "*.txt", ".txt", 0},
                       Case{"notes/..", "in", "(*.)", "*.", ".", 0}}) {
    SCOPED_TRACE(c.name);
    Checked s;
    SignedFileParts parts;
    parts.name = c.name;
    s.Check(parts, "in.sig");
    // Set after the constructor's 1, so that both states of the box are seen to travel from the
    // settings into the request.
    s.settings.recoverChkRun = c.chkRun;
    // RecoverOriginalFile makes this folder its current one before the dialog opens but creates no
    // folder by then, so it has to exist already for the last check of the loop to hold.
    platform::EnsureFolderPath(s.settings.defOutputDir, false);
    ScriptedDialog dialog;  // cancels
    testing::ScriptedMessageBoxes boxes;
    EXPECT_EQ(RecoverOriginalFile(s, s.settings, dialog.Fn()).result, RecoverResult::Cancelled);
    // An ASSERT, because the next line would read past the end of an empty vector.
    ASSERT_EQ(dialog.requests.size(), 1u);
    const RecoverDialogRequest& r = dialog.requests[0];
    EXPECT_EQ(r.title, "Save the Recovered File As...");
    EXPECT_EQ(r.filterText, c.filterText);
    EXPECT_EQ(r.filterPattern, c.pattern);
    EXPECT_EQ(r.defaultExtension, c.ext);
    EXPECT_EQ(r.initialName, c.initial);
    EXPECT_EQ(r.initialFolder, s.settings.defOutputDir);
    EXPECT_EQ(r.recoverAndRun, c.chkRun != 0);
    EXPECT_EQ(r.checkBoxText, "Automatically Open or Run the File Recovered");
    EXPECT_EQ(r.helpContext, 0x20066u);
    EXPECT_EQ(r.checkBoxHelpContext, 0x20101u);
    // CurrentFolder returns the path without a trailing slash while the setting keeps one, so the
    // slash is added before comparing.
    EXPECT_EQ(platform::CurrentFolder() + "/", s.settings.defOutputDir);
  }
}

TEST(Recover, CancelKeepsTheSettingsEvenWithTheBoxToggled) {
  Checked s;
  s.Check(SignedFileParts{}, "in.sig");
  // A copy, since RecoverOriginalFile receives s.settings by reference and could change it in
  // place.
  const AppSettings before = s.settings;
  ScriptedDialog dialog;
  // A cancelled dialog returns nullopt, which carries no check box state, and the function returns
  // before it writes either setting.
  EXPECT_EQ(RecoverOriginalFile(s, s.settings, dialog.Fn()).result, RecoverResult::Cancelled);
  EXPECT_EQ(s.settings.recoverChkRun, before.recoverChkRun);
  EXPECT_EQ(s.settings.defOutputDir, before.defOutputDir);
}

TEST(Recover, NothingHappensWhileTheCommandIsDisabled) {
  Checked s;
  s.currentFile = (s.dir / "unsigned.txt").string();
  testing::WriteFileBytes(s.currentFile, "no block here");
  // Checking a file without a signature block still succeeds as a check; it is the clear
  // canRecover flag that tells the command there is nothing to save.
  ASSERT_TRUE(s.StartCheck());
  ASSERT_FALSE(s.builder.report.flags.canRecover);
  ScriptedDialog dialog;
  EXPECT_EQ(RecoverOriginalFile(s, s.settings, dialog.Fn()).result, RecoverResult::NotEnabled);
  // The flag is tested before the request is built, so the dialog is never opened.
  EXPECT_TRUE(dialog.requests.empty());
}

TEST(Recover, ANameTypedWithoutExtensionGetsTheDefaultOne) {
  Checked s;
  s.Check(SignedFileParts{}, "in.sig");  // hello.txt
  ScriptedDialog dialog;
  // The last component "copy" holds no dot, so ".txt" from the recorded name is appended before
  // the path is made full. The outcome's target is the completed path, the one really written.
  dialog.answer = RecoverDialogAnswer{(s.dir / "copy").string(), false};
  const RecoverOutcome out = RecoverOriginalFile(s, s.settings, dialog.Fn());
  EXPECT_EQ(out.result, RecoverResult::Recovered);
  EXPECT_EQ(out.target, (s.dir / "copy.txt").string());
  EXPECT_TRUE(fs::exists(s.dir / "copy.txt"));
}

TEST(Recover, UnrecordedTimesAreLeftAsTheCopyMadeThem) {
  Checked s;
  SignedFileParts parts;
  // A time of zero counts as not recorded. ApplyTimes then has three null pointers, skips
  // SetFileTimes altogether and shows no warning.
  parts.creation = parts.lastAccess = parts.lastWrite = 0;
  s.Check(parts, "in.sig");
  testing::ScriptedMessageBoxes boxes;  // no warning expected
  ScriptedDialog dialog;
  const std::string target = (s.dir / "fresh.txt").string();
  dialog.answer = RecoverDialogAnswer{target, false};
  // Taken before the copy is made, so the new file's write time cannot be earlier, apart from the
  // one second allowed below for rounding.
  const std::int64_t before = platform::CurrentTime();
  EXPECT_EQ(RecoverOriginalFile(s, s.settings, dialog.Fn()).result, RecoverResult::Recovered);
  platform::FileTimes times;
  ASSERT_TRUE(platform::GetFileTimes(target, &times));
  EXPECT_GE(platform::FileTimeToUnixSeconds(times.lastWrite), before - 1);
}

TEST(Recover, FailuresAreReportedWithTheirMessages) {
  Checked s;
  s.Check(SignedFileParts{}, "in.sig");
  {
    // A folder where the file should go: the copy fails.
    const fs::path target = s.dir / "taken.txt";
    fs::create_directories(target);
    testing::ScriptedMessageBoxes boxes;
    boxes.Expect("Error Saving Recovered Original File", MbAnswer::Ok);
    ScriptedDialog dialog;
    dialog.answer = RecoverDialogAnswer{target.string(), true};
    // The parent folder exists, so the folder step passes and the copy is the step that fails.
    const RecoverOutcome out = RecoverOriginalFile(s, s.settings, dialog.Fn());
    EXPECT_EQ(out.result, RecoverResult::CopyFailed);
    EXPECT_EQ(boxes.Shown()[0].text, "Error saving the recovered original file as:\n" + target.string());
    // Both settings are stored as soon as the dialog is confirmed, before the folder is made and
    // the file copied, so they survive a failure. The program start comes after the copy and is
    // not reached, although the box was ticked.
    EXPECT_EQ(s.settings.recoverChkRun, 1);
    EXPECT_EQ(s.settings.defOutputDir, s.dir.string() + "/");
    EXPECT_FALSE(out.started);
  }
  {
    // A file where a folder level should be: the folder cannot be made.
    testing::WriteFileBytes(s.dir / "plainfile", "x");
    const std::string target = (s.dir / "plainfile" / "sub" / "x.txt").string();
    testing::ScriptedMessageBoxes boxes;
    // This message comes from EnsureFolderPath, which is called with true; RecoverOriginalFile
    // adds none of its own for this failure.
    boxes.Expect("ERROR - Cannot Create New Folder.", MbAnswer::Ok);
    ScriptedDialog dialog;
    dialog.answer = RecoverDialogAnswer{target, false};
    EXPECT_EQ(RecoverOriginalFile(s, s.settings, dialog.Fn()).result, RecoverResult::FolderFailed);
    // The chosen folder is remembered even though it could not be made, and the box goes from the
    // 1 left by the first block to 0.
    EXPECT_EQ(s.settings.defOutputDir, (s.dir / "plainfile" / "sub").string() + "/");
    EXPECT_EQ(s.settings.recoverChkRun, 0);
  }
}

TEST(Recover, TheTickedBoxOpensTheRecoveredFileThroughItsAssociation) {
  Checked s;
  const fs::path record = s.dir / "args.txt";
  testing::WriteRecordingScript(s.dir / "viewer.sh", record);
  ASSERT_TRUE(testing::RegisterAssociation(".qtst", "QlxTestFile", (s.dir / "viewer.sh").string() + " \"%1\""));
  SignedFileParts parts;
  parts.name = "data.qtst";
  s.Check(parts, "data.qtst.sig");
  ScriptedDialog dialog;
  // The space in "out dir" would break the path in two if the command were split after the path
  // was put in.
  const std::string target = (s.dir / "out dir" / "data.qtst").string();
  dialog.answer = RecoverDialogAnswer{target, true};
  const RecoverOutcome out = RecoverOriginalFile(s, s.settings, dialog.Fn());
  EXPECT_EQ(out.result, RecoverResult::Recovered);
  EXPECT_TRUE(out.started);
  EXPECT_EQ(s.settings.recoverChkRun, 1);
  // The viewer runs as a process of its own and may still be working when RecoverOriginalFile
  // returns, so the test waits for its record.
  EXPECT_EQ(testing::WaitForRecord(record), target + "\n");
  EXPECT_EQ(platform::CurrentFolder() + "/", (s.dir / "out dir").string() + "/");
}

TEST(Recover, ARecoveredExeIsRunItselfWithoutTheQuietSwitch) {
  for (const char* name : {"tool.exe", "TOOL.EXE", "Tool.Exe"}) {
    Checked s;
    // This association points to a program that does not exist. Expecting the bare target as the
    // command shows that the association, though looked up, is replaced for ".exe" in any mix of
    // upper and lower case.
    ASSERT_TRUE(testing::RegisterAssociation(".exe", "exefile", "/nonexistent/never \"%1\""));
    SignedFileParts parts;
    parts.name = name;
    parts.typeLetter = 'X';  // self-extracting: Recover still adds no " -q"
    s.Check(parts, "in.sig");
    ScriptedDialog dialog;
    const std::string target = (s.dir / name).string();
    dialog.answer = RecoverDialogAnswer{target, true};
    // Compares the command alone; whether the process started is not part of this test.
    EXPECT_EQ(RecoverOriginalFile(s, s.settings, dialog.Fn()).command, std::vector<std::string>{target});
  }
}

TEST(OpenOrRun, StartsTheAssociatedCommandWithTheCheckedFile) {
  Checked s;
  const fs::path record = s.dir / "args.txt";
  testing::WriteRecordingScript(s.dir / "viewer.sh", record);
  ASSERT_TRUE(testing::RegisterAssociation(".qtst", "QlxTestFile", (s.dir / "viewer.sh").string() + " \"%1\""));
  // The association is chosen by the checked file's own extension, ".qtst", not by that of the
  // name recorded inside it.
  s.Check(SignedFileParts{}, "letter.qtst");
  ASSERT_TRUE(s.builder.report.flags.canOpenOrRun);
  const OpenOrRunOutcome out = OpenOrRunFile(s);
  EXPECT_EQ(out.result, OpenOrRunResult::Started);
  EXPECT_EQ(testing::WaitForRecord(record), s.currentFile + "\n");
  EXPECT_EQ(platform::CurrentFolder() + "/", s.dir.string() + "/");
}

TEST(OpenOrRun, AnExecutableRunsItselfWithQuietForSelfExtractingArchives) {
  struct Case {
    char typeLetter;
    const char* expectedArgs;  // as the script records them
  };
  for (const Case c : {Case{'X', "-q\n"}, Case{'N', "\n"}}) {
    Checked s;
    // The script writes to this name with ".part" added and then renames it, so the record appears
    // under its final name only when it is complete.
    const fs::path record = s.dir / "args.txt";
    fs::create_directories(s.dir / "my tools");
    SignedFileParts parts;
    parts.typeLetter = c.typeLetter;
    parts.name = "setup.exe";
    // A script that stops before the appended block.
    parts.original = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.string() + ".part' && mv '" + record.string() +
                     ".part' '" + record.string() + "'\nexit 0\n";
    // The file is started directly, so it needs the execute bits that the default mode 0644 lacks.
    s.Check(parts, "my tools/setup.exe", 0755);
    ASSERT_TRUE(s.builder.report.flags.canOpenOrRun);
    const OpenOrRunOutcome out = OpenOrRunFile(s);
    std::vector<std::string> want = {s.currentFile};
    // The switch is an element of its own after the path, and the space in "my tools" needs no
    // quoting because the command is a list of arguments, not one string.
    if (c.typeLetter == 'X') want.push_back("-q");
    EXPECT_EQ(out.command, want);
    EXPECT_EQ(out.result, OpenOrRunResult::Started);
    // Without arguments the script's printf still writes one empty line.
    EXPECT_EQ(testing::WaitForRecord(record), c.expectedArgs);
  }
}

// Every way a file is opened gives the application exactly one argument, the
// path, whatever the file's name holds: the path goes into the command after
// the command has been split.
TEST(OpenOrRun, ThePathIsExactlyOneArgumentWhateverItsNameHolds) {
  // The path's place in the command is quoted, bare or absent from a registered template, or is
  // the %f of a desktop entry; with nothing registered, xdg-open gets the path.
  enum class Via { QuotedTemplate, BareTemplate, NoPlace, DesktopEntry, XdgOpen };
  // Each name holds something that a later split or expansion would change: quotes, repeated
  // spaces, placeholders, a leading dash, backslashes or a tab. Put into a quoted "%1" before
  // splitting, the first name would become three arguments, x, --injected=1 and y.qtst. They all
  // end in ".qtst", so one association serves them.
  const char* const names[] = {"x\" --injected=1 \"y.qtst", "two  words.qtst", "100%1 %L %* %f.qtst",
                               "-n.qtst", "back\\\" slash\\ .qtst", "tab\tand'single'.qtst"};
  for (Via via : {Via::QuotedTemplate, Via::BareTemplate, Via::NoPlace, Via::DesktopEntry, Via::XdgOpen}) {
    for (const char* name : names) {
      for (bool recover : {false, true}) {
        Checked s;
        const fs::path bin = s.dir / "bin";
        // With bin as the whole search path, a bare "viewer" or "xdg-open" can only be the script
        // written below. Declared after s, so the old value returns before s is destroyed.
        testing::ScopedEnv path("PATH", bin.c_str());
        const fs::path record = s.dir / "args.txt";
        // Records the number of its arguments, then each, NUL-terminated.
        const fs::path app = bin / (via == Via::XdgOpen ? "xdg-open" : "viewer");
        // mv is called by its full path because PATH no longer leads to it. NUL ends each argument
        // since it is the one byte no argument can contain, so spaces, tabs and quotes in a name
        // cannot blur where an argument ends.
        testing::WriteFileBytes(app, "#!/bin/sh\n{ printf '%s\\n' \"$#\"; printf '%s\\0' \"$@\"; } > '" +
                                         record.string() + ".part' && /bin/mv '" + record.string() + ".part' '" +
                                         record.string() + "'\n");
        ::chmod(app.c_str(), 0755);
        switch (via) {
          case Via::QuotedTemplate:
            ASSERT_TRUE(testing::RegisterAssociation(".qtst", "QlxTestFile", app.string() + " --open \"%1\""));
            break;
          case Via::BareTemplate:
            ASSERT_TRUE(testing::RegisterAssociation(".qtst", "QlxTestFile", app.string() + " --open %1"));
            break;
          case Via::NoPlace:
            ASSERT_TRUE(testing::RegisterAssociation(".qtst", "QlxTestFile", app.string() + " --open"));
            break;
          case Via::DesktopEntry:
            // The lookup goes through three files: globs2 maps "*.qtst" to text/x-qtst,
            // mimeinfo.cache maps that type to viewer.desktop, and its Exec line gives the
            // command.
            testing::WriteFileBytes(s.desktop.empty / "mime" / "globs2", "50:text/x-qtst:*.qtst\n");
            testing::WriteFileBytes(s.desktop.empty / "applications" / "viewer.desktop",
                                    "[Desktop Entry]\nType=Application\nName=V\nExec=viewer --open %f\n");
            testing::WriteFileBytes(s.desktop.empty / "applications" / "mimeinfo.cache",
                                    "[MIME Cache]\ntext/x-qtst=viewer.desktop;\n");
            break;
          case Via::XdgOpen:
            break;
        }
        SignedFileParts parts;
        parts.name = name;
        s.Check(parts, std::string(name) + ".sig");
        std::string opened;
        if (recover) {
          ScriptedDialog dialog;
          // The file is saved under the path the dialog answers with, not the recorded name, so a
          // name with backslashes, which would be cut to its last component as a proposal, keeps
          // its full form here.
          opened = (s.dir / "out" / name).string();
          dialog.answer = RecoverDialogAnswer{opened, true};
          const RecoverOutcome out = RecoverOriginalFile(s, s.settings, dialog.Fn());
          EXPECT_TRUE(out.started) << name;
        } else {
          // Open or Run works on the checked file itself, block and all.
          s.currentFile = (s.dir / name).string();
          // The path can be switched after the check because OpenOrRunFile reads it from the
          // session when called, while canOpenOrRun stays set from checking the ".sig" file. The
          // lookup now sees ".qtst" instead of ".sig".
          testing::WriteFileBytes(s.currentFile, "checked");
          opened = s.currentFile;
          EXPECT_EQ(OpenOrRunFile(s).result, OpenOrRunResult::Started) << name;
        }
        // The NUL is built as a one-character string because a "\0" literal would be taken as
        // empty and add nothing. xdg-open gets the path alone, so its count is 1; the other ways
        // add "--open" and give 2.
        const std::string want =
            via == Via::XdgOpen ? "1\n" + opened + std::string(1, '\0')
                                : "2\n--open" + std::string(1, '\0') + opened + std::string(1, '\0');
        EXPECT_EQ(testing::WaitForRecord(record), want) << name << " via " << static_cast<int>(via);
      }
    }
  }
}

TEST(OpenOrRun, NoApplicationIsReported) {
  Checked s;
  testing::ScopedEnv path("PATH", s.dir.c_str());  // no xdg-open either
  s.Check(SignedFileParts{}, "letter.nothingknows");
  testing::ScriptedMessageBoxes boxes;
  boxes.Expect("Error Finding Command", MbAnswer::Ok);
  // No association, desktop entry or xdg-open matches, so the command comes back empty and the
  // error is shown before any start is tried.
  EXPECT_EQ(OpenOrRunFile(s).result, OpenOrRunResult::NoCommand);
  EXPECT_EQ(boxes.Shown()[0].text, "Error finding application or command to open file:\n" + s.currentFile);
  EXPECT_EQ(boxes.Shown()[0].icon, platform::MbIcon::Error);
}

TEST(OpenOrRun, NothingHappensWhileTheCommandIsDisabled) {
  Checked s;
  // No check is run and the file is not even created: the flag is clear in a new session, and
  // OpenOrRunFile returns on it before it uses the path.
  s.currentFile = (s.dir / "abc").string();
  testing::ScriptedMessageBoxes boxes;
  EXPECT_EQ(OpenOrRunFile(s).result, OpenOrRunResult::NotEnabled);
}

}  // namespace
}  // namespace qlx
