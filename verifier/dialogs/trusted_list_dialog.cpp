/*
 * Edits the Trusted List in two steps. Open copies the entries into sorted rows, Delete and
 * Undelete change marks on those rows, and Ok carries the marks over to the list, so Cancel has
 * nothing to undo. RunListAllCommand wraps one such session and tells its caller whether to
 * rebuild the report.
 */
#include "verifier/dialogs/trusted_list_dialog.h"

#include <algorithm>

#include "platform/messagebox.h"

namespace qlx {

void TrustedListDialogLogic::Open() {
  changed = false;
  rows_.clear();
  for (const auto& [id, item] : list_) rows_.push_back({id, item.name, kKeptImage, false});
  std::sort(rows_.begin(), rows_.end(),
            [](const TrustedListRow& a, const TrustedListRow& b) { return a.id < b.id; });
}

void TrustedListDialogLogic::SetSelected(std::size_t row, bool selected) {
  if (row < rows_.size()) rows_[row].selected = selected;
}

bool TrustedListDialogLogic::AnySelected() const {
  return std::any_of(rows_.begin(), rows_.end(), [](const TrustedListRow& r) { return r.selected; });
}

void TrustedListDialogLogic::Delete() {
  if (!AnySelected()) {
    platform::MessageBox(kNothingToDeleteText, kNothingToDeleteTitle, platform::MbButtons::Ok,
                         platform::MbIcon::Warning);
    return;
  }
  for (TrustedListRow& r : rows_) {
    if (!r.selected) continue;
    r.image = kMarkedImage;
    // With the selection cleared, an Undelete straight afterwards finds nothing selected and asks
    // about all rows.
    r.selected = false;
  }
}

void TrustedListDialogLogic::Undelete() {
  if (!AnySelected()) {
    if (platform::MessageBox(kNothingToUndeleteText, kNothingToUndeleteTitle, platform::MbButtons::YesNo,
                             platform::MbIcon::Question) == platform::MbAnswer::Yes) {
      for (TrustedListRow& r : rows_) r.image = kKeptImage;
    }
    return;
  }
  for (TrustedListRow& r : rows_) {
    if (!r.selected) continue;
    r.image = kKeptImage;
    r.selected = false;
  }
}

void TrustedListDialogLogic::Ok() {
  for (const TrustedListRow& r : rows_) {
    if (r.image != kMarkedImage) continue;
    // If every marked entry is already gone, `changed` stays false.
    if (!list_.FindById(r.id)) continue;  // gone from the list meanwhile
    changed = true;
    // By the row's ID: an entry whose key no longer gives its ID (a damaged
    // file) must go as well.
    list_.RemoveById(r.id);
  }
}

bool RunListAllCommand(TrustedList& list, bool reportExists,
                       const std::function<void(TrustedListDialogLogic&)>& runModal) {
  // Done before the dialog runs, so the list counts as changed even after Cancel.
  if (list.listWarningShown()) list.MarkChanged();
  TrustedListDialogLogic dialog(list);
  dialog.Open();
  if (runModal) runModal(dialog);
  return reportExists && dialog.changed;
}

}  // namespace qlx
