// A hierarchical settings store with the roots and the semantics of the
// Windows registry, kept in plain text files.
//
// - Roots HKCR, HKCU, HKLM, HKU, HKCC, HKDD. Each key holds subkeys and
//   values; the value named "" is the key's default value. Value kinds:
//   string, expandable string (stored, never expanded here) and 32-bit integer.
// - Paths name keys below a root with "\\" between the key names; empty
//   components are ignored, so "a\\b\\", "\\a\\b" and "a\\b" are one key and
//   "" is the root itself.
// - Key and value names compare ignoring ASCII letter case and keep the case
//   they were created with ("QLVER" and "qlver" are one key).
// - Deleting a key that still has subkeys fails; its values go with it.
// - Subkeys and values are listed in name order, ignoring case.
//
// Storage: one text file per root in the registry folder ($QLX_REGISTRY_DIR,
// default $XDG_CONFIG_HOME/quillseal/registry/, i.e. ~/.config/...), named
// after the root ("HKEY_CURRENT_USER.txt"). Its lines:
//     ; comment
//     [Software\Corvanta\QLX Verifier]        a key, by its full path
//     @=sz:"default value"                   values of the key above
//     "HomeDir"=sz:"/home/ann/qlx/"
//     "Path"=expand_sz:"%SystemRoot%\\x"
//     "RecoverChkRun"=dword:00000001
// Inside quotes, \\ \" \n \r \t and \xHH stand for the byte they name.
// Every change rewrites the file atomically (temporary file in the same
// folder, fsync, rename) while holding an advisory lock on "<file>.lock", and
// starts from the file's current contents, so several processes can change one
// root side by side without losing a value. A file that cannot be parsed is
// renamed aside ("<file>.damaged-<time>"), reported on standard error, and the
// root starts empty.
//
// The folder is looked up on every call, so a test may point QLX_REGISTRY_DIR
// somewhere else between calls.
//
// All members are thread-safe. Mutators return false on failure, and
// LastError() then says why (for messages such as qlxreg's).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qlx::platform {

enum class RootKey { HKCR, HKCU, HKLM, HKU, HKCC, HKDD };

// "HKEY_CLASSES_ROOT" ... "HKEY_DYN_DATA".
const char* RootName(RootKey root);
// "HKCR", "HKCU", "HKLM", "HKU", "HKCC", "HKDD".
const char* RootShortName(RootKey root);
// Accepts the long and the short names (also "HKUS"), ignoring case.
std::optional<RootKey> ParseRootName(const std::string& name);

enum class ValueType { String, ExpandString, Dword };

struct RegValue {
  std::string name;   // "" = the default value
  ValueType type = ValueType::String;
  std::string text;   // String, ExpandString
  std::uint32_t dword = 0;  // Dword
};

// The line the root's file holds for a value: @=sz:"..." or "Name"=dword:00000001.
std::string FormatValueLine(const RegValue& value);

class Registry {
 public:
  // True when the key exists (the root itself always exists).
  static bool KeyExists(RootKey root, const std::string& path);
  // Creates the key and every missing level above it; true when it exists
  // afterwards.
  static bool CreateKey(RootKey root, const std::string& path);
  // Deletes the key with its values; fails when it is missing, has subkeys,
  // or is the root itself.
  static bool DeleteKey(RootKey root, const std::string& path);

  // Set a value of an existing key (false when the key is missing).
  static bool SetString(RootKey root, const std::string& path, const std::string& name,
                        const std::string& value, bool expandable = false);
  static bool SetDword(RootKey root, const std::string& path, const std::string& name,
                       std::uint32_t value);
  static bool SetValue(RootKey root, const std::string& path, const RegValue& value);

  // A string or expandable string value; nullopt when the key or the value is
  // missing or the value is an integer.
  static std::optional<std::string> GetString(RootKey root, const std::string& path,
                                              const std::string& name);
  // An integer value; nullopt when missing or not an integer.
  static std::optional<std::uint32_t> GetDword(RootKey root, const std::string& path,
                                               const std::string& name);
  // Any value, with its kind.
  static std::optional<RegValue> GetValue(RootKey root, const std::string& path,
                                          const std::string& name);
  // False when the key or the value is missing.
  static bool DeleteValue(RootKey root, const std::string& path, const std::string& name);

  // Names of the direct subkeys / the values of a key (empty when missing).
  static std::vector<std::string> ListSubkeys(RootKey root, const std::string& path);
  static std::vector<RegValue> ListValues(RootKey root, const std::string& path);

  // The folder that holds the root files, with a final "/".
  static std::string Folder();
  // The file of one root in Folder().
  static std::string HiveFile(RootKey root);
  // Why the last failed call of this thread failed.
  static std::string LastError();
};

// An open key as the Windows routines hand it back: the root and the path.
struct RegKey {
  RootKey root = RootKey::HKCU;
  std::string path;

  bool SetString(const std::string& name, const std::string& value,
                 bool expandable = false) const {
    return Registry::SetString(root, path, name, value, expandable);
  }
  bool SetDword(const std::string& name, std::uint32_t value) const {
    return Registry::SetDword(root, path, name, value);
  }
  std::optional<std::string> GetString(const std::string& name) const {
    return Registry::GetString(root, path, name);
  }
  std::optional<std::uint32_t> GetDword(const std::string& name) const {
    return Registry::GetDword(root, path, name);
  }
};

// The application profile in the manner of MFC's CWinApp with SetRegistryKey:
// sections are keys under HKCU "Software\<registryKey>\<profileName>\<section>".
class Profile {
 public:
  Profile() = default;
  Profile(std::string registryKey, std::string profileName)
      : registryKey_(std::move(registryKey)), profileName_(std::move(profileName)) {}

  void SetRegistryKey(const std::string& registryKey) { registryKey_ = registryKey; }
  void SetProfileName(const std::string& profileName) { profileName_ = profileName; }

  // "Software\<registryKey>\<profileName>" or with "\<section>".
  std::string AppKeyPath() const;
  std::string SectionKeyPath(const std::string& section) const;

  // The stored string (plain or expandable), else `defaultValue`.
  std::string GetProfileString(const std::string& section, const std::string& entry,
                               const std::string& defaultValue = "") const;
  // The stored integer, else `defaultValue` (a string value does not count).
  int GetProfileInt(const std::string& section, const std::string& entry,
                    int defaultValue) const;
  // Create the section key when missing; false when the write fails.
  bool WriteProfileString(const std::string& section, const std::string& entry,
                          const std::string& value) const;
  bool WriteProfileInt(const std::string& section, const std::string& entry, int value) const;
  // Remove one entry / a whole section key (which must have no subkeys).
  bool DeleteProfileEntry(const std::string& section, const std::string& entry) const;
  bool DeleteProfileSection(const std::string& section) const;

 private:
  std::string registryKey_;
  std::string profileName_;
};

namespace detail {
// The reader and writer of a root's file, without the file: parses `text`
// (false with the reason in `why` when it cannot be read) and writes the keys
// and values it holds back in the form a change would write them.
bool ParseRegistryText(const std::string& text, std::string* normalized, std::string* why);
// The text form's pieces: a quoted string, and a value's whole line.
void AppendQuoted(std::string* out, const std::string& s);
void AppendValueLine(std::string* out, const RegValue& v);
}  // namespace detail

}  // namespace qlx::platform
