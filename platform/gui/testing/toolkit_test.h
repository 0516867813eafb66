// The fixture of tests whose windows live in the test process: the toolkit
// started once per test program on the tests' private X server (no
// xdotool needed), its cases skipped with the reason where it cannot start.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace qlx::testing {

class ToolkitTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

  static bool ToolkitStarted() { return started_; }

 private:
  static inline std::string why_;
  static inline bool started_ = false;
};

}  // namespace qlx::testing
