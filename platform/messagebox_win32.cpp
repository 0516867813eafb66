// The message box of the Windows programs without a window toolkit:
// MessageBoxW itself.
#include "platform/utf16_win32.h"  // windows.h, without the macros that hide our names

#include "platform/messagebox.h"

namespace qlx::platform {
namespace {

MbAnswer ShowBox(const MessageBoxRequest& r) {
  UINT type = MB_SETFOREGROUND;
  switch (r.buttons) {
    case MbButtons::Ok: type |= MB_OK; break;
    case MbButtons::OkCancel: type |= MB_OKCANCEL; break;
    case MbButtons::YesNo: type |= MB_YESNO; break;
    case MbButtons::YesNoCancel: type |= MB_YESNOCANCEL; break;
    case MbButtons::RetryCancel: type |= MB_RETRYCANCEL; break;
    case MbButtons::AbortRetryIgnore: type |= MB_ABORTRETRYIGNORE; break;
  }
  switch (r.icon) {
    case MbIcon::None: break;
    case MbIcon::Information: type |= MB_ICONINFORMATION; break;
    case MbIcon::Warning: type |= MB_ICONWARNING; break;
    case MbIcon::Error: type |= MB_ICONERROR; break;
    case MbIcon::Question: type |= MB_ICONQUESTION; break;
  }
  switch (r.defaultButton) {
    case 2: type |= MB_DEFBUTTON2; break;
    case 3: type |= MB_DEFBUTTON3; break;
    default: break;
  }
  const int id = MessageBoxW(nullptr, win32::Widen(r.text).c_str(), win32::Widen(r.title).c_str(), type);
  // The button ids of MessageBoxW are the MbAnswer values.
  return id == 0 ? DefaultAnswer(r) : static_cast<MbAnswer>(id);
}

}  // namespace

void InstallSystemMessageBox() { SetMessageBoxImpl(ShowBox); }

}  // namespace qlx::platform
