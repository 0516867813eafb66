// The fixture of tests whose windows live in the test process: the toolkit
// started once per test program on the tests' private X server (no
// xdotool needed; under Wine the one the test script started), its cases
// skipped with the reason where it cannot start.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

class wxWindow;

namespace qlx::testing {

class ToolkitTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

  static bool ToolkitStarted() { return started_; }

  // A picture of a window as it is on the screen, <build>/screenshots/NAME.png;
  // false (and a note on standard output) when none could be taken.
  static bool Picture(wxWindow& w, const std::string& name);

 private:
  // Takes the picture of the window into `png`.
  static bool WindowPicture(wxWindow& w, const std::filesystem::path& png);

  static inline std::string why_;
  static inline bool started_ = false;
};

}  // namespace qlx::testing
