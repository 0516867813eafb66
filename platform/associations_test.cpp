/*
 * Runs the association lookups, the Exec line parser, and the shortcut and shell folder calls
 * against a small desktop built in a fresh directory. The fixture sets up the registry, XDG
 * folders and $PATH; a test then writes registry classes, globs2, desktop entries or mimeapps.list
 * and asks for a command. State adds up within a test, as later steps overwrite or extend what
 * earlier ones stored, so their order matters. Most lookups are compared as whole argument
 * vectors, which shows where one argument ends and the next begins.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/associations.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/testing/registry_folder.h"
#include "platform/xdg.h"
#include "testing/test_world.h"

namespace qlx::platform {
namespace {

namespace fs = std::filesystem;
using qlx::testing::FreshDir;
using qlx::testing::ReadFileBytes;
using qlx::testing::ScopedEnv;
using qlx::testing::ScopedRegistryFolder;
using qlx::testing::WriteFileBytes;

using Args = std::vector<std::string>;

// Drops final slashes but keeps a lone "/", so that a suffix such as "/Desktop" can be added
// without doubling the separator.
std::string NoFinal(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// A desktop world of its own: its registry, XDG folders and $PATH, with
// nothing of the machine's own applications in sight.
class AssocWorld : public ::testing::Test {
 protected:
  // The Windows folder is given with a final "/" on purpose: results such as "/win/dir/notepad"
  // then show that the lookup drops it before it replaces "%SystemRoot%".
  AssocWorld()
      : root_(FreshDir("xdg")),
        dataHome_("XDG_DATA_HOME", (root_ / "data").string()),
        dataDirs_("XDG_DATA_DIRS", (root_ / "sysdata").string()),
        configHome_("XDG_CONFIG_HOME", (root_ / "config").string()),
        configDirs_("XDG_CONFIG_DIRS", (root_ / "sysconfig").string()),
        desktop_("XDG_CURRENT_DESKTOP", nullptr),
        browser_("BROWSER", nullptr),
        path_("PATH", (root_ / "bin").string()),
        windows_("QLX_WINDOWS_DIR", std::string("/win/dir/")) {
    // The one folder on $PATH starts out empty, so xdg-open is not found until a test calls
    // FakeProgram.
    fs::create_directories(root_ / "bin");
  }

  // A null `command` leaves the class without an open command. Calling it again for the same
  // extension overwrites the stored values. A failed ASSERT here leaves this helper but not the
  // test that called it.
  void SetClass(const std::string& ext, const std::string& cls, const std::string* command) {
    ASSERT_TRUE(Registry::CreateKey(RootKey::HKCR, ext));
    ASSERT_TRUE(Registry::SetString(RootKey::HKCR, ext, "", cls));
    if (command) {
      ASSERT_TRUE(Registry::CreateKey(RootKey::HKCR, cls + "\\shell\\open\\command"));
      ASSERT_TRUE(Registry::SetString(RootKey::HKCR, cls + "\\shell\\open\\command", "", *command));
    }
  }
  // The last argument stores an expandable string, where SetClass stores a plain one, so the
  // lookup is tried with both kinds.
  void SetUnknown(const std::string& command) {
    ASSERT_TRUE(Registry::CreateKey(RootKey::HKCR, "Unknown\\shell\\openas\\command"));
    ASSERT_TRUE(Registry::SetString(RootKey::HKCR, "Unknown\\shell\\openas\\command", "", command, true));
  }
  void Write(const std::string& rel, const std::string& text) { WriteFileBytes(root_ / rel, text); }
  // `exec` goes into the entry as it is, so the caller must already have quoted it and doubled its
  // "%" signs.
  void App(const std::string& rel, const std::string& exec) {
    Write(rel, "[Desktop Entry]\nType=Application\nName=T\nExec=" + exec + "\n");
  }
  // The script writes its arguments one to a line into a ".part" file and renames it when done, so
  // a test that sees the output file sees all of it. mv is called by its full path because $PATH
  // holds nothing but the test's own folder.
  void FakeProgram(const std::string& name) {
    Write("bin/" + name,
          "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$QLX_FAKE_OUT.part\"\n/bin/mv \"$QLX_FAKE_OUT.part\" \"$QLX_FAKE_OUT\"\n");
    ::chmod((root_ / "bin" / name).c_str(), 0755);
  }

  // Must stay the first member: members are initialized in the order of their declaration, and the
  // environment values below are built from this path.
  fs::path root_;
  ScopedRegistryFolder reg_;
  ScopedEnv dataHome_, dataDirs_, configHome_, configDirs_, desktop_, browser_, path_, windows_;
};

TEST_F(AssocWorld, RegistryCommandTemplates) {
  struct Case { std::string tmpl, path; Args want; };
  const Case cases[] = {
      {"/usr/bin/editor \"%1\"", "/tmp/a b.txt", {"/usr/bin/editor", "/tmp/a b.txt"}},
      {"viewer", "/tmp/a.txt", {"viewer", "/tmp/a.txt"}},  // no %1: the path as one more argument
      {"ed %1 -n %1", "/t/x.txt", {"ed", "/t/x.txt", "-n", "/t/x.txt"}},
      {"ed \"%1\"", "/t/x%1y.txt", {"ed", "/t/x%1y.txt"}},  // inserted once, not scanned again
      {"ed --file=%1 %L %*", "/t/x.txt", {"ed", "--file=/t/x.txt", "/t/x.txt", "/t/x.txt"}},
      {"%SystemRoot%/notepad %1", "/t/x.txt", {"/win/dir/notepad", "/t/x.txt"}},
      {"%systemroot%/notepad %1", "/t/x.txt", {"%systemroot%/notepad", "/t/x.txt"}},
      // The Windows folder goes into the template's text only, never into the path.
      {"ed %1", "/t/%SystemRoot%.txt", {"ed", "/t/%SystemRoot%.txt"}},
      // Quotes, blanks and backslashes of the path never make more arguments.
      {"ed \"%1\"", "/t/x\" --injected=1 \"y.txt", {"ed", "/t/x\" --injected=1 \"y.txt"}},
      {"ed %1", "/t/a b\\\" c.txt", {"ed", "/t/a b\\\" c.txt"}},
  };
  for (const Case& c : cases) {
    // Each pass overwrites the command of the same class, so a case sees its own template and not
    // the one before.
    SetClass(".txt", "txtfile", &c.tmpl);
    std::string ext;
    EXPECT_EQ(FindOpenCommand(c.path, &ext), c.want) << c.tmpl;
    EXPECT_EQ(ext, ".txt");
  }
}

TEST_F(AssocWorld, ExtensionAndUnknownFallback) {
  const std::string tgz = "untar %1";
  SetClass(".gz", "gzfile", &tgz);
  std::string ext;
  // The extension starts at the last ".", so ".tar.gz" is looked up as ".gz".
  EXPECT_EQ(FindOpenCommand("/p/a.tar.gz", &ext), (Args{"untar", "/p/a.tar.gz"}));
  EXPECT_EQ(ext, ".gz");
  // Empty because all sources fail here: no class, no "Unknown" command yet, no MIME data and no
  // xdg-open.
  EXPECT_EQ(FindOpenCommand("/p/README", &ext), Args{});
  EXPECT_EQ(ext, "/p/README");  // no ".": the whole path

  SetUnknown("%SystemRoot%/chooser \"%1\"");
  // No association at all, a class without a command, and an empty class name
  // all end at the "Unknown" type's command.
  EXPECT_EQ(FindOpenCommand("/p/a.xyz", &ext), (Args{"/win/dir/chooser", "/p/a.xyz"}));
  SetClass(".noc", "nocmdfile", nullptr);
  EXPECT_EQ(FindOpenCommand("/p/a.noc", &ext), (Args{"/win/dir/chooser", "/p/a.noc"}));
  SetClass(".empty", "", nullptr);
  EXPECT_EQ(FindOpenCommand("/p/a.empty", &ext), (Args{"/win/dir/chooser", "/p/a.empty"}));
  // A null `extension` is allowed, and a type with its own command still wins now that "Unknown"
  // has one.
  EXPECT_EQ(FindOpenCommand("/p/a.gz", nullptr), (Args{"untar", "/p/a.gz"}));
}

TEST_F(AssocWorld, FreedesktopDefaultApplicationAfterTheRegistry) {
  // A line is weight, type and glob, with optional flags. "cs" makes a glob case-sensitive, so
  // "*.QLT" does not take "a b.qlt".
  Write("data/mime/globs2",
        "# comment\n50:text/x-qlxtest:*.qlt\n50:application/x-qlxsub:*.qls\n"
        "60:text/x-qlxlong:*.long.qlt\n40:text/x-other:*.QLT:cs\n");
  // The child type comes first, then its parent: what opens x-qlxtest may also open x-qlxsub.
  Write("data/mime/subclasses", "application/x-qlxsub text/x-qlxtest\n");
  // Covers the field codes in one line: "%f" is the file's place, "%i" vanishes, "%c" becomes
  // empty text and "%%x" is a literal "%x".
  App("data/applications/qlxview.desktop", "qlxview --open %f %i --name=%c %%x");
  App("sysdata/applications/long.desktop", "\"/opt/Long App/run\" %U");
  App("sysdata/applications/plain.desktop", "plainview");
  // The first id of x-qlxtest has no desktop entry, so the lookup has to pass on to the second.
  Write("config/mimeapps.list",
        "[Default Applications]\ntext/x-qlxtest=missing.desktop;qlxview.desktop;\n"
        "text/x-qlxlong=long.desktop\n");
  // Names an application for text/plain in the cache, not in mimeapps.list, so the lookup must
  // read both.
  Write("sysdata/applications/mimeinfo.cache", "[MIME Cache]\ntext/plain=plain.desktop;\n");

  std::string ext;
  EXPECT_EQ(FindOpenCommand("/p/a b.qlt", &ext), (Args{"qlxview", "--open", "/p/a b.qlt", "--name=", "%x"}));
  // The longer glob of the same weight wins; a parent type's application serves a child type.
  EXPECT_EQ(FindOpenCommand("/p/c.long.qlt", &ext), (Args{"/opt/Long App/run", "/p/c.long.qlt"}));
  // "d.QLS" matches "*.qls" in spite of its case. Its type has no application of its own, so the
  // parent's qlxview is used.
  EXPECT_EQ(FindOpenCommand("/p/d.QLS", &ext), (Args{"qlxview", "--open", "/p/d.QLS", "--name=", "%x"}));
  // Any text type falls back to text/plain; an Exec without a file gets one.
  Write("data/mime/globs2", "50:text/x-qlxtest:*.qlt\n50:text/x-unhandled:*.unh\n");
  // Also shows that a globs2 rewritten while the process runs is noticed: ".unh" was unknown to
  // the file before.
  EXPECT_EQ(FindOpenCommand("/p/e.unh", &ext), (Args{"plainview", "/p/e.unh"}));

  // The registry comes first.
  const std::string reg = "regview %1";
  // The globs and qlxview still cover ".qlt" at this point, so the result can change only through
  // the registry.
  SetClass(".qlt", "qltfile", &reg);
  EXPECT_EQ(FindOpenCommand("/p/a.qlt", &ext), (Args{"regview", "/p/a.qlt"}));
  // So does its "Unknown" command, before the desktop's answer.
  SetUnknown("chooser %1");
  EXPECT_EQ(FindOpenCommand("/p/e.unh", &ext), (Args{"chooser", "/p/e.unh"}));
}

TEST_F(AssocWorld, XdgOpenIsTheLastResort) {
  std::string ext;
  EXPECT_EQ(FindOpenCommand("/p/f.nothing", &ext), Args{});
  FakeProgram("xdg-open");
  // The blank in the name checks that the path stays one argument here too.
  EXPECT_EQ(FindOpenCommand("/p/f g.nothing", &ext), (Args{"xdg-open", "/p/f g.nothing"}));
  EXPECT_TRUE(FindTypeOpenCommand(".nothing").empty());  // a type lookup has no last resort
}

TEST_F(AssocWorld, TypeOpenCommandForTheBrowser) {
  EXPECT_TRUE(FindTypeOpenCommand(".html").empty());
  {
    const std::string b = "firefox:chromium";
    ScopedEnv browser("BROWSER", b);
    // Shown() writes the file's place as "%1". The command has no "%s", so the place is added as a
    // last argument.
    EXPECT_EQ(FindTypeOpenCommand(".html").Shown(), (Args{"firefox", "%1"}));
    EXPECT_EQ(FindTypeOpenCommand(".HTM").Shown(), (Args{"firefox", "%1"}));
    // $BROWSER is still set but is asked for web page types alone, and no MIME data exists yet.
    EXPECT_TRUE(FindTypeOpenCommand(".txt").empty());
  }
  {
    const std::string b = "lynx -dump %s %%";
    ScopedEnv browser("BROWSER", b);
    // "%s" in the middle is the place, so none is added at the end; "%%" comes out as a plain "%".
    EXPECT_EQ(FindTypeOpenCommand(".html").Shown(), (Args{"lynx", "-dump", "%1", "%"}));
  }
  Write("data/mime/globs2", "50:text/html:*.html\n50:text/html:*.htm\n");
  App("data/applications/web.desktop", "webby %u");
  // No default is named for text/html, so the added association has to supply the application.
  Write("data/applications/mimeapps.list", "[Added Associations]\ntext/html=web.desktop\n");
  // $BROWSER must be out of scope by now, as it would win over the desktop entry.
  EXPECT_EQ(FindTypeOpenCommand(".htm").Shown(), (Args{"webby", "%1"}));
  // The registry first, "%1" left in place and "%SystemRoot%" expanded.
  const std::string cmd = "\"%SystemRoot%/iexplore\" -nohome \"%1\"";
  SetClass(".html", "htmlfile", &cmd);
  EXPECT_EQ(FindTypeOpenCommand(".html").Shown(), (Args{"/win/dir/iexplore", "-nohome", "%1"}));
  SetUnknown("chooser %1");
  EXPECT_TRUE(FindTypeOpenCommand(".xyz").empty());  // "Unknown" is not consulted
}

TEST_F(AssocWorld, RemovedAndHiddenApplicationsAreSkipped) {
  Write("data/mime/globs2", "50:text/x-q:*.q\n");
  App("sysdata/applications/a.desktop", "aview %f");
  Write("sysdata/applications/b.desktop", "[Desktop Entry]\nType=Application\nHidden=true\nExec=bview %f\n");
  Write("sysdata/applications/c.desktop", "[Desktop Entry]\nType=Application\nTryExec=/no/such\nExec=cview %f\n");
  App("sysdata/applications/kde/d.desktop", "dview %f");
  // The order matters: b is hidden and c's TryExec does not exist, so both must be passed over to
  // reach a. The entry in kde/ is not listed and cannot be found through this cache.
  Write("sysdata/applications/mimeinfo.cache", "[MIME Cache]\ntext/x-q=b.desktop;c.desktop;a.desktop;\n");
  std::string ext;
  EXPECT_EQ(FindOpenCommand("/p/x.q", &ext), (Args{"aview", "/p/x.q"}));
  Write("config/mimeapps.list", "[Removed Associations]\ntext/x-q=a.desktop\n");
  // With a removed, b and c are still unusable and there is no xdg-open, so nothing is left.
  EXPECT_EQ(FindOpenCommand("/p/x.q", &ext), Args{});
  // A desktop id with "-" may name a subfolder.
  Write("config/mimeapps.list", "[Default Applications]\ntext/x-q=kde-d.desktop\n");
  // The rewritten list no longer removes a, yet the default application goes before the cache.
  // "kde-d.desktop" is found as "kde/d.desktop".
  EXPECT_EQ(FindOpenCommand("/p/x.q", &ext), (Args{"dview", "/p/x.q"}));
}

TEST(ExecLine, ToCommandTemplate) {
  // `want` is nullopt where the line must be refused: a quote that never closes, or "%i" alone,
  // which leaves no program to run.
  struct Case { std::string exec; std::optional<Args> want; };
  const Case cases[] = {
      {"foo %f", Args{"foo", "%1"}},
      {"\"/opt/My App/bin\" --x %U", Args{"/opt/My App/bin", "--x", "%1"}},
      {"app --file=%f", Args{"app", "--file=%1"}},
      {"app %i %k -- 50%% \"a %% b\"", Args{"app", "--", "50%", "a % b", "%1"}},
      {"app", Args{"app", "%1"}},
      {"sh -c \"echo \\\"\\$x\\\" \\\\ \"", Args{"sh", "-c", "echo \"$x\" \\ ", "%1"}},
      {"\"unterminated", std::nullopt},
      {"%i", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto tmpl = xdg::ExecToCommandTemplate(c.exec);
    // A refused line is turned into nullopt, so that it cannot pass for a template without
    // arguments.
    EXPECT_EQ(tmpl ? std::optional<Args>(tmpl->Shown()) : std::nullopt, c.want) << c.exec;
  }
  // A literal "%1" of the line (written "%%1") is text, not the file's place.
  const auto literal = xdg::ExecToCommandTemplate("app --x=%%1 %f");
  ASSERT_TRUE(literal);
  // Shown() would print both the literal and the place as "%1"; Expand tells them apart, since
  // only the place takes the path.
  EXPECT_EQ(literal->Expand("/p/f"), (Args{"app", "--x=%1", "/p/f"}));
}

TEST(ExecLine, QuoteExecRoundTrips) {
  const Args args = {"/opt/a b/prog", "50%", "x\"y", "$HOME", "back\\slash", "plain"};
  const std::string exec = xdg::QuoteExec(args);
  // Blanks, quotes, "$" and backslashes put an argument in quotes; a "%" is doubled but needs
  // none, so "50%" becomes 50%% and "plain" stays bare.
  EXPECT_EQ(exec, "\"/opt/a b/prog\" 50%% \"x\\\"y\" \"\\$HOME\" \"back\\\\slash\" plain");
  const auto tmpl = xdg::ExecToCommandTemplate(exec);
  ASSERT_TRUE(tmpl);
  Args back = tmpl->Expand("/p/f");
  // One more than was written: the line has no field code, so the parser adds the file's place at
  // the end.
  ASSERT_EQ(back.size(), args.size() + 1);
  EXPECT_EQ(back.back(), "/p/f");
  back.pop_back();
  EXPECT_EQ(back, args);
}

// The way a shortcut is written and read back: an argument vector through
// QuoteExec and a desktop entry's string escaping comes back unchanged.
TEST_F(AssocWorld, ArgumentsRoundTripThroughADesktopEntry) {
  const Args cases[] = {
      {"/opt/a b/prog", "x\"y", "50%", "", "-n"},
      // Found by xdg_files_fuzz (xdg_seeds/regression-bare-control-characters):
      // bare control characters were trimmed away by the reader.
      {"\r", "\r"},
      {"prog", "\x01", " lead", "trail\t", "new\nline", "\x7f"},
  };
  for (const Args& args : cases) {
    // Two layers of escaping, which the reader must undo in reverse: QuoteExec for the command
    // line inside, DesktopEntryString for the entry's value outside. DesktopEntryExec takes off
    // the outer one and ExecToCommandTemplate the inner one.
    Write("data/applications/rt.desktop", "[Desktop Entry]\nType=Application\nName=R\nExec=" +
                                              DesktopEntryString(xdg::QuoteExec(args)) + "\n");
    const auto exec = xdg::DesktopEntryExec((root_ / "data/applications/rt.desktop").string());
    ASSERT_TRUE(exec) << args[0];
    const auto tmpl = xdg::ExecToCommandTemplate(*exec);
    ASSERT_TRUE(tmpl) << *exec;
    Args back = tmpl->Expand("/p/f");
    // Must stop the test here, as back() and pop_back() on an empty vector are undefined.
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(back.back(), "/p/f");
    back.pop_back();
    EXPECT_EQ(back, args) << *exec;
    // And as a Windows command line.
    EXPECT_EQ(SplitCommandLine(JoinCommandLine(args)), args);
  }
}

TEST_F(AssocWorld, ShellFolders) {
  // Stored values are used as they are (an expandable one is not expanded).
  ASSERT_TRUE(Registry::CreateKey(RootKey::HKCU, kShellFoldersKey));
  ASSERT_TRUE(Registry::SetString(RootKey::HKCU, kShellFoldersKey, "Programs", "%HOME%/menu", true));
  ASSERT_TRUE(Registry::SetDword(RootKey::HKCU, kShellFoldersKey, "Start Menu", 3));
  // The value was stored as "Programs", so its name is matched without case.
  EXPECT_EQ(ShellFolder("programs"), "%HOME%/menu");
  // A value of the wrong type ends the lookup; the default folder is used only once the value is
  // gone, as the next steps show.
  EXPECT_EQ(ShellFolder("Start Menu"), std::nullopt);  // not a string
  ASSERT_TRUE(Registry::DeleteValue(RootKey::HKCU, kShellFoldersKey, "Start Menu"));
  EXPECT_EQ(ShellFolder("Start Menu"), (root_ / "data" / "applications").string());
  // A folder with neither a stored value nor a default gives nullopt, not a guessed path.
  EXPECT_EQ(ShellFolder("Fonts"), std::nullopt);

  const std::string home = NoFinal(HomeFolder());
  {
    const std::string d = "/some/desk/";
    ScopedEnv desk("XDG_DESKTOP_DIR", d);
    // The environment variable goes before the defaults, and its final slash is dropped.
    EXPECT_EQ(ShellFolder("Desktop"), "/some/desk");
  }
  ScopedEnv desk("XDG_DESKTOP_DIR", nullptr);
  EXPECT_EQ(ShellFolder("Desktop"), home + "/Desktop");
  Write("config/user-dirs.dirs", "# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
  // With the variable unset, user-dirs.dirs decides, and the "$HOME" in it is expanded, unlike the
  // "%HOME%" of a registry value.
  EXPECT_EQ(ShellFolder("DESKTOP"), home + "/Schreibtisch");
}

TEST_F(AssocWorld, ShortcutsAreDesktopEntries) {
  EXPECT_EQ(ShortcutPath("/a/b", "Quillseal Verifier"), "/a/b/Quillseal Verifier.desktop");
  EXPECT_EQ(ShortcutPath("/a/b/", "Help"), "/a/b/Help.desktop");

  const fs::path dir = root_ / "menu";
  fs::create_directories(dir);
  Write("inst/UninstallQLX", "#!/bin/sh\n");
  ::chmod((root_ / "inst" / "UninstallQLX").c_str(), 0755);
  Write("inst/ReadMe.txt", "read me");
  const std::string uninstaller = (root_ / "inst" / "UninstallQLX").string();
  // The blank forces quotes and the "%" has to be doubled in the Exec line, so this one name tests
  // both.
  const std::string log = (root_ / "inst" / "deinst 100%.lst").string();

  const std::string link = ShortcutPath(dir.string(), "Uninstall");
  // The arguments are passed as one command line, so the log's path needs its own quotes to stay a
  // single argument.
  ASSERT_TRUE(CreateShortcutFile(link, uninstaller, "\"" + log + "\"", "Uninstall"));
  struct stat st{};
  ASSERT_EQ(::stat(link.c_str(), &st), 0);
  // The mask keeps the permission bits and drops the file type that st_mode also holds.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  const std::string text = ReadFileBytes(link);
  // rfind from position 0 can match only at the start, so this checks a prefix.
  EXPECT_EQ(text.rfind("[Desktop Entry]\nType=Application\n", 0), 0u) << text;
  EXPECT_NE(text.find("\nName=Uninstall\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nComment=Uninstall\n"), std::string::npos) << text;
  // Read back the way a desktop reads it: the same program and arguments.
  const auto exec = xdg::DesktopEntryExec(link);
  ASSERT_TRUE(exec);
  const auto tmpl = xdg::ExecToCommandTemplate(*exec);
  ASSERT_TRUE(tmpl);
  // The final "%1" is not in the shortcut; the parser adds it because the line has no field code.
  const Args want = {uninstaller, log, "%1"};
  EXPECT_EQ(tmpl->Shown(), want) << text;

  // A document is opened through xdg-open.
  const std::string readme = ShortcutPath(dir.string(), "ReadMe");
  // The line break in the description must be written as "\n" in the entry, as a raw one would end
  // the Name line early.
  ASSERT_TRUE(CreateShortcutFile(readme, (root_ / "inst" / "ReadMe.txt").string(), "", "Read\nMe"));
  const std::string rtext = ReadFileBytes(readme);
  EXPECT_NE(rtext.find("\nName=Read\\nMe\n"), std::string::npos) << rtext;
  EXPECT_NE(rtext.find("\nExec=xdg-open " + (root_ / "inst" / "ReadMe.txt").string() + "\n"),
            std::string::npos)
      << rtext;

  // The folder "no" was never created, so the file cannot be written and the call must report it.
  EXPECT_FALSE(CreateShortcutFile((root_ / "no" / "x.desktop").string(), uninstaller, "", "x"));
  EXPECT_FALSE(CreateShortcutFile(link, "", "", "x"));
}

TEST_F(AssocWorld, OpenFolderWindowStartsXdgOpen) {
  EXPECT_FALSE(OpenFolderWindow("/tmp"));  // no xdg-open on this $PATH
  FakeProgram("xdg-open");
  const std::string out = (root_ / "opened").string();
  ScopedEnv fake("QLX_FAKE_OUT", out);
  // The blank and the final slash must both reach xdg-open unchanged, as one argument.
  const std::string folder = (root_ / "menu dir").string() + "/";
  ASSERT_TRUE(OpenFolderWindow(folder));
  // The program runs on its own after the call returns, so wait for its output, at most 1000 times
  // 10 ms, about 10 seconds.
  for (int i = 0; i < 1000 && !fs::exists(out); ++i) usleep(10000);
  EXPECT_EQ(ReadFileBytes(out), folder + "\n");
}

}  // namespace
}  // namespace qlx::platform
