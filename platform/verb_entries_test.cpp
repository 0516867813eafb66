// The "Verify Signature" entries of the file managers: where they go, that
// desktop-file-validate accepts the desktop entries, and that each one, run
// the way its file manager runs it, hands an awkward file name to the
// verifier as exactly one argument.
#include "platform/verb_entries.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "platform/files.h"
#include "platform/xdg.h"
#include "testing/run_program.h"
#include "testing/test_world.h"

namespace qlx::platform {
namespace {

namespace fs = std::filesystem;
using qlx::testing::FreshDir;
using qlx::testing::ReadFileBytes;
using qlx::testing::RunProgram;
using qlx::testing::ScopedEnv;
using qlx::testing::WriteFileBytes;

// A data folder of the test's own and a stand-in verifier, in a folder whose
// name needs quoting in every format, that prints each of its arguments in
// brackets.
struct EntryWorld {
  fs::path data = FreshDir("verb-data");
  ScopedEnv home{"XDG_DATA_HOME", data.string()};
  fs::path programDir = FreshDir("verb home") / "it's \"the\" $HOME\\dir";
  std::string program = (programDir / "qlver").string();
  EntryWorld() {
    fs::create_directories(programDir);
    WriteFileBytes(program, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n");
    ::chmod(program.c_str(), 0755);
  }
};

// The value of `key` in `group` of a key file, its string escapes undone.
std::string KeyValue(const std::string& text, const std::string& group, const std::string& key) {
  std::istringstream in(text);
  std::string line;
  bool inGroup = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '[') inGroup = line == "[" + group + "]";
    else if (inGroup && line.rfind(key + "=", 0) == 0) {
      std::string v;
      for (std::size_t i = key.size() + 1; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
          const char c = line[++i];
          v += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
        } else {
          v += line[i];
        }
      }
      return v;
    }
  }
  return "";
}

// An Exec value split by the desktop-entry rules, with the field code %f
// (a whole argument) replaced by `file`.
std::vector<std::string> DesktopExecArgs(const std::string& exec, const std::string& file) {
  std::vector<std::string> args;
  std::string cur;
  bool have = false, quoted = false;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (quoted) {
      if (c == '"') quoted = false;
      else if (c == '\\' && i + 1 < exec.size()) cur += exec[++i];
      else cur += c;
    } else if (c == '"') {
      quoted = have = true;
    } else if (c == ' ') {
      if (have) args.push_back(cur);
      cur.clear();
      have = false;
    } else {
      cur += c;
      have = true;
    }
  }
  if (have) args.push_back(cur);
  for (std::string& a : args) {
    if (a == "%f") a = file;
    else if (a.find('%') != std::string::npos) {
      std::string u;
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == '%' && i + 1 < a.size() && a[i + 1] == '%') ++i;
        u += a[i];
      }
      a = u;
    }
  }
  return args;
}

std::string Bracketed(const std::string& file) { return "[" + file + "]\n"; }

const VerbEntry& EntryAt(const std::vector<VerbEntry>& entries, const std::string& tail) {
  for (const VerbEntry& e : entries) {
    if (e.path.size() >= tail.size() && e.path.compare(e.path.size() - tail.size(), tail.size(), tail) == 0) return e;
  }
  ADD_FAILURE() << "no entry at " << tail;
  return entries.front();
}

TEST(VerbEntries, EveryFileManagerGetsItsEntryAndEachOneGoesAgain) {
  EntryWorld w;
  const std::string d = w.data.string() + "/";
  EXPECT_EQ(VerbEntryPaths(), (std::vector<std::string>{
                                  d + "applications/quillseal-verify-signature.desktop",
                                  d + "kio/servicemenus/quillseal-verify-signature.desktop",
                                  d + "nemo/actions/quillseal-verify-signature.nemo_action",
                                  d + "nautilus/scripts/Verify Signature",
                              }));
  EXPECT_EQ(WriteVerbEntries(w.program), VerbEntryPaths());
  for (const VerbEntry& e : VerbEntries(w.program)) {
    SCOPED_TRACE(e.path);
    EXPECT_EQ(ReadFileBytes(e.path), e.text);
    struct stat st{};
    ASSERT_EQ(::stat(e.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, e.mode);
    EXPECT_FALSE(fs::exists(e.path + ".new"));
  }
  // Dolphin runs a service menu of the user's own only when it may be
  // executed; Nautilus runs only executable scripts.
  EXPECT_EQ(VerbEntries(w.program)[1].mode, 0755u);
  EXPECT_EQ(VerbEntries(w.program)[3].mode, 0755u);

  // Written again over an older entry: replaced whole.
  WriteFileBytes(VerbEntryPaths()[2], "[Nemo Action]\nName=old\n");
  EXPECT_EQ(WriteVerbEntries(w.program).size(), 4u);
  EXPECT_EQ(ReadFileBytes(VerbEntryPaths()[2]), VerbEntries(w.program)[2].text);

  // A user file beside them stays.
  WriteFileBytes(d + "nemo/actions/mine.nemo_action", "[Nemo Action]\n");
  EXPECT_TRUE(RemoveVerbEntries());
  for (const std::string& p : VerbEntryPaths()) EXPECT_FALSE(fs::exists(p)) << p;
  EXPECT_TRUE(fs::exists(d + "nemo/actions/mine.nemo_action"));
  EXPECT_TRUE(RemoveVerbEntries());  // nothing there: nothing to do
}

TEST(VerbEntries, TheOpenWithEntryClaimsNoFileTypeAndStaysOutOfTheMenus) {
  EntryWorld w;
  const std::vector<VerbEntry> entries = VerbEntries(w.program);
  const VerbEntry& app = entries[0];
  EXPECT_EQ(app.text.find("MimeType"), std::string::npos);
  EXPECT_EQ(KeyValue(app.text, "Desktop Entry", "NoDisplay"), "true");
  EXPECT_EQ(KeyValue(app.text, "Desktop Entry", "Type"), "Application");
  EXPECT_EQ(KeyValue(app.text, "Desktop Entry", "Name"), "Verify Signature");
  // The platform's own reader finds the same command.
  WriteVerbEntries(w.program);
  const auto exec = xdg::DesktopEntryExec(app.path);
  ASSERT_TRUE(exec);
  EXPECT_EQ(*exec, KeyValue(app.text, "Desktop Entry", "Exec"));
}

TEST(VerbEntries, DesktopFileValidateAcceptsTheDesktopEntries) {
  const auto validator = xdg::FindOnPath("desktop-file-validate");
  if (!validator)
    GTEST_SKIP() << "desktop-file-validate is not installed (Debian package desktop-file-utils, see scripts/deps.sh)";
  EntryWorld w;
  WriteVerbEntries(w.program);
  const std::vector<VerbEntry> entries = VerbEntries(w.program);

  const auto app = RunProgram({*validator, EntryAt(entries, "applications/quillseal-verify-signature.desktop").path});
  EXPECT_EQ(app.exitCode, 0) << app.out << app.err;
  EXPECT_EQ(app.out + app.err, "");

  // A service menu is KDE's own Type=Service, which the freedesktop
  // validator does not know: it may complain about that type and KDE's
  // all/allfiles, and about nothing else (the Exec quoting above all).
  const auto menu = RunProgram({*validator, EntryAt(entries, "kio/servicemenus/quillseal-verify-signature.desktop").path});
  std::istringstream lines(menu.out + menu.err);
  std::string line;
  int kdeOnly = 0;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    const bool serviceKey = line.find("but the type is \"Service\" while this key is only valid for type") !=
                            std::string::npos;
    const bool allFiles = line.find("\"all\" is an unregistered media type") != std::string::npos;
    if (serviceKey || allFiles) ++kdeOnly;
    else ADD_FAILURE() << line;
  }
  EXPECT_LE(kdeOnly, 3);
}

TEST(VerbEntries, EachEntryHandsAnAwkwardNameOverAsExactlyOneArgument) {
  EntryWorld w;
  WriteVerbEntries(w.program);
  const std::vector<VerbEntry> entries = VerbEntries(w.program);
  const fs::path folder = FreshDir("chosen files") / "a 'quoted' \"folder\"";
  fs::create_directories(folder);
  const std::string file = (folder / "report  it's \"final\" 100%.txt").string();
  WriteFileBytes(file, "x");

  // The desktop entries: split by the desktop-entry rules, %f a whole argument.
  for (const char* tail : {"applications/quillseal-verify-signature.desktop",
                           "kio/servicemenus/quillseal-verify-signature.desktop"}) {
    SCOPED_TRACE(tail);
    const VerbEntry& e = EntryAt(entries, tail);
    const std::string group = e.text.find("[Desktop Action verifySignature]") != std::string::npos
                                  ? "Desktop Action verifySignature"
                                  : "Desktop Entry";
    const std::vector<std::string> args = DesktopExecArgs(KeyValue(e.text, group, "Exec"), file);
    ASSERT_FALSE(args.empty());
    EXPECT_EQ(args[0], w.program);
    const auto run = RunProgram(args);
    EXPECT_EQ(run.out, Bracketed(file)) << run.err;
  }

  // Nemo: %F becomes the path, its double quotes escaped, in the double
  // quotes of Quote=double; the line is split as the shell splits it.
  {
    const VerbEntry& e = EntryAt(entries, "nemo/actions/quillseal-verify-signature.nemo_action");
    EXPECT_EQ(KeyValue(e.text, "Nemo Action", "Selection"), "s");
    EXPECT_EQ(KeyValue(e.text, "Nemo Action", "Quote"), "double");
    std::string exec = KeyValue(e.text, "Nemo Action", "Exec");
    std::string quoted = "\"";
    for (char c : file) {
      if (c == '"') quoted += '\\';
      quoted += c;
    }
    quoted += '"';
    const std::size_t at = exec.find("%F");
    ASSERT_NE(at, std::string::npos);
    exec.replace(at, 2, quoted);
    const auto run = RunProgram({"/bin/sh", "-c", "exec " + exec});
    EXPECT_EQ(run.out, Bracketed(file)) << run.err;
  }

  // Nautilus: the script runs in the shown folder with the chosen names.
  {
    const VerbEntry& e = EntryAt(entries, "nautilus/scripts/Verify Signature");
    const auto syntax = RunProgram({"/bin/sh", "-n", e.path});
    EXPECT_EQ(syntax.exitCode, 0) << syntax.err;
    qlx::testing::RunOptions inFolder;
    inFolder.folder = folder;
    const std::string name = fs::path(file).filename().string();
    const auto relative = RunProgram({e.path, name}, inFolder);
    EXPECT_EQ(relative.out, Bracketed(file)) << relative.err;
    const auto absolute = RunProgram({e.path, file});
    EXPECT_EQ(absolute.out, Bracketed(file)) << absolute.err;
    // Several chosen files: one verifier each (they may answer in any order).
    const auto two = RunProgram({e.path, file, "/other file"});
    std::vector<std::string> got;
    std::istringstream lines(two.out);
    for (std::string line; std::getline(lines, line);) got.push_back(line + "\n");
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{Bracketed("/other file"), Bracketed(file)})) << two.err;
  }
}

}  // namespace
}  // namespace qlx::platform
