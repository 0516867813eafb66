// Message boxes for logic that must ask or tell the user something. The
// logic calls MessageBox(); what actually shows the box is replaceable: the
// GUI installs a dialog at start-up, tests install a scripted one
// (platform/testing/scripted_messagebox.h).
//
// Without an installed implementation, the box is printed to standard error
// and answered with its default button.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qlx::platform {

enum class MbButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class MbIcon { None, Information, Warning, Error, Question };
enum class MbAnswer { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

struct MessageBoxRequest {
  std::string text;
  std::string title;
  MbButtons buttons = MbButtons::Ok;
  MbIcon icon = MbIcon::None;
  int defaultButton = 1;  // 1-based position among the box's buttons
};

// Shows a box and returns the button chosen.
MbAnswer MessageBox(const std::string& text, const std::string& title,
                    MbButtons buttons = MbButtons::Ok, MbIcon icon = MbIcon::None,
                    int defaultButton = 1);

using MessageBoxImpl = std::function<MbAnswer(const MessageBoxRequest&)>;

// Installs the implementation that shows boxes (nullptr: none); returns the
// previous one so that a caller can put it back.
MessageBoxImpl SetMessageBoxImpl(MessageBoxImpl impl);

// Windows: installs MessageBoxW as the implementation (for the programs
// without a window toolkit).
void InstallSystemMessageBox();

// Helpers shared by implementations.
// The buttons of a set, in their order on the box ("Yes", "No").
std::vector<MbAnswer> ButtonsOf(MbButtons buttons);
// The default button of a request (the first button when out of range).
MbAnswer DefaultAnswer(const MessageBoxRequest& request);
// "OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No".
const char* AnswerName(MbAnswer answer);
// Parses one of those names, ignoring letter case; false when unknown.
bool ParseAnswer(const std::string& name, MbAnswer* answer);

}  // namespace qlx::platform
