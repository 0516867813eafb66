// The wx message box without a display: with no toolkit running a box falls
// back to the platform's own printed box answered with its default button,
// whatever the environment says.
#include "platform/gui/wx_messagebox.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/messagebox.h"

namespace qlx::platform {
namespace {

struct Env {
  explicit Env(const char* answers) {
    if (answers) setenv("QLX_MESSAGEBOX_ANSWERS", answers, 1);
    else unsetenv("QLX_MESSAGEBOX_ANSWERS");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
  }
  ~Env() {
    unsetenv("QLX_MESSAGEBOX_ANSWERS");
    RemoveWxMessageBox();
  }
};

TEST(WxMessageBox, AnswersInTheEnvironmentAnswerNothing) {
  Env env("No,Yes");
  InstallWxMessageBox();
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBox("q", "t", MbButtons::YesNo, MbIcon::Question, 1), MbAnswer::Yes);
  EXPECT_EQ(MessageBox("q", "t", MbButtons::YesNo, MbIcon::Question, 2), MbAnswer::No);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("default button"), std::string::npos) << err;
}

TEST(WxMessageBox, WithoutAToolkitTheDefaultButtonAnswers) {
  for (bool starting : {false, true}) {
    SCOPED_TRACE(starting);
    Env env(nullptr);
    if (starting) InstallWxMessageBoxStartingToolkit(0, nullptr);
    else InstallWxMessageBox();
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox("question", "Title", MbButtons::YesNo, MbIcon::Question, 2), MbAnswer::No);
    EXPECT_EQ(MessageBox("note", "Title", MbButtons::OkCancel, MbIcon::None, 1), MbAnswer::Ok);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("\"Title\""), std::string::npos) << err;
    EXPECT_NE(err.find("question"), std::string::npos) << err;
  }
}

}  // namespace
}  // namespace qlx::platform
