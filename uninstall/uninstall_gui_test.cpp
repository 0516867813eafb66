// The uninstaller's boxes as real wxWidgets dialogs, under Xvfb: the first
// question comes up with its title, and Return picks its default button (No),
// which leaves the installation and the log alone.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "testing/test_world.h"
#include "testing/x_session.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(UninstallerDialogs, FirstQuestionIsARealDialogWithNoAsDefault) {
  std::string why;
  testing::XSession* x = testing::XSession::Get(&why);
  if (!x) GTEST_SKIP() << why;
  const fs::path scratch = testing::FreshDir("gui");

  const fs::path install = scratch / "QLX Verifier";
  const fs::path program = install / "qlver";
  testing::WriteFileBytes(program, "x");
  const fs::path log = install / "deinst.lst";
  testing::WriteFileBytes(log, "Name:Quillseal Verifier\r\nFile:" + program.string() + "\r\n");

  // In a sanitizer build the environment carries the suppressions for what
  // GTK keeps to the end of the process (testing/lsan.supp).
  testing::ChildProcess uninstaller;
  ASSERT_TRUE(uninstaller.Start({QLX_UNINSTALLER_PATH, log.string()}, x->Environment(), "",
                                (scratch / "uninstall.err").string()));

  const std::string window = x->WaitForWindow("^Uninstalling Quillseal Verifier$", 30s);
  ASSERT_FALSE(window.empty()) << "no dialog came up; its stderr:\n"
                               << testing::ReadFileBytes(scratch / "uninstall.err");

  // A picture for a person to look at (skipped without ImageMagick).
  x->Screenshot("root", testing::BuildDir() / "uninstall-question.png");

  x->Keys(window, {"Return"});
  const int exitCode = uninstaller.Wait(20s);
  ASSERT_NE(exitCode, -1) << "the dialog did not close on Return";
  EXPECT_EQ(exitCode, 0);
  EXPECT_TRUE(fs::exists(program));
  EXPECT_TRUE(fs::exists(log));
}

}  // namespace
}  // namespace qlx
