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

// Runs with the uninstaller's questions answered from `answers`.
qlx::testing::RunOptions Answering(const std::string& answers) {
  qlx::testing::RunOptions options;
  options.env["QLX_MESSAGEBOX_ANSWERS"] = answers;
  return options;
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
  EXPECT_EQ(*command, uninstaller + " " + log);
  EXPECT_EQ(Registry::GetString(RootKey::HKCR, "*\\shell\\checksig", ""), "&Verify Signature");
  EXPECT_EQ(Registry::GetString(RootKey::HKCR, "*\\shell\\checksig\\command", ""), "\"" + In("qlver") + "\" \"%1\"");

  // The desktop entries.
  const fs::path menu = Applications() / "QLX Verifier";
  const std::vector<fs::path> entries = {Desktop() / "Quillseal Verifier.desktop",
                                         Applications() / "Quillseal Verifier.desktop",
                                         menu / "Quillseal Verifier.desktop", menu / "ReadMe.desktop",
                                         menu / "Help.desktop", menu / "Uninstall.desktop"};
  for (const fs::path& e : entries) {
    ASSERT_TRUE(fs::exists(e)) << e;
    EXPECT_EQ(ReadFileBytes(e).rfind("[Desktop Entry]\n", 0), 0u) << e;
  }
  EXPECT_NE(ReadFileBytes(entries[0]).find("Exec=" + platform::detail::QuoteArgument(In("qlver"), false)),
            std::string::npos);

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
  EXPECT_EQ(rest, (std::vector<std::string>{
                      "File:" + In("trust.db"),
                      std::string("HKLM:") + kEntry,
                      "HKCR:*\\shell\\checksig\\command",
                      "HKCR:*\\shell\\checksig",
                      "File:" + entries[0].string(),
                      "File:" + entries[1].string(),
                      "Dire:" + menu.string() + "/",
                      "File:" + entries[2].string(),
                      "File:" + entries[3].string(),
                      "File:" + entries[4].string(),
                      "File:" + entries[5].string(),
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
  // A Trusted List of the user's own, in the folder the verifier gives each user.
  qlx::testing::WriteFileBytes(install / "someone" / "trust.db", std::string("\0\0", 2));

  // The uninstaller, started as the uninstall entry says, answered Yes, Yes.
  const auto removed = RunProgram(platform::SplitCommandLine(*command), Answering("Yes,Yes"));
  EXPECT_EQ(removed.exitCode, 0) << removed.err;
  for (const std::string& line : lines) {
    if (line.rfind("File:", 0) == 0 || line.rfind("Dire:", 0) == 0) {
      EXPECT_FALSE(fs::exists(line.substr(5))) << line;
    }
  }
  EXPECT_FALSE(Registry::KeyExists(RootKey::HKLM, kEntry));
  EXPECT_FALSE(Registry::KeyExists(RootKey::HKCR, "*\\shell\\checksig"));
  EXPECT_FALSE(Registry::KeyExists(RootKey::HKCU, "Software\\Corvanta\\QLX Verifier"));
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
  EXPECT_TRUE(fs::exists(Applications() / "QLX Verifier" / "Uninstall.desktop"));
  const auto removed = RunProgram({(Windows() / "UninstallQLX").string(), In("deinst.lst")},
                                  Answering("Yes,No"));
  EXPECT_EQ(removed.exitCode, 0) << removed.err;
  EXPECT_FALSE(fs::exists(install / "qlcheck"));
  EXPECT_FALSE(fs::exists(install / "deinst.lst"));
  EXPECT_EQ(ReadFileBytes(install / "trust.db"), "kept");
}

TEST_F(PackageTest, ADamagedArchiveIsRolledBack) {
  // A copy of the package whose last member's data is changed.
  const fs::path copy = FreshDir("damaged-package");
  for (const char* name : {"setup", "data1.qlz", "Trust.db", "UninstallQLX"})
    fs::copy_file(PackageDir() / name, copy / name, fs::copy_options::overwrite_existing);
  std::string zip = ReadFileBytes(copy / "data1.qlz");
  const std::size_t last = zip.rfind(std::string("PK\3\4", 4));
  ASSERT_NE(last, std::string::npos);
  const std::size_t nameLength = static_cast<unsigned char>(zip[last + 26]) | (static_cast<unsigned char>(zip[last + 27]) << 8);
  const std::size_t extraLength = static_cast<unsigned char>(zip[last + 28]) | (static_cast<unsigned char>(zip[last + 29]) << 8);
  const std::size_t data = last + 30 + nameLength + extraLength;
  ASSERT_LT(data + 8, zip.size());
  for (std::size_t i = data; i < data + 8; ++i) zip[i] = static_cast<char>(zip[i] ^ 0x5A);
  qlx::testing::WriteFileBytes(copy / "data1.qlz", zip);

  const auto run = Setup(copy);
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_NE(run.err.find("Installation Error"), std::string::npos) << run.err;
  // Files were extracted before the damaged one; none of them stays.
  for (const std::string& name : PackedFiles()) EXPECT_FALSE(fs::exists(install / name)) << name;
  EXPECT_FALSE(fs::exists(install / "deinst.lst"));
  EXPECT_FALSE(Registry::KeyExists(RootKey::HKLM, kEntry));
}

TEST_F(PackageTest, FailureBeforeTheLogEndsWithTwo) {
  const fs::path blocker = FreshDir("blocker") / "file";
  qlx::testing::WriteFileBytes(blocker, "");
  install = blocker / "QLX Verifier";
  const auto run = Setup(PackageDir());
  EXPECT_EQ(run.exitCode, 2) << run.err;
  EXPECT_NE(run.err.find("Error Creating Installation Directory!"), std::string::npos) << run.err;
  const auto bad = RunProgram({(PackageDir() / "setup").string(), "--unattended", "--colour"});
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_NE(bad.err.find("usage: setup"), std::string::npos) << bad.err;
}

}  // namespace
}  // namespace qlx::setup
