#include "trust/trusted_list.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "crypto/des.h"
#include "crypto/digest.h"
#include "platform/file_io.h"
#include "platform/files.h"
#include "platform/messagebox.h"
#include "platform/temp_files.h"
#include "qlx_settings.h"
#include "signing/signature_id.h"
#include "trust/trust_db.h"

namespace qlx {

namespace {

constexpr int HexDigit(char c) {
  return c >= '0' && c <= '9'   ? c - '0'
         : c >= 'a' && c <= 'f' ? c - 'a' + 10
         : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                : -1;
}

constexpr bool IsHexBlock(const char* text) {
  for (int i = 0; i < 32; ++i) {
    if (HexDigit(text[i]) < 0) return false;
  }
  return text[32] == '\0';
}

constexpr ListBlock HexBlock(const char* text) {
  ListBlock b{};
  for (int i = 0; i < 16; ++i) {
    b[i] = static_cast<unsigned char>(HexDigit(text[2 * i]) * 16 + HexDigit(text[2 * i + 1]));
  }
  return b;
}

static_assert(IsHexBlock(QLX_TRUST_KEY_SEED), "QLX_TRUST_KEY_SEED must be 32 hexadecimal digits");
static_assert(IsHexBlock(QLX_TRUST_LIST_CONSTANT), "QLX_TRUST_LIST_CONSTANT must be 32 hexadecimal digits");
static_assert(IsHexBlock(QLX_TRUST_DEFAULT_LIST_CODE),
              "QLX_TRUST_DEFAULT_LIST_CODE must be 32 hexadecimal digits");

constexpr ListBlock kKeySeed = HexBlock(QLX_TRUST_KEY_SEED);
constexpr ListBlock kListConstant = HexBlock(QLX_TRUST_LIST_CONSTANT);
constexpr std::array<unsigned char, 8> kDesIv = {QLX_DES_IV_BYTES};

bool IsHexCode(const std::string& text) {
  return text.size() == 32 && IsHexBlock(text.c_str());
}

void ShowWarning(const std::string& text, const char* title) {
  platform::MessageBox(text, title, platform::MbButtons::Ok, platform::MbIcon::Warning);
}

std::string UnreadableText(const std::string& path, int readResult) {
  const char* why;
  switch (readResult) {
    case kListCannotOpen: why = "it cannot be opened"; break;
    case kTrustDbReadError: why = "an error occurred while reading it"; break;
    case kTrustDbNoMemory: why = "there is not enough memory for its items"; break;
    default: why = "it is damaged or is not a Trusted List file"; break;
  }
  return "The Trusted List file\n" + path + "\ncannot be read: " + why +
         ".\nThe items read before the fault have been kept.";
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind(platform::kSep);
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Writes `bytes` to a new temporary file beside `path`, flushed to disk, with
// the permissions that `path` has (or a new file would get). Its name in
// *tempPath; on failure the temporary file is gone and *error says why.
bool WriteTempBeside(const std::string& path, const std::string& bytes, std::string* tempPath,
                     std::string* error) {
  // The owner's pid in the name lets a later start remove what a killed
  // save left (platform::RemoveStaleSaveFiles).
  std::string name = path + ".saving-" + platform::PidTag() + "XXXXXX";
  int fd = platform::CreateUniqueFile(&name);
  if (fd < 0) {
    *error = std::strerror(errno);
    return false;
  }
  const unsigned mode = platform::FileModeOr(path);
  int err = 0;
  bool ok = platform::SetFileMode(fd, mode) && (err = platform::WriteAll(fd, bytes.data(), bytes.size())) == 0 &&
            platform::SyncFile(fd);
  if (!ok) *error = std::strerror(err ? err : errno);
  if (!platform::CloseFile(fd) && ok) {
    ok = false;
    *error = std::strerror(errno);
  }
  if (!ok) {
    platform::DeleteFile(name);
    return false;
  }
  *tempPath = std::move(name);
  return true;
}

// Holds an exclusive lock on the list's folder while the code and the file are
// compared or changed together, so that no other verifier sees the one
// without the other. The folder itself is locked (not a file in it), so no
// lock file is left beside the list (on Windows, where a folder cannot be
// locked, a hidden ".lock" in it is). Without a folder that can be opened the
// list is used unlocked, as before.
using FolderLock = platform::ExclusiveLock;

std::optional<ListBlock> CodeOfText(const std::optional<std::string>& text) {
  if (!text || !IsHexCode(*text)) return std::nullopt;
  ListBlock code{};
  HexToBytes(text->c_str(), code.data());
  return code;
}

}  // namespace

const ListBlock& BuiltInKeySeed() { return kKeySeed; }
const ListBlock& BuiltInListConstant() { return kListConstant; }
const std::array<unsigned char, 8>& BuiltInDesIv() { return kDesIv; }
const char* DefaultListCode() { return QLX_TRUST_DEFAULT_LIST_CODE; }

ListBlock DeriveListKey(const ListBlock& keySeed, const ListBlock& listConstant) {
  ListBlock k = keySeed;
  DesCbcEncrypt(listConstant.data(), kDesIv.data(), k.data(), 2);
  DesCbcEncrypt(listConstant.data() + 6, kDesIv.data(), k.data(), 2);
  k[2] = 0x0D;
  return k;
}

int ListCodeOfFile(const std::string& path, ListBlock* code) {
  const ListBlock k = DeriveListKey(kKeySeed, kListConstant);
  return KeyedFileDigest(path, k.data(), code->data());
}

std::string ListCodeText(const ListBlock& code) {
  std::string text;
  char pair[3];
  for (unsigned char b : code) {
    std::snprintf(pair, sizeof pair, "%02X", b);
    text += pair;
  }
  return text;
}

std::optional<std::string> TrustedList::StoredCodeText(const std::string& value) const {
  const auto v = platform::Registry::GetValue(platform::RootKey::HKCU,
                                              location_.profile.SectionKeyPath(location_.section), value);
  if (!v || v->type == platform::ValueType::Dword) return std::nullopt;
  return v->text;
}

std::string TrustedList::PendingValueName() const { return location_.value + kPendingCodeSuffix; }

TrustedList::CodeState TrustedList::CheckCode(const std::string& file) {
  CodeState state;
  state.computed = ListCodeOfFile(file, &state.code) == 0;
  if (!state.computed) return state;
  const std::optional<std::string> stored = StoredCodeText(location_.value);
  const auto storedCode = CodeOfText(stored ? stored : std::optional<std::string>(DefaultListCode()));
  const std::optional<std::string> pendingText = StoredCodeText(PendingValueName());
  const auto pendingCode = CodeOfText(pendingText);
  if (storedCode && *storedCode == state.code) {
    state.matched = true;
  } else if (pendingCode && *pendingCode == state.code) {
    // A save ended between renaming the file into place and writing its
    // code: the file is the one it wrote. Its code becomes the stored one.
    state.matched = true;
    location_.profile.WriteProfileString(location_.section, location_.value, ListCodeText(state.code));
  }
  // A pending code that the file does not carry belongs to a save that ended
  // before its rename; it must not vouch for any later file.
  if (pendingText) location_.profile.DeleteProfileEntry(location_.section, PendingValueName());
  return state;
}

ListLoadResult TrustedList::Load(const std::string& path, ListCodeCheck check) {
  ListLoadResult result;
  path_ = path;
  codeCheck_ = check;
  listConstant_ = kListConstant;
  map_.RemoveAll();
  journal_.clear();
  loadedCode_.reset();
  if (!platform::FileExists(path)) return result;
  result.fileFound = true;

  // The code and the file are looked at together, never between a saver's
  // rename and its code.
  const FolderLock lock(FolderOf(path));
  if (check == ListCodeCheck::Check) {
    result.codeChecked = true;
    const CodeState state = CheckCode(path);
    result.codeMatched = state.matched;
    if (state.computed) loadedCode_ = state.code;
    if (!result.codeMatched) {
      ShowWarning(kListModifiedText, kListModifiedTitle);
      listWarningShown_ = true;
    }
  } else {
    ListBlock code{};
    if (ListCodeOfFile(path, &code) == 0) loadedCode_ = code;
  }

  std::FILE* file = platform::OpenStream(path, "rb");
  if (file == nullptr) {
    result.readResult = kListCannotOpen;
  } else {
    result.readResult = ReadTrustDb(file, map_, &result.itemsRead);
    std::fclose(file);
  }
  if (result.readResult != kTrustDbOk) {
    ShowWarning(UnreadableText(path, result.readResult), kListUnreadableTitle);
    return result;
  }
  unchanged_ = true;
  return result;
}

bool TrustedList::MergeNewerList() {
  // Nothing newer: the file is the one this store loaded (or still absent).
  // A file removed since is no newer list: this store's list is written.
  ListBlock now{};
  if (!platform::FileExists(path_) || ListCodeOfFile(path_, &now) != 0) return false;
  if (loadedCode_ && now == *loadedCode_) return false;
  // Only a list another verifier saved is merged: a file changed behind the
  // program's back carries no valid code and is overwritten with this
  // store's list, as a plain save does.
  if (codeCheck_ == ListCodeCheck::Check && !CheckCode(path_).matched) return false;
  TrustMap newer;
  std::FILE* file = platform::OpenStream(path_, "rb");
  if (file == nullptr) return false;
  const int rc = ReadTrustDb(file, newer);
  std::fclose(file);
  if (rc != kTrustDbOk) return false;
  try {
    for (const auto& [id, item] : journal_) {
      if (item) {
        newer.SetAt(id, std::make_unique<TrustItem>(*item));
      } else {
        newer.RemoveKey(id);
      }
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  map_ = std::move(newer);
  return true;
}

bool TrustedList::Save() { return SaveImpl(false); }

bool TrustedList::SaveMerging() { return SaveImpl(true); }

bool TrustedList::SaveImpl(bool merge) {
  bool ok = true;
  if (!unchanged_) {
    // Held until the file and its code are both in place.
    const FolderLock lock(path_.empty() ? std::string(".") : FolderOf(path_));
    if (merge && !path_.empty()) MergeNewerList();
    std::string tempPath, error;
    std::string image;
    if (path_.empty()) {
      error = "no Trusted List file was loaded";
    } else {
      try {
        image = WriteTrustDb(map_);
      } catch (const std::bad_alloc&) {
        error = "not enough memory";
      }
    }
    bool written = error.empty() && WriteTempBeside(path_, image, &tempPath, &error);
    // The code is taken from the very bytes that are renamed into place.
    ListBlock code{};
    const bool withCode = codeCheck_ == ListCodeCheck::Check;
    const int codeResult = written && withCode ? ListCodeOfFile(tempPath, &code) : 0;
    // The new code is stored beside the old one before the rename, so that a
    // save ended at any moment leaves a file whose code is stored: the old
    // file with the old code, or the new file with the pending one.
    bool pendingWritten = false;
    if (written && withCode && codeResult == 0)
      pendingWritten = location_.profile.WriteProfileString(location_.section, PendingValueName(), ListCodeText(code));
    if (written && !platform::ReplaceFile(tempPath, path_)) {
      error = std::strerror(errno);
      platform::DeleteFile(tempPath);
      written = false;
    }
    if (!written) {
      ok = false;
      platform::MessageBox("The Trusted List was not saved: the file\n" + path_ +
                               "\ncould not be written (" + error +
                               ").\nThe Trusted List file and its authentication code are as they "
                               "were before; the changes made to the list in this session are lost.",
                           kListNotSavedTitle, platform::MbButtons::Ok, platform::MbIcon::Warning);
    } else {
      platform::SyncFolder(FolderOf(path_));
      if (codeCheck_ == ListCodeCheck::Skip) {
        // Not the user's own list: its code is kept nowhere.
      } else if (codeResult != 0) {
        ok = false;
        ShowWarning(kNoCodeText, kNoCodeTitle);
      } else if (!location_.profile.WriteProfileString(location_.section, location_.value,
                                                       ListCodeText(code))) {
        ok = false;
        ShowWarning(kCodeWriteText, kCodeWriteTitle);
      }
    }
    if (pendingWritten) location_.profile.DeleteProfileEntry(location_.section, PendingValueName());
  }
  map_.RemoveAll();
  journal_.clear();
  // Empty now: a later Save must not write this empty store over the file.
  unchanged_ = true;
  return ok;
}

bool TrustedList::Add(const TrustItem& item) {
  try {
    std::string id = SignatureIdOf(item.modulus, item.validFrom, item.validTo);
    journal_[id] = item;
    map_.SetAt(std::move(id), std::make_unique<TrustItem>(item));
  } catch (const std::bad_alloc&) {
    return false;
  }
  unchanged_ = false;
  return true;
}

bool TrustedList::Remove(const TrustItem& item) {
  // The ID is formed before anything is released: `item` may be the stored
  // item itself.
  return RemoveById(SignatureIdOf(item.modulus, item.validFrom, item.validTo));
}

bool TrustedList::RemoveById(const std::string& id) {
  if (map_.Lookup(id) == nullptr) return true;
  if (!map_.RemoveKey(id)) return false;
  try {
    journal_[id] = std::nullopt;
  } catch (const std::bad_alloc&) {
  }
  unchanged_ = false;
  return true;
}

std::optional<TrustItem> TrustedList::Find(const TrustItem& item) const {
  return FindById(SignatureIdOf(item.modulus, item.validFrom, item.validTo));
}

bool TrustedList::IsSignatureTrusted(const BigNum& key, std::int32_t validFrom,
                                     std::int32_t validTo) const {
  if (map_.Count() == 0) return false;  // the ID, an MD5, is not worth forming
  const TrustItem* found = map_.Lookup(SignatureIdOf(key, validFrom, validTo));
  if (found == nullptr) return false;
  return std::memcmp(found->modulus.w, key.w, sizeof key.w) == 0;
}

std::optional<TrustItem> TrustedList::FindById(const std::string& id) const {
  const TrustItem* found = map_.Lookup(id);
  if (found == nullptr) return std::nullopt;
  return *found;
}

}  // namespace qlx
