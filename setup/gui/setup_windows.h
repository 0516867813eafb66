// The setup program's windows with wxWidgets: the three wizard pages
// (modal, owner-less dialogs laid out in dialog units) and the extraction's
// progress window. Only this folder of setup/ includes wxWidgets headers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "setup/install/wizard.h"
#include "setup/zip/ziparchive.h"

class wxDialog;
class wxGauge;
class wxStaticText;
class wxString;

namespace qlx::setup::gui {

// Control ids of the pages and the progress window, as the dialog
// resources number them; the buttons' ids are the pages' results.
enum ControlId {
  kIdNext = 1,
  kIdCancel = 2,
  kIdBack = 3,
  kIdFolderEdit = 1000,
  kIdProgressArea = 1001,
  kIdArchiveText = 1002,
  kIdCurrentText = 1003,
  kIdFolderText = 1004,
  kIdLine1006 = 1006,  // page 2: the desktop check box; page 3: the first option line
  kIdLine1007 = 1007,  // page 2: the Start-menu check box; page 3: the second option line
  kIdPicture = 1100,
};

// Page and window sizes and the fixed positions, in dialog units.
inline constexpr int kPageWidth = 307, kPageHeight = 196;
inline constexpr int kProgressWidth = 257, kProgressHeight = 55;

// The pages as modal dialogs.
class WxWizardPages : public WizardPages {
 public:
  PageResult ShowFolderPage(std::string* folderText) override;
  PageResult ShowOptionsPage(const std::string& installFolder, int* desktop, int* startMenu) override;
  PageResult ShowConfirmPage(const std::string& installFolder, const ConfirmLines& lines) override;

  // For tests: called when a page (1, 2 or 3) has been on the screen a
  // moment, with the page itself; the hook may look at it, take a picture
  // and press one of its buttons (PressButton).
  using ShownHook = std::function<void(wxDialog& page, int number)>;
  static void SetShownHook(ShownHook hook);
  // Presses the page's button with that id, as a click does.
  static void PressButton(wxDialog& page, int id);
};

// The progress window over the extraction (resource 102).
class WxExtractProgress : public ExtractProgress {
 public:
  WxExtractProgress() = default;
  ~WxExtractProgress() override;
  void Open(const std::string& caption, const std::string& archiveText) override;
  void SetCurrent(const std::string& text) override;
  void SetPosition(int position, std::int64_t count) override;
  void HandleMessages() override;
  void Close() override;

  // For tests: the window while it is open (else null), its bar and texts.
  wxDialog* Window() const { return window_; }
  int BarPosition() const;

 private:
  wxDialog* window_ = nullptr;
  wxGauge* bar_ = nullptr;
  wxStaticText* current_ = nullptr;
};

}  // namespace qlx::setup::gui
