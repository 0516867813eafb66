// The Unzip dialog without its toolkit: the members bound to its controls,
// its idle and busy states, Start, Browse's folder rule, Unzip with the call
// into the unzip component, Exit/Abort with its question, and the message
// callback ShowUnzipMessage that appends the component's output. The window
// class (CUnzipDialog) lays out kUnzipDialogControls, forwards its buttons to
// UnzipDialogLogic and gives it the hooks that move data between the members
// and the controls and dispatch waiting window messages.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "verifier/unzip/unzip_library.h"

namespace qlx {

// ---- the dialog's resource (166), in dialog units

inline constexpr int kUnzipDialogResource = 166;
inline constexpr int kUnzipDialogWidth = 287;
inline constexpr int kUnzipDialogHeight = 215;
inline constexpr const char* kUnzipDialogFont = "MS Sans Serif";
inline constexpr int kUnzipDialogFontSize = 8;
inline constexpr const char* kUnzipDialogResourceCaption = "Unzipping File: .......";

// Control ids.
inline constexpr int kIdStatic = -1;
inline constexpr int kIdUnzipButton = 1;      // default button
inline constexpr int kIdExitButton = 2;       // "&Exit", "Abort" while busy
inline constexpr int kIdBrowseButton = 1023;
inline constexpr int kIdOverwriteBox = 1024;  // alwaysOverwrite
inline constexpr int kIdMessagesBox = 1025;   // messages
inline constexpr int kIdTargetFolderBox = 1026;  // targetFolder
inline constexpr int kIdStatusText = 1028;    // statusText

enum class DialogControlKind {
  StaticText,
  PushButton,
  DefaultPushButton,
  SingleLineEdit,   // with border, scrolls horizontally
  CheckBox,         // auto check box, text on several lines
  ReadOnlyMultiLineEdit,  // with both scroll bars
};

struct DialogControl {
  int id;
  DialogControlKind kind;
  const char* text;  // "" when the control starts empty
  int x, y, width, height;  // dialog units
};

inline constexpr DialogControl kUnzipDialogControls[] = {
    {kIdStatic, DialogControlKind::StaticText,
     "Unzip to the folder: (will be created if the folder does not exist.)", 11, 5, 204, 9},
    {kIdBrowseButton, DialogControlKind::PushButton, "&Browse", 227, 2, 50, 14},
    {kIdTargetFolderBox, DialogControlKind::SingleLineEdit, "", 10, 15, 267, 13},
    {kIdOverwriteBox, DialogControlKind::CheckBox, "&Always overwrite existing file (even if it is newer)", 10,
     28, 105, 16},
    {kIdUnzipButton, DialogControlKind::DefaultPushButton, "&Unzip", 165, 35, 50, 14},
    {kIdExitButton, DialogControlKind::PushButton, "&Exit", 227, 35, 50, 14},
    {kIdStatic, DialogControlKind::StaticText, "Unzip output messages:", 10, 45, 85, 8},
    {kIdMessagesBox, DialogControlKind::ReadOnlyMultiLineEdit, "", 10, 55, 267, 149},
    {kIdStatusText, DialogControlKind::StaticText, "", 11, 205, 266, 10},
};

// ---- texts

inline constexpr const char* kExitCaption = "&Exit";
inline constexpr const char* kAbortCaption = "Abort";
inline constexpr const char* kUnzipStatusAtStart = "For help, press F1.";
inline constexpr const char* kUnzipStartLine = "Start Unzipping ....\r\n";
inline constexpr const char* kUnzipFinishedLine = "Unzip finished.";
inline constexpr const char* kUnzipAbortedLine = "Unzip aborted!";
inline constexpr const char* kNoFolderText = "You must specify a folder to put the unzipped files.";
inline constexpr const char* kNoFolderTitle = "Unzipping Folder Required";
inline constexpr const char* kAbortUnzipText = "I am still busy unzipping files. Do you want to abort?";
inline constexpr const char* kAbortUnzipTitle = "Abort Unzipping?";
inline constexpr const char* kUnzipLogName = "unzipped.log";

// The folder chooser (CFolderChooserDialog): the old-style file-open dialog
// used to pick a folder.
inline constexpr const char* kFolderChooserTitle = "Change Default Folder for Files to be Compressed";
inline constexpr const char* kFolderChooserFilterText = "All File (*.*)";
inline constexpr const char* kFolderChooserFilterPattern = "*.*";
inline constexpr const char* kFolderChooserInitialName = "All Files";
inline constexpr std::size_t kFolderChooserNameBuffer = 260;
inline constexpr const char* kFolderChooserNameLabel = "Files in the Folder:";
inline constexpr int kFolderChooserNameEditId = 1152;
inline constexpr int kFolderChooserNameLabelId = 1090;
inline constexpr unsigned kFolderChooserHelpContext = 0x20100;

// The messages box holds at most this many characters; above kTrimAbove the
// oldest ~kTrimFrom characters are dropped at a line boundary.
inline constexpr std::size_t kMessagesLimit = 64000;
inline constexpr std::size_t kTrimAbove = 32000;
inline constexpr std::size_t kTrimFrom = 10000;

// ---- the pure rules

// Every line end as CR LF: a LF without CR before it and a CR without LF
// after it become CR LF; a CR with LF before and after it is dropped; all
// else is copied. "Before" and "after" refer to the text as received.
std::string ConvertUnzipLineEnds(std::string_view text);

// While `messages` is longer than kTrimAbove: drops everything up to and
// including the first LF at position kTrimFrom or later; when there is none,
// the first kTrimFrom characters.
void TrimUnzipMessages(std::string& messages);

// The folder of a path returned by the folder chooser: cut after its last
// separator (a path ending in one is kept whole; without one, after its first
// character), with a final separator.
std::string FolderFromChooserPath(const std::string& path);

// ---- the dialog

class UnzipDialogLogic;

// The dialog whose ShowUnzipMessage receives the component's output (the
// callback carries no context): the one Start was called on last, until it
// ends; nullptr when none is open.
UnzipDialogLogic* CurrentUnzipDialog();

// The message callback handed to the component: appends `text` to the
// messages of CurrentUnzipDialog() (nothing when none is open). Returns 0.
int ShowUnzipMessage(void* reserved, unsigned long length, const char* text);

class UnzipDialogLogic {
 public:
  // What the window gives the dialog's logic.
  struct Hooks {
    // The check box 1024 and the edit box 1026 into alwaysOverwrite and
    // targetFolder (the read-only texts belong to this object).
    std::function<void()> readControls;
    // All members into the controls: the check box, the target folder, the
    // messages box (scrolled to its end), the status text, the Unzip
    // button's enabled state (unzipEnabled()) and the caption of button 2
    // (exitCaption()).
    std::function<void()> writeControls;
    // Takes, translates and dispatches every waiting window message.
    std::function<void()> pumpMessages;
    // The window handles passed on in UnzipRequest (may be null).
    void* window = nullptr;
    void* parentWindow = nullptr;
  };

  UnzipDialogLogic() = default;
  ~UnzipDialogLogic();
  UnzipDialogLogic(const UnzipDialogLogic&) = delete;
  UnzipDialogLogic& operator=(const UnzipDialogLogic&) = delete;

  // Members bound to the controls.
  int alwaysOverwrite = 1;
  std::string targetFolder;
  std::string messages;
  std::string statusText;
  // Set by the caller before Start: the archive (the checked file).
  std::string zipPath;
  int unzipBusy = 0;
  int unzipAborted = 0;

  // Dialog initialisation. `defUnzipDir` is the setting DefUnzipDir, which
  // Browse and Unzip change (kept by reference for the dialog's life);
  // `tempDir` is TempDir with its final separator (where "unzipped.log"
  // lives during the call). Fills the controls and becomes
  // CurrentUnzipDialog().
  void Start(std::string* defUnzipDir, std::string tempDir, Hooks hooks);

  // The caption the window shows: "Unzipping - [" zipPath "]".
  const std::string& caption() const { return caption_; }
  bool unzipEnabled() const { return unzipBusy == 0; }
  const char* exitCaption() const { return unzipBusy ? kAbortCaption : kExitCaption; }

  // Browse: the folder chooser opens on targetFolder (the window runs it);
  // on OK the window passes the chooser's path here. A chooser that answers
  // with a folder rather than a file path must pass it with its final
  // separator.
  void FolderChosen(const std::string& chooserPath);

  // Unzip (button 1, Enter). Runs the component to its end; nothing when busy.
  void Unzip();

  // Exit / Abort (button 2, Esc, close box). True when the dialog is to
  // close; while busy it asks the abort question and stays open.
  bool ExitOrAbort();

  // The body of ShowUnzipMessage for this dialog.
  int AppendMessage(const char* text);

  // The request Unzip hands to DllProcessZipFiles, as filled at its step 4
  // (the log stream is set at step 6).
  UnzipRequest MakeRequest();

 private:
  void Read();
  void Write();

  Hooks hooks_;
  std::string* defUnzipDir_ = nullptr;
  std::string tempDir_;
  std::string caption_;
  std::array<unsigned char, kUnzipWorkAreaSize> workArea_{};
  const char* names_[2] = {"*", nullptr};
};

}  // namespace qlx
