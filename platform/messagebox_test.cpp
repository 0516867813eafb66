/*
 * Checks which answer a message box call gets with no implementation, with an installed function
 * and with scripted answers, and which test failures the script itself reports. The installed
 * function and the environment variable belong to the whole process, so a change left behind would
 * reach later tests. EnvGuard and ScriptedMessageBoxes therefore undo theirs at the end of a
 * scope, while a function installed by hand is put back through the value SetMessageBoxImpl
 * returned.
 */
#include "platform/messagebox.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/testing/scripted_messagebox.h"
#include "platform/files.h"

namespace qlx::platform {
namespace {

// Null removes the variable for the scope. The destructor removes it as well, so a value set
// before the guard does not come back.
struct EnvGuard {
  explicit EnvGuard(const char* value) {
    if (value) platform::SetEnvironmentValue("QLX_MESSAGEBOX_ANSWERS", value);
    else platform::SetEnvironmentValue("QLX_MESSAGEBOX_ANSWERS", std::nullopt);
  }
  ~EnvGuard() { platform::SetEnvironmentValue("QLX_MESSAGEBOX_ANSWERS", std::nullopt); }
};

// Relies on no implementation being installed when it starts; otherwise that function would answer
// instead of the default button.
TEST(MessageBox, DefaultButtonWithoutImplementation) {
  EnvGuard env(nullptr);
  struct Case { MbButtons buttons; int def; MbAnswer want; };
  const Case cases[] = {
      {MbButtons::Ok, 1, MbAnswer::Ok},
      {MbButtons::YesNo, 2, MbAnswer::No},
      {MbButtons::YesNo, 1, MbAnswer::Yes},
      {MbButtons::YesNoCancel, 3, MbAnswer::Cancel},
      {MbButtons::AbortRetryIgnore, 2, MbAnswer::Retry},
      {MbButtons::RetryCancel, 9, MbAnswer::Retry},  // out of range: first button
      {MbButtons::OkCancel, 0, MbAnswer::Ok},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MessageBox("text", "title", c.buttons, MbIcon::Warning, c.def), c.want)
        << static_cast<int>(c.buttons) << " default " << c.def;
  }
}

TEST(MessageBox, AnswersFromEnvironmentInOrderThenDefault) {
  EnvGuard env("Yes, no,OK,Retry,bogus");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBox("q1", "T1", MbButtons::YesNo, MbIcon::Question, 2), MbAnswer::Yes);
  EXPECT_EQ(MessageBox("q2", "T2", MbButtons::YesNo, MbIcon::Question, 1), MbAnswer::No);
  EXPECT_EQ(MessageBox("q3", "T3"), MbAnswer::Ok);
  // "Retry" is not a button of a Yes/No box: the default answers.
  EXPECT_EQ(MessageBox("q4", "T4", MbButtons::YesNo, MbIcon::None, 2), MbAnswer::No);
  // An unknown name: the default answers.
  EXPECT_EQ(MessageBox("q5", "T5", MbButtons::YesNo, MbIcon::None, 1), MbAnswer::Yes);
  // Used up: the default answers.
  EXPECT_EQ(MessageBox("q6", "T6", MbButtons::OkCancel, MbIcon::None, 2), MbAnswer::Cancel);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("\"T1\" [Yes|No] default No, icon question\nq1\n--- answered Yes"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("q6"), std::string::npos);
}

TEST(MessageBox, EnvironmentTakesPrecedenceOverInstalledImplementation) {
  int calls = 0;
  MessageBoxImpl old = SetMessageBoxImpl([&](const MessageBoxRequest&) {
    ++calls;
    return MbAnswer::Cancel;
  });
  {
    EnvGuard env("No");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox("x", "y", MbButtons::YesNo), MbAnswer::No);
    ::testing::internal::GetCapturedStderr();
  }
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(MessageBox("x", "y", MbButtons::OkCancel), MbAnswer::Cancel);
  EXPECT_EQ(calls, 1);
  SetMessageBoxImpl(old);
}

TEST(ScriptedMessageBoxes, RecordsAndAnswersInOrder) {
  qlx::testing::ScriptedMessageBoxes boxes;
  boxes.Expect(MbAnswer::No);
  // This answer is tied to a title, the one before it to none; both forms share one queue.
  boxes.Expect("Second", MbAnswer::Retry);
  EXPECT_EQ(MessageBox("first text", "First", MbButtons::YesNo, MbIcon::Warning, 2), MbAnswer::No);
  EXPECT_EQ(MessageBox("second text", "Second", MbButtons::RetryCancel), MbAnswer::Retry);
  ASSERT_EQ(boxes.Shown().size(), 2u);
  EXPECT_EQ(boxes.Shown()[0].text, "first text");
  EXPECT_EQ(boxes.Shown()[0].icon, MbIcon::Warning);
  EXPECT_EQ(boxes.Shown()[0].defaultButton, 2);
  EXPECT_EQ(boxes.Shown()[1].buttons, MbButtons::RetryCancel);
  EXPECT_EQ(boxes.Pending(), 0u);
}

// The macro passes only if its block raises exactly one non-fatal failure containing the text. The
// script object lives inside the block so that failures from its destructor count too.
TEST(ScriptedMessageBoxes, UnexpectedBoxFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(
      {
        qlx::testing::ScriptedMessageBoxes boxes;
        MessageBox("surprise", "Nobody asked");
      },
      "unexpected message box \"Nobody asked\"");
}

TEST(ScriptedMessageBoxes, WrongTitleAndUnusedAnswersFail) {
  // Since exactly one failure is allowed, a box with the wrong title must still use up the
  // expected answer; a further "never came" would break this check.
  EXPECT_NONFATAL_FAILURE(
      {
        qlx::testing::ScriptedMessageBoxes boxes;
        boxes.Expect("Wanted", MbAnswer::Ok);
        MessageBox("t", "Other");
      },
      "came where \"Wanted\" was expected");
  // No box is shown here, so the failure can only come when the script object is destroyed.
  EXPECT_NONFATAL_FAILURE(
      {
        qlx::testing::ScriptedMessageBoxes boxes;
        boxes.Expect(MbAnswer::Yes);
      },
      "never came");
}

TEST(ScriptedMessageBoxes, RestoresPreviousImplementation) {
  int calls = 0;
  MessageBoxImpl old = SetMessageBoxImpl([&](const MessageBoxRequest&) {
    ++calls;
    return MbAnswer::Ignore;
  });
  {
    qlx::testing::ScriptedMessageBoxes boxes;
    boxes.Expect(MbAnswer::Ok);
    MessageBox("a", "b");
  }
  // Ignore is no button of an OK box: MessageBox hands back the implementation's answer without
  // checking it against the set. The count of 1 shows that the scripted box did not reach this
  // function.
  EXPECT_EQ(MessageBox("a", "b"), MbAnswer::Ignore);
  EXPECT_EQ(calls, 1);
  // Needed before returning, as the installed lambda refers to the local `calls`.
  SetMessageBoxImpl(old);
}

}  // namespace
}  // namespace qlx::platform
