// The Trusted List store: the user's trusted signatures in memory, their file
// trust.db and the authentication code that guards the file against changes
// made behind the verifier's back (a keyed MD5 digest of the file, kept in the
// verifier's settings as "Option Pars").
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "crypto/bignum.h"
#include "platform/registry.h"
#include "trust/trust_item.h"
#include "trust/trust_map.h"

namespace qlx {

// The boxes the store shows (texts and titles as the user sees them).
inline constexpr char kListModifiedText[] =
    "Warning! The Trusted List file or the program setup may have been modified by another "
    "program. Please check ALL the items in the Trusted List carefully to make sure that they "
    "are correct.";
inline constexpr char kListModifiedTitle[] = "Warning - File or Setup May Have Been Modified";
inline constexpr char kNoCodeText[] =
    "Cannot create authentication code to protect the Trusted List.\n"
    "The Trusted List file may be locked by another program";
inline constexpr char kNoCodeTitle[] = "Cannot Create Authentication Code";
inline constexpr char kCodeWriteText[] = "Error writing authentication code to protect the Trusted List.";
inline constexpr char kCodeWriteTitle[] = "Error Writing Authentication Code";
// A file that cannot be opened or read as a Trusted List; the text names the
// file and the fault.
inline constexpr char kListUnreadableTitle[] = "Trusted List File Unreadable";
// A save that could not write the file; the text names the file and the
// reason, and says that the list was not saved.
inline constexpr char kListNotSavedTitle[] = "Trusted List Not Saved";

using ListBlock = std::array<unsigned char, 16>;

// The built-in key material, the chaining vector of its DES steps and the
// code of the installed trust.db (build settings).
const ListBlock& BuiltInKeySeed();
const ListBlock& BuiltInListConstant();
const std::array<unsigned char, 8>& BuiltInDesIv();
const char* DefaultListCode();  // 32 hexadecimal digits

// K: keySeed encrypted as two DES blocks in CBC mode (from BuiltInDesIv)
// under listConstant bytes 0-7, then again under bytes 6-13; byte 2 then set
// to 0x0D.
ListBlock DeriveListKey(const ListBlock& keySeed, const ListBlock& listConstant);
// The authentication code of a file under the built-in key: 0, or -1 / -2
// when the file cannot be opened / read (KeyedFileDigest's results).
int ListCodeOfFile(const std::string& path, ListBlock* code);
// 32 upper-case hexadecimal digits, byte 0 first.
std::string ListCodeText(const ListBlock& code);

// Where the authentication code lives: a profile section and value name.
struct ListCodeLocation {
  platform::Profile profile{"Corvanta\\QLX Verifier", "qlver"};
  std::string section = "QLX Verifier";
  std::string value = "Option Pars";
};

// What Load found, for callers that report it (the store itself needs none
// of it).
struct ListLoadResult {
  bool fileFound = false;
  bool codeChecked = false;
  bool codeMatched = false;  // meaningful when codeChecked
  int readResult = 0;        // a ReadTrustDb result, or kListCannotOpen
  std::size_t itemsRead = 0;
  // The user's list was there but failed its authentication check or could
  // not be read: trust it shows may come from a changed list.
  bool Failed() const { return fileFound && ((codeChecked && !codeMatched) || readResult != 0); }
};
constexpr int kListCannotOpen = -100;

enum class ListCodeCheck {
  Check,  // the user's own list: a code mismatch warns
  Skip,   // a list named explicitly by the user of a tool: its code lives in
          // no one's settings, so nothing is checked or shown about it, and
          // Save writes the file but leaves the stored code alone
};

class TrustedList {
 public:
  TrustedList() = default;
  explicit TrustedList(ListCodeLocation location) : location_(std::move(location)) {}
  TrustedList(const TrustedList&) = delete;
  TrustedList& operator=(const TrustedList&) = delete;

  // Replaces the contents with the items of the file at `path` and checks its
  // authentication code. A missing file is an empty list, without a message.
  // The code matches when it equals the stored one or the pending one that a
  // save ended between its rename and its code left (which then becomes the
  // stored code); a pending code is removed either way. The folder is locked
  // meanwhile, so a save by another verifier is seen whole or not at all.
  // A mismatching or unreadable code warns once (kListModifiedText) and sets
  // listWarningShown(); the items are loaded all the same. A file that cannot
  // be read as a Trusted List shows kListUnreadableTitle, keeps the items
  // read before the fault and leaves unchanged() as it was, so that the
  // damaged file is not overwritten unless the list is changed.
  ListLoadResult Load(const std::string& path, ListCodeCheck check = ListCodeCheck::Check);

  // When the list was changed: writes the file and its authentication code,
  // the folder locked throughout; the new code is stored pending before the
  // file is renamed into place and as the code after it.
  // The file is replaced whole (temporary file in the same folder, flushed
  // to disk, renamed over it), so it always holds the old or the new list.
  // When the file cannot be written, kListNotSavedTitle is shown, the old
  // file and "Option Pars" stay as they were, and false is returned; the code
  // boxes (kNoCodeText, kCodeWriteText) also return false. A list loaded
  // with ListCodeCheck::Skip gets no code: the stored one belongs to the
  // user's own list. Then, in every
  // case, releases every item: the store is empty and unchanged afterwards.
  bool Save();
  // Save for a verifier that may not be the only one: when the file was
  // changed since Load by another verifier's save (its code is stored), this
  // store's additions and removals since Load are applied to that newer list
  // and the result is written, so no other verifier's change is undone. A
  // file changed behind the program's back (no valid code) is not merged
  // from: it is replaced with this store's list, as Save does. Otherwise as
  // Save.
  bool SaveMerging();

  // Stores a copy of `item` under its signature ID, replacing (in place) an
  // item with the same ID. True on success.
  bool Add(const TrustItem& item);
  // Removes the item stored under `item`'s signature ID. True when it was
  // removed or when there was none (then nothing changes).
  bool Remove(const TrustItem& item);
  // The item stored under `item`'s signature ID (IDs are compared only).
  std::optional<TrustItem> Find(const TrustItem& item) const;
  // True when an item is stored under the ID of (key, period) and its key
  // words equal `key` word for word.
  bool IsSignatureTrusted(const BigNum& key, std::int32_t validFrom, std::int32_t validTo) const;
  // The item stored under exactly the ID text `id`.
  std::optional<TrustItem> FindById(const std::string& id) const;
  // Removes the item stored under exactly the ID text `id`, also one whose
  // key and period no longer give that ID (a file changed behind our back).
  // True when it was removed or there was none.
  bool RemoveById(const std::string& id);

  // (ID, item) pairs in the map's order (the order of the file).
  TrustMap::const_iterator begin() const { return map_.begin(); }
  TrustMap::const_iterator end() const { return map_.end(); }
  std::size_t Count() const { return map_.Count(); }

  const std::string& path() const { return path_; }
  // True when the list equals what was last loaded or saved.
  bool unchanged() const { return unchanged_; }
  // Makes the next Save write the list and a fresh code even without a change
  // (the List command after a mismatch warning).
  void MarkChanged() { unchanged_ = false; }
  // True once Load has warned that the file failed its authentication check;
  // it stays set for the life of this list, whose List command then has the
  // file written anew.
  bool listWarningShown() const { return listWarningShown_; }
  const ListBlock& listConstant() const { return listConstant_; }
  const ListCodeLocation& codeLocation() const { return location_; }

  // Appended to the code's value name for the code of a file a save is
  // about to rename into place ("Option Pars" + this); present only while a
  // save is under way or after one ended between its rename and its code.
  static constexpr const char* kPendingCodeSuffix = " Pending";

 private:
  struct CodeState {
    bool computed = false;  // the file's code could be computed
    bool matched = false;   // it equals the stored or the pending code
    ListBlock code{};
  };
  // Compares the code of `file` with the stored code (the default code when
  // absent) and the pending one; a matching pending code becomes the stored
  // code, and a pending code is removed in every case. Called with the
  // folder locked.
  CodeState CheckCode(const std::string& file);
  std::optional<std::string> StoredCodeText(const std::string& value) const;
  std::string PendingValueName() const;
  // When the file holds a newer list than the one loaded (saved by another
  // verifier), replaces the map with it and this store's changes applied.
  // True when it did. Called with the folder locked.
  bool MergeNewerList();
  bool SaveImpl(bool merge);

  ListCodeLocation location_;
  TrustMap map_;
  std::string path_;
  bool unchanged_ = true;
  bool listWarningShown_ = false;
  ListCodeCheck codeCheck_ = ListCodeCheck::Check;
  ListBlock listConstant_{};
  // The code of the file as loaded (nullopt: no file, or it could not be read).
  std::optional<ListBlock> loadedCode_;
  // This store's changes since Load, the last per ID: the item added, or
  // nullopt for a removal.
  std::map<std::string, std::optional<TrustItem>> journal_;
};

}  // namespace qlx
