// The package's windows on a private X server: the real setup program driven
// through its wizard with the keyboard, and the installed verifier started
// from its installation folder and closed again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "testing/run_program.h"
#include "testing/test_world.h"
#include "testing/x_session.h"

namespace qlx::setup {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Child = qlx::testing::ChildProcess;
using qlx::testing::XSession;

fs::path PackageDir() { return qlx::testing::BuildDir() / "package"; }

class PackageGuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(PackageDir() / "setup")) GTEST_SKIP() << "the package is not built (target package)";
    std::string why;
    x = XSession::Get(&why);
    if (!x) GTEST_SKIP() << why;
    scratch = qlx::testing::FreshDir("package-gui");
    install = qlx::testing::FreshDir("gui-install") / "QLX Verifier";
    // A stand-in for xdg-open that writes down what it was asked to open.
    const fs::path bin = scratch / "bin";
    qlx::testing::WriteFileBytes(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" +
                                                       (scratch / "opened.txt").string() + "'\n");
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    extra["PATH"] = bin.string() + ":" + std::getenv("PATH");
  }
  // The next visible window named `title` other than `previous`.
  std::string NextWindow(const std::string& title, const std::string& previous, pid_t pid) {
    for (int i = 0; i < 150; ++i) {
      const std::string w = x->WaitForWindow(title, 10s, pid);
      if (!w.empty() && w != previous) {
        // Mapped is not yet ready for keys: give the page a moment.
        std::this_thread::sleep_for(500ms);
        return w;
      }
      std::this_thread::sleep_for(100ms);
    }
    return "";
  }
  void Key(const std::string& window, const std::string& keys) {
    x->Run({"xdotool", "windowfocus", "--sync", window});
    x->Run({"xdotool", "key", "--clearmodifiers", keys});
  }

  XSession* x = nullptr;
  fs::path scratch, install;
  std::map<std::string, std::string> extra;
};

TEST_F(PackageGuiTest, SetupThroughItsWizardWithTheKeyboard) {
  Child setup;
  ASSERT_TRUE(setup.Start({(PackageDir() / "setup").string()}, x->Environment(extra), "",
                          (scratch / "setup.err").string()));
  const std::string title = "^Quillseal Verifier 1.2 - Setup $";
  const std::string page1 = NextWindow(title, "", setup.pid());
  ASSERT_FALSE(page1.empty()) << qlx::testing::ReadFileBytes(scratch / "setup.err");
  x->Screenshot("root", qlx::testing::ScreenshotDir() / "setup-program-page1.png");
  // The folder typed over the default, then Next (the default button).
  Key(page1, "ctrl+a");
  x->Run({"xdotool", "type", "--delay", "5", install.string()});
  Key(page1, "Return");
  const std::string page2 = NextWindow(title, page1, setup.pid());
  ASSERT_FALSE(page2.empty());

  Key(page2, "Return");
  const std::string page3 = NextWindow(title, page2, setup.pid());
  ASSERT_FALSE(page3.empty());

  Key(page3, "Return");  // Finish
  // The installation ends with its box, answered as a person would.
  const std::string complete = NextWindow("^Installation Complete$", "", setup.pid());
  EXPECT_FALSE(complete.empty()) << qlx::testing::ReadFileBytes(scratch / "setup.err");
  // Enter presses OK; a box not yet ready for keys gets it again.
  for (int i = 0; i < 20 && !complete.empty() && !x->WaitForWindow("^Installation Complete$", 100ms, setup.pid()).empty();
       ++i) {
    Key(complete, "Return");
    if (setup.Wait(3s) >= 0) break;
  }
  const int code = setup.Wait(120s);
  if (code < 0) x->Screenshot("root", qlx::testing::ScreenshotDir() / "setup-program-stuck.png");
  const std::string err = qlx::testing::ReadFileBytes(scratch / "setup.err");
  ASSERT_EQ(code, 0) << err;
  EXPECT_TRUE(fs::exists(install / "deinst.lst"));
  EXPECT_TRUE(fs::exists(install / "qlcheck"));
  // The new menu folder was opened at the end.
  for (int i = 0; i < 50 && !fs::exists(scratch / "opened.txt"); ++i) std::this_thread::sleep_for(100ms);
  const fs::path menu = fs::path(std::getenv("XDG_DATA_HOME")) / "applications" / "QLX Verifier";
  EXPECT_EQ(qlx::testing::ReadFileBytes(scratch / "opened.txt"), menu.string() + "/\n");
}

TEST_F(PackageGuiTest, InstalledVerifierRunsFromItsFolderAndCloses) {
  const auto run = qlx::testing::RunProgram(
      {(PackageDir() / "setup").string(), "--unattended", "--dir", install.string(), "--no-desktop"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  if (!fs::exists(install / "qlver")) GTEST_SKIP() << "qlver was not built, so the package has none";

  Child verifier;
  ASSERT_TRUE(verifier.Start({(install / "qlver").string()}, x->Environment(extra), "",
                             (scratch / "qlver.err").string()));
  const std::string window = NextWindow("Verifier", "", verifier.pid());
  ASSERT_FALSE(window.empty()) << qlx::testing::ReadFileBytes(scratch / "qlver.err");
  std::this_thread::sleep_for(500ms);
  x->Screenshot("root", qlx::testing::ScreenshotDir() / "setup-installed-qlver.png");
  // File > Exit with the keyboard.
  Key(window, "alt+f");
  std::this_thread::sleep_for(300ms);
  x->Run({"xdotool", "key", "x"});
  const int code = verifier.Wait(30s);
  EXPECT_EQ(code, 0) << qlx::testing::ReadFileBytes(scratch / "qlver.err");
  // Its first run gave this user a copy of the installed Trusted List.
  const auto user = platform::UserName();
  ASSERT_TRUE(user.has_value());
  EXPECT_EQ(qlx::testing::ReadFileBytes(install / *user / "trust.db"), qlx::testing::ReadFileBytes(install / "trust.db"));

  // The uninstaller leaves the user's list and the folder.
  const std::string command = *platform::Registry::GetString(
      platform::RootKey::HKLM, "Software\\microsoft\\windows\\CurrentVersion\\Uninstall\\QLX Verifier", "UninstallString");
  std::vector<std::string> args = platform::SplitCommandLine(command);
  args.insert(args.begin() + 1, {"--unattended", "--remove-settings"});
  const auto removed = qlx::testing::RunProgram(args);
  EXPECT_EQ(removed.exitCode, 0) << removed.err;
  EXPECT_FALSE(fs::exists(install / "qlver"));
  EXPECT_FALSE(fs::exists(install / "trust.db"));
  EXPECT_TRUE(fs::exists(install / *user / "trust.db"));
}

}  // namespace
}  // namespace qlx::setup
