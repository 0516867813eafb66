/*
 * Turns a request for a message box into one answer. MessageBox passes the request to a
 * replaceable function kept in process-wide state behind a mutex, or without one picks the default
 * button and prints the box to standard error. ButtonsOf fixes the order of the buttons, on which
 * both the default choice and the printed text rest.
 */
#include "platform/messagebox.h"

#include <cstdio>
#include <mutex>
#include <strings.h>

namespace qlx::platform {
namespace {

std::mutex& Lock() {
  static std::mutex m;
  return m;
}

// Built on first use, so it can be set even during static initialisation elsewhere. Hold Lock()
// for as long as the returned reference is used.
MessageBoxImpl& Impl() {
  static MessageBoxImpl impl;
  return impl;
}

const char* IconName(MbIcon icon) {
  switch (icon) {
    case MbIcon::None: return "none";
    case MbIcon::Information: return "information";
    case MbIcon::Warning: return "warning";
    case MbIcon::Error: return "error";
    case MbIcon::Question: return "question";
  }
  return "none";
}

void PrintBox(const MessageBoxRequest& r, MbAnswer answer, const char* how) {
  std::string buttons;
  for (MbAnswer b : ButtonsOf(r.buttons)) {
    if (!buttons.empty()) buttons += '|';
    buttons += AnswerName(b);
  }
  std::fprintf(stderr,
               "--- message box \"%s\" [%s] default %s, icon %s\n%s\n--- answered %s (%s)\n",
               r.title.c_str(), buttons.c_str(), AnswerName(DefaultAnswer(r)), IconName(r.icon),
               r.text.c_str(), AnswerName(answer), how);
  std::fflush(stderr);
}

}  // namespace

std::vector<MbAnswer> ButtonsOf(MbButtons buttons) {
  switch (buttons) {
    case MbButtons::Ok: return {MbAnswer::Ok};
    case MbButtons::OkCancel: return {MbAnswer::Ok, MbAnswer::Cancel};
    case MbButtons::YesNo: return {MbAnswer::Yes, MbAnswer::No};
    case MbButtons::YesNoCancel: return {MbAnswer::Yes, MbAnswer::No, MbAnswer::Cancel};
    case MbButtons::RetryCancel: return {MbAnswer::Retry, MbAnswer::Cancel};
    case MbButtons::AbortRetryIgnore: return {MbAnswer::Abort, MbAnswer::Retry, MbAnswer::Ignore};
  }
  // Reached only by a value outside the enumeration. The list is thus never empty, which
  // DefaultAnswer's front() relies on.
  return {MbAnswer::Ok};
}

MbAnswer DefaultAnswer(const MessageBoxRequest& request) {
  const std::vector<MbAnswer> b = ButtonsOf(request.buttons);
  // Position 2 of Yes/No gives index 1, No; 0 or 9 fails the range test and gives the first
  // button.
  if (request.defaultButton >= 1 && request.defaultButton <= static_cast<int>(b.size()))
    return b[static_cast<std::size_t>(request.defaultButton - 1)];
  return b.front();
}

const char* AnswerName(MbAnswer answer) {
  switch (answer) {
    case MbAnswer::Ok: return "OK";
    case MbAnswer::Cancel: return "Cancel";
    case MbAnswer::Abort: return "Abort";
    case MbAnswer::Retry: return "Retry";
    case MbAnswer::Ignore: return "Ignore";
    case MbAnswer::Yes: return "Yes";
    case MbAnswer::No: return "No";
  }
  return "?";
}

bool ParseAnswer(const std::string& name, MbAnswer* answer) {
  // An answer missing from this list cannot be parsed, even if AnswerName knows it.
  static const MbAnswer all[] = {MbAnswer::Ok,     MbAnswer::Cancel, MbAnswer::Abort, MbAnswer::Retry,
                                 MbAnswer::Ignore, MbAnswer::Yes,    MbAnswer::No};
  for (MbAnswer a : all) {
    // The whole name must match, so " no" with its blank is unknown; `*answer` then stays
    // untouched.
    if (strcasecmp(name.c_str(), AnswerName(a)) == 0) {
      *answer = a;
      return true;
    }
  }
  return false;
}

MessageBoxImpl SetMessageBoxImpl(MessageBoxImpl impl) {
  std::lock_guard<std::mutex> g(Lock());
  MessageBoxImpl old = std::move(Impl());
  Impl() = std::move(impl);
  return old;
}

MbAnswer MessageBox(const std::string& text, const std::string& title, MbButtons buttons,
                    MbIcon icon, int defaultButton) {
  const MessageBoxRequest r{text, title, buttons, icon, defaultButton};
  // A private copy keeps the function alive if another thread replaces it during the call. What it
  // captures by reference must outlive such calls too.
  MessageBoxImpl impl;
  {
    std::lock_guard<std::mutex> g(Lock());
    impl = Impl();
  }
  // Called outside the lock: a dialog runs an event loop that may show boxes.
  if (impl) return impl(r);
  const MbAnswer answer = DefaultAnswer(r);
  PrintBox(r, answer, "no message box implementation: default button");
  return answer;
}

}  // namespace qlx::platform
