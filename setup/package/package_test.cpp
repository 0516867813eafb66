// The package as a user gets it: the setup folder that the build lays out,
// installed unattended into this test's own world, checked file by file and
// key by key, used, and removed again by the uninstaller.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/registry.h"
#include "platform/verb_entries.h"
#include "setup/install/setup_fixture.h"
#include "testing/run_program.h"
#include "testing/test_world.h"
#include "trust/trusted_list.h"

namespace qlx::setup {
namespace {

namespace fs = std::filesystem;
using platform::Registry;
using platform::RootKey;
using qlx::testing::FreshDir;
using qlx::testing::ReadFileBytes;
using qlx::testing::RunProgram;
using testing::LogLines;

const char kEntry[] = "Software\\microsoft\\windows\\CurrentVersion\\Uninstall\\QLX Verifier";

// The uninstaller's command `args` (the program, then its log) in its
// unattended mode: Yes to the removal, and to the settings question as
// `removeSettings` says.
std::vector<std::string> Unattended(std::vector<std::string> args, bool removeSettings) {
  if (removeSettings) args.insert(args.begin() + 1, "--remove-settings");
  args.insert(args.begin() + 1, "--unattended");
  return args;
}

fs::path PackageDir() { return qlx::testing::BuildDir() / "package"; }
fs::path StageDir() { return qlx::testing::BuildDir() / "package-stage"; }
fs::path Desktop() { return std::getenv("XDG_DESKTOP_DIR"); }
fs::path Applications() { return fs::path(std::getenv("XDG_DATA_HOME")) / "applications"; }
fs::path Windows() { return std::getenv("QLX_WINDOWS_DIR"); }

// The files the archive carries, as names relative to the installation folder.
std::vector<std::string> PackedFiles() {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(StageDir())) {
    if (e.is_regular_file()) names.push_back(fs::relative(e.path(), StageDir()).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(PackageDir() / "setup") || !fs::exists(PackageDir() / "data1.qlz"))
      GTEST_SKIP() << "the package is not built (target package)";
    fs::remove_all(Desktop());
    fs::remove_all(Applications());
    fs::create_directories(Desktop());
    install = FreshDir("home-of") / "QLX Verifier";
  }
  qlx::testing::ProgramRun Setup(const fs::path& setupFolder, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {(setupFolder / "setup").string(), "--unattended", "--dir", install.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunProgram(args);
  }
  std::string In(const std::string& name) const { return (install / name).string(); }
  fs::path install;
};

TEST_F(PackageTest, InstallUseAndUninstall) {
  const auto run = Setup(PackageDir());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("Installation Complete"), std::string::npos) << run.err;

  // Every packed file, as packed; the two programs runnable.
  const std::vector<std::string> packed = PackedFiles();
  ASSERT_FALSE(packed.empty());
  for (const std::string& name : packed) {
    ASSERT_TRUE(fs::exists(install / name)) << name;
    EXPECT_EQ(ReadFileBytes(install / name), ReadFileBytes(StageDir() / name)) << name;
  }
  for (const char* program : {"qlver", "qlcheck"}) {
    if (fs::exists(install / program)) {
      EXPECT_EQ(access(In(program).c_str(), X_OK), 0) << program;
    }
  }
  ASSERT_TRUE(fs::exists(install / "qlcheck"));
  EXPECT_TRUE(fs::exists(install / "help" / "index.html"));
  EXPECT_TRUE(fs::exists(install / "ReadMe.txt"));

  // The installed Trusted List is the package's, the list of the built-in code.
  EXPECT_EQ(ReadFileBytes(install / "trust.db"), ReadFileBytes(PackageDir() / "Trust.db"));
  ListBlock code{};
  ASSERT_EQ(ListCodeOfFile(In("trust.db"), &code), 0);
  EXPECT_EQ(ListCodeText(code), DefaultListCode());

  // The uninstaller, its entry and the verb.
  const std::string uninstaller = (Windows() / "UninstallQLX").string();
  ASSERT_TRUE(fs::exists(uninstaller));
  const std::string log = In("deinst.lst");
  EXPECT_EQ(Registry::GetString(RootKey::HKLM, kEntry, "DisplayName"), "Quillseal Verifier");
  const auto command = Registry::GetString(RootKey::HKLM, kEntry, "UninstallString");
  ASSERT_TRUE(command.has_value());
  EXPECT_EQ(*command, "\"" + uninstaller + "\" " + log);
  EXPECT_EQ(Registry::GetString(RootKey::HKCR, "*\\shell\\checksig", ""), "&Verify Signature");
  EXPECT_EQ(Registry::GetString(RootKey::HKCR, "*\\shell\\checksig\\command", ""), "\"" + In("qlver") + "\" \"%1\"");

  // The desktop entries.
  const fs::path menu = Applications() / "QLX Verifier";
  // No Start-menu item beside the submenu's: here both menus are one.
  EXPECT_FALSE(fs::exists(Applications() / "Quillseal Verifier.desktop"));
  const std::vector<fs::path> entries = {Desktop() / "Quillseal Verifier.desktop",
                                         menu / "Quillseal Verifier.desktop", menu / "Quillseal Verifier ReadMe.desktop",
                                         menu / "Quillseal Verifier Help.desktop", menu / "Uninstall Quillseal Verifier.desktop"};
  for (const fs::path& e : entries) {
    ASSERT_TRUE(fs::exists(e)) << e;
    EXPECT_EQ(ReadFileBytes(e).rfind("[Desktop Entry]\n", 0), 0u) << e;
  }
  EXPECT_NE(ReadFileBytes(entries[0]).find("Exec=" + platform::detail::QuoteArgument(In("qlver"), false)),
            std::string::npos);
  // The verb as the file managers show it, starting the installed verifier.
  for (const platform::VerbEntry& e : platform::VerbEntries(In("qlver"))) EXPECT_EQ(ReadFileBytes(e.path), e.text) << e.path;

  // The log, in the order of the installation.
  std::vector<std::string> expected = {"Name:Quillseal Verifier"};
  const std::vector<std::string> lines = LogLines(log);
  // Extracted files come in the archive's order; compare them as a set.
  std::vector<std::string> extracted(lines.begin() + 1, lines.begin() + 1 + static_cast<long>(packed.size()));
  std::sort(extracted.begin(), extracted.end());
  std::vector<std::string> expectedExtracted;
  for (const std::string& name : packed) expectedExtracted.push_back("File:" + In(name));
  std::sort(expectedExtracted.begin(), expectedExtracted.end());
  EXPECT_EQ(extracted, expectedExtracted);
  const std::vector<std::string> rest(lines.begin() + 1 + static_cast<long>(packed.size()), lines.end());
  const std::vector<std::string> verbEntries = platform::VerbEntryPaths();
  EXPECT_EQ(rest, (std::vector<std::string>{
                      "File:" + In("trust.db"),
                      std::string("HKLM:") + kEntry,
                      "HKCR:*\\shell\\checksig\\command",
                      "HKCR:*\\shell\\checksig",
                      "File:" + verbEntries[0],
                      "File:" + verbEntries[1],
                      "File:" + verbEntries[2],
                      "File:" + verbEntries[3],
                      "File:" + entries[0].string(),
                      "Dire:" + menu.string() + "/",
                      "File:" + entries[1].string(),
                      "File:" + entries[2].string(),
                      "File:" + entries[3].string(),
                      "File:" + entries[4].string(),
                      "UKCU:Software\\Corvanta\\QLX Verifier\\QLVER\\Recent File List",
        "UKCU:Software\\Corvanta\\QLX Verifier\\QLVER\\QLX Verifier",
                      "UKCU:Software\\Corvanta\\QLX Verifier\\QLVER",
                      "UKCU:Software\\Corvanta\\QLX Verifier",
                  }));
  EXPECT_EQ(lines.front(), "Name:Quillseal Verifier");

  // The installed checker gives the report the built one gives.
  if (const auto ref = qlx::testing::ReferenceDir()) {
    const std::string manifest = ReadFileBytes(*ref / "manifest.json");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(manifest, m, std::regex("\"signatureId\": \"([^\"]+)\"[^}]*\"file\": \"([^\"]+)\"")));
    const std::string signed_ = (*ref / m[2].str()).string();
    const auto installed = RunProgram({In("qlcheck"), signed_});
    const auto built = RunProgram({qlx::testing::BuiltProgram("qlcheck"), signed_});
    EXPECT_NE(installed.out.find("Signature ID:\t" + m[1].str()), std::string::npos) << installed.out << installed.err;
    EXPECT_EQ(installed.out, built.out);
    EXPECT_EQ(installed.exitCode, built.exitCode);
  } else {
    std::cout << "reference folder absent: the installed qlcheck is not run on a reference file\n";
  }

  // The verifier's settings as a run of it leaves them (the user entries).
  ASSERT_TRUE(Registry::CreateKey(RootKey::HKCU, "Software\\Corvanta\\QLX Verifier\\qlver\\QLX Verifier"));
  ASSERT_TRUE(Registry::CreateKey(RootKey::HKCU, "Software\\Corvanta\\QLX Verifier\\qlver\\Recent File List"));
  ASSERT_TRUE(Registry::SetString(RootKey::HKCU, "Software\\Corvanta\\QLX Verifier\\qlver\\Recent File List",
                                  "File1", "/home/someone/checked.txt"));
  ASSERT_TRUE(Registry::CreateKey(RootKey::HKCU, "Software\\Corvanta\\Other Product"));
  // A Trusted List of the user's own, in the folder the verifier gives each user.
  qlx::testing::WriteFileBytes(install / "someone" / "trust.db", std::string("\0\0", 2));

  // The uninstaller, started as the uninstall entry says, answered Yes, Yes.
  const auto removed = RunProgram(Unattended(platform::SplitCommandLine(*command), true));
  EXPECT_EQ(removed.exitCode, 0) << removed.err;
  for (const std::string& line : lines) {
    if (line.rfind("File:", 0) == 0 || line.rfind("Dire:", 0) == 0) {
      EXPECT_FALSE(fs::exists(line.substr(5))) << line;
    }
  }
  EXPECT_FALSE(Registry::KeyExists(RootKey::HKLM, kEntry));
  EXPECT_FALSE(Registry::KeyExists(RootKey::HKCR, "*\\shell\\checksig"));
  // Yes to the settings removes all of the verifier's, its recent files too,
  // and nothing beside them.
  EXPECT_FALSE(Registry::KeyExists(RootKey::HKCU, "Software\\Corvanta\\QLX Verifier"));
  EXPECT_TRUE(Registry::KeyExists(RootKey::HKCU, "Software\\Corvanta\\Other Product"));
  Registry::DeleteKey(RootKey::HKCU, "Software\\Corvanta\\Other Product");
  EXPECT_FALSE(fs::exists(log));
  // What the log never listed stays: the folder, the user's own list.
  EXPECT_TRUE(fs::is_directory(install));
  EXPECT_TRUE(fs::exists(install / "someone" / "trust.db"));
}

TEST_F(PackageTest, ATrustedListAlreadyInTheFolderOutlivesTheUninstaller) {
  qlx::testing::WriteFileBytes(install / "trust.db", "kept");
  const auto run = Setup(PackageDir(), {"--no-desktop", "--no-start-menu"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_FALSE(fs::exists(Desktop() / "Quillseal Verifier.desktop"));
  EXPECT_FALSE(fs::exists(Applications() / "Quillseal Verifier.desktop"));
  EXPECT_TRUE(fs::exists(Applications() / "QLX Verifier" / "Uninstall Quillseal Verifier.desktop"));
  const auto removed = RunProgram(Unattended({(Windows() / "UninstallQLX").string(), In("deinst.lst")}, false));
  EXPECT_EQ(removed.exitCode, 0) << removed.err;
  EXPECT_FALSE(fs::exists(install / "qlcheck"));
  EXPECT_FALSE(fs::exists(install / "deinst.lst"));
  EXPECT_EQ(ReadFileBytes(install / "trust.db"), "kept");
}

// A copy of the package whose last member's data is changed.
fs::path DamagedPackage() {
  const fs::path copy = FreshDir("damaged-package");
  for (const char* name : {"setup", "data1.qlz", "Trust.db", "UninstallQLX"})
    fs::copy_file(PackageDir() / name, copy / name, fs::copy_options::overwrite_existing);
  std::string zip = ReadFileBytes(copy / "data1.qlz");
  const std::size_t last = zip.rfind(std::string("PK\3\4", 4));
  EXPECT_NE(last, std::string::npos);
  const std::size_t nameLength = static_cast<unsigned char>(zip[last + 26]) | (static_cast<unsigned char>(zip[last + 27]) << 8);
  const std::size_t extraLength = static_cast<unsigned char>(zip[last + 28]) | (static_cast<unsigned char>(zip[last + 29]) << 8);
  const std::size_t data = last + 30 + nameLength + extraLength;
  EXPECT_LT(data + 8, zip.size());
  for (std::size_t i = data; i < data + 8 && i < zip.size(); ++i) zip[i] = static_cast<char>(zip[i] ^ 0x5A);
  qlx::testing::WriteFileBytes(copy / "data1.qlz", zip);
  return copy;
}

// The Exec line of a desktop entry as the desktop starts it: string escapes
// undone, split by its quoting rules, "%%" read as "%".
std::vector<std::string> ExecArguments(const fs::path& entry) {
  std::ifstream in(entry);
  std::string line, exec;
  while (std::getline(in, line))
    if (line.rfind("Exec=", 0) == 0) exec = line.substr(5);
  std::string value;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    if (exec[i] == '\\' && i + 1 < exec.size()) {
      const char c = exec[++i];
      value += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    } else {
      value += exec[i];
    }
  }
  std::vector<std::string> args;
  std::string arg;
  bool inArg = false, quoted = false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '%' && i + 1 < value.size() && value[i + 1] == '%') {
      arg += value[++i];
      inArg = true;
    } else if (quoted) {
      if (c == '\\' && i + 1 < value.size()) arg += value[++i];
      else if (c == '"') quoted = false;
      else arg += c;
    } else if (c == ' ') {
      if (inArg) args.push_back(arg);
      arg.clear();
      inArg = false;
    } else {
      inArg = true;
      if (c == '"') quoted = true;
      else arg += c;
    }
  }
  if (inArg) args.push_back(arg);
  return args;
}

TEST_F(PackageTest, ADamagedArchiveIsRolledBack) {
  const fs::path copy = DamagedPackage();
  const auto run = Setup(copy);
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_NE(run.err.find("Installation Error"), std::string::npos) << run.err;
  // Files were extracted before the damaged one; none of them stays.
  for (const std::string& name : PackedFiles()) EXPECT_FALSE(fs::exists(install / name)) << name;
  EXPECT_FALSE(fs::exists(install / "deinst.lst"));
  EXPECT_FALSE(Registry::KeyExists(RootKey::HKLM, kEntry));
}

// The package's own programs with an archive of the test's: unattended,
// every refusal and every failing member is told on standard error with the
// member's name and the reason, and the exit code says whether anything had
// to be rolled back (1) or nothing was written at all (2). Either way no file
// stays in the installation folder and nothing outside it changed: not the
// registry, the menus, the desktop nor the Windows folder.
TEST_F(PackageTest, UnattendedOutputNamesTheMemberAndTheReason) {
  using testing::Member;
  std::vector<Member> wrapped = testing::SampleMembers();  // 69,998 members: the 16-bit count says 4,462
  while (wrapped.size() < 69998) wrapped.emplace_back("more/" + std::to_string(wrapped.size()), "");
  const std::string longName = "res/" + std::string(256, 'n');
  const std::string controlLast = "res/" + std::string(255, 'n') + "\\x1B";  // as shown: 260 bytes, the last ESC
  struct Case {
    const char* what;
    std::vector<Member> members;  // after the sample members, unless `replace`
    bool replace;
    int exitCode;
    std::vector<std::string> said;  // each on standard error
  };
  const std::vector<Case> cases = {
      {"a name too long for the file system", {Member(longName, "x")}, false, 1,
       {"setup: Installation Error: Error installing Quillseal Verifier.",
        "\n\n" + longName + ": it cannot be created: the name is too long for the file system.\n"}},
      {"a file where a folder must go", {Member("res", "a file"), Member("res/icon.png", "x")}, false, 1,
       {"setup: Error Creating Directory: res\n", "setup: Installation Error: ",
        "\n\nres/icon.png: its folder res cannot be created: a file is where a folder must go.\n"}},
      {"the name \".\"", {Member(".", "x")}, false, 1,
       {"setup: Unsafe File Name!: .\n", "setup: Installation Error: ", "\n\n.: the name is \".\".\n"}},
      {"a name that ends in a control byte", {Member("notes\x01", "x")}, false, 1,
       {"setup: Unsafe File Name!: notes\\x01\n", "\n\nnotes\\x01: the name holds a control character.\n"}},
      {"the 260th byte of a name a control byte", {Member("res/" + std::string(255, 'n') + "\x1b", "x")}, false, 1,
       {"setup: Unsafe File Name!: " + controlLast + "\n", "\n\n" + controlLast + ": the name holds a control character.\n"}},
      {"an overlap chain", testing::OverlapChain(20, std::string(100000, 'A')), false, 1,
       {"setup: Damaged Archive!: chain0\nits compressed data end before their last block.\n",
        "\n\nchain0: its compressed data end before their last block.\n"}},
      {"a short declared compressed size", {testing::ShortDeclaredMember("short.txt", std::string(100000, 'A'))},
       false, 1,
       {"setup: Damaged Archive!: short.txt\nits compressed data end before their last block.\n",
        "\n\nshort.txt: its compressed data end before their last block.\n"}},
      {"a wrapped count", wrapped, true, 2,
       {"setup: Damaged Archive!: ",
        "data1.qlz\nits end record counts 4462 files, but its central directory holds 69998.\nNothing was installed.\n"}},
      {"an encrypted member", {Member("secret.txt", "xxxx", 0, 1)}, false, 2,
       {"setup: Encrypted File!: ", "data1.qlz\nsecret.txt: it is encrypted"}},
      {"an unknown method", {Member("packed.bz2", "BZh9", 12)}, false, 2,
       {"setup: Unknown Compression Method!: ",
        "data1.qlz\npacked.bz2: it is compressed by method 12; only stored (0) and Deflate (8) members can be "
        "read.\nNothing was installed.\n"}},
      {"no verifier", {Member("ReadMe.txt", "only this")}, true, 2,
       {"setup: Incomplete Archive!: ", "it does not hold the verifier program qlver.\nNothing was installed.\n"}},
      {"an empty archive", {}, true, 2,
       {"setup: Incomplete Archive!: ", "data1.qlz\nit holds no files.\nNothing was installed.\n"}},
  };
  for (const Case& c : cases) {
    std::vector<Member> members = c.replace ? std::vector<Member>() : testing::SampleMembers();
    members.insert(members.end(), c.members.begin(), c.members.end());
    const fs::path copy = FreshDir("crafted-package");
    for (const char* name : {"setup", "Trust.db", "UninstallQLX"})
      fs::copy_file(PackageDir() / name, copy / name, fs::copy_options::overwrite_existing);
    qlx::testing::WriteFileBytes(copy / "data1.qlz", testing::StoredZip(members));
    install = FreshDir("home-of") / "QLX Verifier";
    // The test's own folders (and the programs' output files) are left out.
    const fs::path fresh = qlx::testing::WorldRoot() / "fresh";
    const auto before = testing::WorldOutside({fresh});
    const auto run = Setup(copy);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.what << "\n" << run.err;
    for (const std::string& part : c.said) EXPECT_NE(run.err.find(part), std::string::npos) << c.what << ": " << part << "\n" << run.err;
    EXPECT_EQ(testing::WorldOutside({fresh}), before) << c.what;
    if (c.exitCode == 2) {
      EXPECT_FALSE(fs::exists(install)) << c.what;
    } else {
      for (const auto& e : fs::recursive_directory_iterator(install))
        EXPECT_FALSE(e.is_regular_file() || e.is_symlink()) << c.what << ": " << e.path();
    }
    EXPECT_FALSE(Registry::KeyExists(RootKey::HKLM, kEntry)) << c.what;
    EXPECT_FALSE(Registry::KeyExists(RootKey::HKCR, "*\\shell\\checksig")) << c.what;
  }
}

// Setup run again over a working installation fails (a damaged archive):
// the installation before it is left exactly as it was, still checks a
// file, and its uninstaller removes it completely.
TEST_F(PackageTest, AFailedReinstallLeavesTheFirstOneWorking) {
  ASSERT_EQ(Setup(PackageDir()).exitCode, 0);
  const std::string log = ReadFileBytes(install / "deinst.lst");
  const auto command = Registry::GetString(RootKey::HKLM, kEntry, "UninstallString");
  ASSERT_TRUE(command.has_value());
  std::vector<std::pair<fs::path, std::string>> before;
  for (const std::string& line : LogLines(install / "deinst.lst")) {
    if (line.rfind("File:", 0) == 0) before.emplace_back(line.substr(5), ReadFileBytes(line.substr(5)));
  }

  const auto failed = Setup(DamagedPackage());
  EXPECT_EQ(failed.exitCode, 1) << failed.err;
  EXPECT_EQ(ReadFileBytes(install / "deinst.lst"), log);
  for (const auto& [path, bytes] : before) {
    ASSERT_TRUE(fs::exists(path)) << path;
    EXPECT_TRUE(ReadFileBytes(path) == bytes) << path;
  }
  for (const auto& e : fs::recursive_directory_iterator(install))
    EXPECT_EQ(e.path().string().find(".qlx-old"), std::string::npos) << e.path();
  EXPECT_FALSE(fs::exists(install / "deinst.lst.new"));
  EXPECT_EQ(access(In("qlcheck").c_str(), X_OK), 0);
  EXPECT_EQ(Registry::GetString(RootKey::HKLM, kEntry, "UninstallString"), *command);
  EXPECT_TRUE(Registry::KeyExists(RootKey::HKCR, "*\\shell\\checksig\\command"));

  // The first one still checks a file.
  if (const auto ref = qlx::testing::ReferenceDir()) {
    const std::string manifest = ReadFileBytes(*ref / "manifest.json");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(manifest, m, std::regex("\"file\": \"([^\"]+)\"")));
    const std::string signed_ = (*ref / m[1].str()).string();
    const auto installed = RunProgram({In("qlcheck"), signed_});
    const auto built = RunProgram({qlx::testing::BuiltProgram("qlcheck"), signed_});
    EXPECT_EQ(installed.out, built.out);
    EXPECT_EQ(installed.exitCode, built.exitCode);
  }

  const auto removed = RunProgram(Unattended(platform::SplitCommandLine(*command), true));
  EXPECT_EQ(removed.exitCode, 0) << removed.err;
  for (const auto& [path, bytes] : before) EXPECT_FALSE(fs::exists(path)) << path;
  EXPECT_FALSE(fs::exists(install / "deinst.lst"));
  EXPECT_FALSE(fs::exists(Applications() / "QLX Verifier"));
  EXPECT_FALSE(Registry::KeyExists(RootKey::HKLM, kEntry));
  EXPECT_FALSE(Registry::KeyExists(RootKey::HKCR, "*\\shell\\checksig"));
}

// A folder whose path holds two blanks in a row, quotes and "%": the Uninstall
// menu entry, started as the desktop starts it, finds the log and removes
// the installation.
TEST_F(PackageTest, TheUninstallEntryWorksWhateverThePathHolds) {
  install = FreshDir("odd") / "Quill  \"seal\" 100%" / "QLX Verifier";
  ASSERT_EQ(Setup(PackageDir(), {"--no-desktop"}).exitCode, 0);
  const fs::path menu = Applications() / "QLX Verifier";
  for (const auto& e : fs::directory_iterator(menu)) {
    const std::string text = ReadFileBytes(e.path());
    EXPECT_NE(text.find("\nIcon=" + In("res/program_icon_48.png") + "\n"), std::string::npos) << e.path();
    EXPECT_NE(text.find("\nCategories=Utility;\n"), std::string::npos) << e.path();
  }
  const std::vector<std::string> args = ExecArguments(menu / "Uninstall Quillseal Verifier.desktop");
  ASSERT_EQ(args.size(), 2u);
  EXPECT_EQ(args[1], In("deinst.lst"));
  const auto removed = RunProgram(Unattended(args, true));
  EXPECT_EQ(removed.exitCode, 0) << removed.err;
  EXPECT_EQ(removed.err.find("Cannot Open"), std::string::npos) << removed.err;
  EXPECT_FALSE(fs::exists(install / "deinst.lst"));
  EXPECT_FALSE(fs::exists(install / "qlcheck"));
  EXPECT_FALSE(fs::exists(menu));
}

// A file of the user's that the archive would replace: unattended, the
// question is answered No and nothing is written; answered Yes (in the
// installer's tests) the file is kept and comes back with the uninstaller.
TEST_F(PackageTest, AUsersFileStopsAnUnattendedInstallation) {
  qlx::testing::WriteFileBytes(install / "ReadMe.txt", "my own notes");
  const auto run = Setup(PackageDir());
  EXPECT_EQ(run.exitCode, 2) << run.err;
  EXPECT_NE(run.err.find("Files in the Installation Folder"), std::string::npos) << run.err;
  EXPECT_EQ(ReadFileBytes(install / "ReadMe.txt"), "my own notes");
  EXPECT_FALSE(fs::exists(install / "qlcheck"));
  EXPECT_FALSE(fs::exists(install / "deinst.lst"));
}

TEST_F(PackageTest, FailureBeforeTheLogEndsWithTwo) {
  const fs::path blocker = FreshDir("blocker") / "file";
  qlx::testing::WriteFileBytes(blocker, "");
  install = blocker / "QLX Verifier";
  const auto run = Setup(PackageDir());
  EXPECT_EQ(run.exitCode, 2) << run.err;
  EXPECT_NE(run.err.find("Error Creating Installation Directory!"), std::string::npos) << run.err;
  for (const char* option : {"--colour", "--help"}) {
    const auto bad = RunProgram({(PackageDir() / "setup").string(), "--unattended", option});
    EXPECT_EQ(bad.exitCode, 2) << option;
    EXPECT_NE(bad.err.find("usage: setup"), std::string::npos) << bad.err;
  }
  // An unknown option is a usage error without "--unattended" too (the
  // wizard does not open: there is no display here either way).
  const auto unknown = RunProgram({(PackageDir() / "setup").string(), "--colour"});
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_NE(unknown.err.find("unknown option: --colour\nusage: setup"), std::string::npos) << unknown.err;
  // --help prints the usage with the options and the exit codes, and ends with 0.
  for (const char* help : {"--help", "-h"}) {
    const auto usage = RunProgram({(PackageDir() / "setup").string(), help});
    EXPECT_EQ(usage.exitCode, 0) << help;
    for (const char* part : {"usage: setup", "--unattended", "--dir FOLDER", "--no-desktop", "--no-start-menu",
                             "Exit codes: 0 installation complete; 1 rolled back"})
      EXPECT_NE(usage.out.find(part), std::string::npos) << part << "\n" << usage.out;
    EXPECT_TRUE(usage.err.empty()) << usage.err;
  }
}

}  // namespace
}  // namespace qlx::setup
