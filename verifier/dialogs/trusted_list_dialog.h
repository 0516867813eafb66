// "List of Trusted Digital Signatures" without its toolkit: the rows (one
// per Trusted List entry, in ascending order of signature ID) with their
// kept / marked images and selection, Delete, Undelete with its question,
// OK that removes the marked entries, Cancel, and `changed` for the caller.
// The window class shows rows() in a report-style list with the two images
// and hands the user's selection back through SetSelected before each button.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "trust/trusted_list.h"
#include "verifier/help_contexts.h"

namespace qlx {

inline constexpr int kTrustedListDialogResource = 167;
inline constexpr const char* kTrustedListDialogTitle = "List of Trusted Digital Signatures";
inline constexpr unsigned kTrustedListHelpContext = HelpContextOfResource(kTrustedListDialogResource);

// Control ids.
inline constexpr int kIdTrustListOk = 1;
inline constexpr int kIdTrustListCancel = 2;
inline constexpr int kIdTrustListDelete = 1029;
inline constexpr int kIdTrustListUndelete = 1030;
inline constexpr int kIdTrustListControl = 1031;
inline constexpr int kIdTrustListHelp = 1032;

inline constexpr const char* kTrustListDeleteCaption = "&Delete";
inline constexpr const char* kTrustListUndeleteCaption = "&Undelete";
inline constexpr const char* kTrustListHelpCaption = "&Help";
inline constexpr const char* kTrustListDeleteLegend = "To delete an item, select it and click:";
inline constexpr const char* kTrustListUndeleteLegend = "To undelete, select the item and click:";
inline constexpr const char* kTrustListHelpLegend = "For help, press F1 key or click:";
// The marks legend: the first text, bitmap kMarkedBitmap, the second and
// the third text.
inline constexpr const char* kTrustListMarkedLegend1 = "Items marked by";
inline constexpr const char* kTrustListMarkedLegend2 = "will be";
inline constexpr const char* kTrustListMarkedLegend3 =
    "permanently removed when you click \"OK\" button to exit.";

// The list's columns: the first as wide as kIdColumnWidthText in the
// control's font, the second the rest of the client width.
inline constexpr const char* kIdColumnTitle = "Signature ID";
inline constexpr const char* kNameColumnTitle = " Name";
inline constexpr const char* kIdColumnWidthText = "MMMM-MMMM-MMMMM--MMMM-MMMM-MMMMM ";

// The two-image list, sized like bitmap 168.
inline constexpr int kKeptImage = 0;
inline constexpr int kMarkedImage = 1;
inline constexpr int kKeptBitmap = 169;    // image 0
inline constexpr int kMarkedBitmap = 168;  // image 1, also in the legend

inline constexpr const char* kNothingToDeleteText =
    "No item selected for deleting. Please select one\nor more items before clicking \"Delete\" button.";
inline constexpr const char* kNothingToDeleteTitle = "No item selected for deleting";
inline constexpr const char* kNothingToUndeleteText =
    "No item selected for undeleting.\nDo you want to undelete all items?";
inline constexpr const char* kNothingToUndeleteTitle = "No item selected for undeleting";

struct TrustedListRow {
  std::string id;    // column 0: the key the entry is stored under
  std::string name;  // column 1
  int image = kKeptImage;
  bool selected = false;
};

class TrustedListDialogLogic {
 public:
  explicit TrustedListDialogLogic(TrustedList& list) : list_(list) {}

  // Set when OK removed at least one entry.
  bool changed = false;

  // Dialog initialisation: `changed` cleared, one kept, unselected row per
  // entry, in ascending order of signature ID.
  void Open();

  const std::vector<TrustedListRow>& rows() const { return rows_; }
  // The user's selection, row by row (an index past the end is ignored).
  void SetSelected(std::size_t row, bool selected);

  // Marks every selected row and unselects it; with none selected, warns.
  void Delete();
  // Unmarks every selected row and unselects it; with none selected, asks
  // whether to unmark every row.
  void Undelete();
  // Removes the entry of every marked row that is still in the list, top to
  // bottom. The window then closes with OK.
  void Ok();
  // Nothing changes; the window closes.
  void Cancel() {}

 private:
  bool AnySelected() const;

  TrustedList& list_;
  std::vector<TrustedListRow> rows_;
};

// The List All command around the dialog (the caller has checked canList):
// after a mismatch warning at its load (listWarningShown()) the list is marked
// changed first, so that it is written with a fresh authentication code at
// exit. `runModal` runs the opened dialog until OK or Cancel. True when the
// report is to be rebuilt: a check was started since the last Check
// Signature dialog (`reportExists`) and the dialog changed the list.
bool RunListAllCommand(TrustedList& list, bool reportExists,
                       const std::function<void(TrustedListDialogLogic&)>& runModal);

}  // namespace qlx
