// The registry on Windows is the Windows registry itself; these calls give
// it the layer's promises: empty path components ignored, a key with subkeys
// not deleted, lists in name order ignoring case, the default value "".
#include "platform/utf16_win32.h"  // windows.h, without the macros that hide our names

#include <algorithm>
#include <cstring>

#include "platform/ascii_case.h"
#include "platform/registry.h"
#include "platform/utf16_win32.h"

namespace qlx::platform {
namespace {

// One text per thread, so a failure on another thread cannot replace it between a call and
// LastError(). Successful calls leave it alone, so it is of use only after a call has returned
// false.
thread_local std::string lastError;

bool Fail(const std::string& why) {
  lastError = why;
  return false;
}

// The result is false, so a caller can write "rc == ERROR_SUCCESS || FailWith(rc)": the right side
// runs only on an error, records its text and gives the result.
bool FailWith(LSTATUS rc) { return Fail(win32::ErrorText(static_cast<DWORD>(rc))); }

HKEY RootHandle(RootKey root) {
  switch (root) {
    case RootKey::HKCR: return HKEY_CLASSES_ROOT;
    case RootKey::HKCU: return HKEY_CURRENT_USER;
    case RootKey::HKLM: return HKEY_LOCAL_MACHINE;
    case RootKey::HKU: return HKEY_USERS;
    case RootKey::HKCC: return HKEY_CURRENT_CONFIG;
    case RootKey::HKDD: return HKEY_DYN_DATA;
  }
  return HKEY_CURRENT_USER;
}

// "a\\\\b\\" -> L"a\\b": empty components dropped.
std::wstring KeyPath(const std::string& path) {
  std::string out;
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t j = path.find('\\', i);
    if (j == std::string::npos) j = path.size();
    // Two separators in a row, or one at either end, give j == i and add nothing. For "a\b" the
    // pieces are [0,1) and [2,3); the last one ends at path.size(), and i = 4 then stops the loop.
    if (j > i) {
      if (!out.empty()) out += '\\';
      out.append(path, i, j - i);
    }
    i = j + 1;
  }
  return win32::Widen(out);
}

class Key {
 public:
  Key() = default;
  ~Key() {
    if (h_) RegCloseKey(h_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  // Open at most once per object: a second success would overwrite h_ and the first handle would
  // never be closed.
  LSTATUS Open(RootKey root, const std::string& path, REGSAM access) {
    return RegOpenKeyExW(RootHandle(root), KeyPath(path).c_str(), 0, access, &h_);
  }
  HKEY get() const { return h_; }

 private:
  HKEY h_ = nullptr;
};

bool HasControl(const std::string& s) {
  // Without the cast a UTF-8 byte such as 0xC3 would be -61 where char is signed, and accented
  // letters would count as control characters.
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// Turns raw registry bytes into a RegValue. Kinds other than strings and 32-bit integers give
// nullopt, which GetValue() passes on as if the value were missing and ListValues() leaves out.
std::optional<RegValue> Decode(std::string name, DWORD type, const BYTE* data, DWORD size) {
  RegValue v;
  v.name = std::move(name);
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
      // The size is in bytes and stored text need not end in a NUL, so the length comes from the
      // size alone: "ab" with its NUL is 6 bytes, n = 3, then 2 once the NUL is dropped. An odd
      // last byte falls away in the division.
      std::size_t n = size / sizeof(wchar_t);
      const auto* w = reinterpret_cast<const wchar_t*>(data);
      while (n > 0 && w[n - 1] == L'\0') --n;  // the stored NUL, and any extra
      v.type = type == REG_SZ ? ValueType::String : ValueType::ExpandString;
      v.text = win32::Narrow(w, n);
      return v;
    }
    case REG_DWORD:
      if (size != sizeof(DWORD)) return std::nullopt;
      v.type = ValueType::Dword;
      std::memcpy(&v.dword, data, sizeof(DWORD));
      return v;
    default:
      return std::nullopt;
  }
}

}  // namespace

bool Registry::KeyExists(RootKey root, const std::string& path) {
  if (KeyPath(path).empty()) return true;
  Key k;
  return k.Open(root, path, KEY_READ) == ERROR_SUCCESS;
}

bool Registry::CreateKey(RootKey root, const std::string& path) {
  if (HasControl(path)) return Fail("a key name cannot hold control characters");
  const std::wstring p = KeyPath(path);
  if (p.empty()) return true;
  HKEY h = nullptr;
  // Creates missing parents along the way, and opens the key when it is already there, so a
  // repeated call succeeds too.
  const LSTATUS rc = RegCreateKeyExW(RootHandle(root), p.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_READ | KEY_WRITE, nullptr, &h, nullptr);
  if (rc != ERROR_SUCCESS) return FailWith(rc);
  RegCloseKey(h);
  return true;
}

bool Registry::DeleteKey(RootKey root, const std::string& path) {
  const std::wstring p = KeyPath(path);
  if (p.empty()) return Fail("a root cannot be deleted");
  {
    // The block closes this handle before the delete: Windows removes a key only when its last
    // handle is closed.
    Key k;
    const LSTATUS rc = k.Open(root, path, KEY_READ);
    if (rc != ERROR_SUCCESS) return FailWith(rc);
    DWORD subkeys = 0;
    if (RegQueryInfoKeyW(k.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
        subkeys > 0)
      return Fail("the key has subkeys");
  }
  const LSTATUS rc = RegDeleteKeyW(RootHandle(root), p.c_str());
  return rc == ERROR_SUCCESS || FailWith(rc);
}

bool Registry::SetString(RootKey root, const std::string& path, const std::string& name,
                         const std::string& value, bool expandable) {
  RegValue v;
  v.name = name;
  v.type = expandable ? ValueType::ExpandString : ValueType::String;
  v.text = value;
  return SetValue(root, path, v);
}

bool Registry::SetDword(RootKey root, const std::string& path, const std::string& name,
                        std::uint32_t value) {
  RegValue v;
  v.name = name;
  v.type = ValueType::Dword;
  v.dword = value;
  return SetValue(root, path, v);
}

bool Registry::SetValue(RootKey root, const std::string& path, const RegValue& value) {
  Key k;
  // Opens but does not create: a value written to a missing key fails, so CreateKey() comes first.
  LSTATUS rc = k.Open(root, path, KEY_SET_VALUE);
  if (rc != ERROR_SUCCESS) return FailWith(rc);
  const std::wstring name = win32::Widen(value.name);
  if (value.type == ValueType::Dword) {
    const DWORD d = value.dword;
    rc = RegSetValueExW(k.get(), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&d), sizeof d);
  } else {
    const std::wstring text = win32::Widen(value.text);
    // The size counts bytes and includes the NUL: "ab" is stored as (2 + 1) * 2 = 6.
    rc = RegSetValueExW(k.get(), name.c_str(), 0, value.type == ValueType::String ? REG_SZ : REG_EXPAND_SZ,
                        reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  }
  return rc == ERROR_SUCCESS || FailWith(rc);
}

std::optional<RegValue> Registry::GetValue(RootKey root, const std::string& path, const std::string& name) {
  Key k;
  if (k.Open(root, path, KEY_QUERY_VALUE) != ERROR_SUCCESS) return std::nullopt;
  const std::wstring w = win32::Widen(name);
  std::vector<BYTE> data(256);
  for (;;) {
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(data.size());
    const LSTATUS rc = RegQueryValueExW(k.get(), w.c_str(), nullptr, &type, data.data(), &size);
    // size now holds the bytes needed, so a 300-byte value gets a 302-byte buffer for the next
    // try. It is a loop since another process may enlarge the value between two calls.
    if (rc == ERROR_MORE_DATA) {
      data.resize(size + sizeof(wchar_t));
      continue;
    }
    if (rc != ERROR_SUCCESS) return std::nullopt;
    // The result carries the name as the caller spelled it, not as stored; ListValues() gives the
    // stored spelling.
    return Decode(name, type, data.data(), size);
  }
}

std::optional<std::string> Registry::GetString(RootKey root, const std::string& path, const std::string& name) {
  const auto v = GetValue(root, path, name);
  if (!v || v->type == ValueType::Dword) return std::nullopt;
  return v->text;
}

std::optional<std::uint32_t> Registry::GetDword(RootKey root, const std::string& path, const std::string& name) {
  const auto v = GetValue(root, path, name);
  if (!v || v->type != ValueType::Dword) return std::nullopt;
  return v->dword;
}

bool Registry::DeleteValue(RootKey root, const std::string& path, const std::string& name) {
  Key k;
  LSTATUS rc = k.Open(root, path, KEY_SET_VALUE);
  if (rc != ERROR_SUCCESS) return FailWith(rc);
  rc = RegDeleteValueW(k.get(), win32::Widen(name).c_str());
  return rc == ERROR_SUCCESS || FailWith(rc);
}

std::vector<std::string> Registry::ListSubkeys(RootKey root, const std::string& path) {
  std::vector<std::string> out;
  Key k;
  if (k.Open(root, path, KEY_ENUMERATE_SUB_KEYS) != ERROR_SUCCESS) return out;
  wchar_t name[256];
  for (DWORD i = 0;; ++i) {
    // Set anew each round, since the call replaces the buffer's size with the length of the name.
    DWORD n = 256;
    if (RegEnumKeyExW(k.get(), i, name, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    out.push_back(win32::Narrow(name, n));
  }
  std::sort(out.begin(), out.end(),
            [](const std::string& a, const std::string& b) { return LessIgnoringAsciiCase(a, b); });
  return out;
}

std::vector<RegValue> Registry::ListValues(RootKey root, const std::string& path) {
  std::vector<RegValue> out;
  Key k;
  if (k.Open(root, path, KEY_QUERY_VALUE) != ERROR_SUCCESS) return out;
  DWORD maxName = 0, maxData = 0;
  if (RegQueryInfoKeyW(k.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxName,
                       &maxData, nullptr, nullptr) != ERROR_SUCCESS)
    return out;
  // maxName counts characters without the NUL, maxData counts bytes. The additions also keep both
  // buffers non-empty for a key without values.
  std::vector<wchar_t> name(maxName + 1);
  std::vector<BYTE> data(maxData + sizeof(wchar_t));
  for (DWORD i = 0;; ++i) {
    // Both sizes go in as capacity and come out as length used; left over from a short value they
    // would make the next, longer one fail.
    DWORD n = static_cast<DWORD>(name.size());
    DWORD size = static_cast<DWORD>(data.size());
    DWORD type = 0;
    if (RegEnumValueW(k.get(), i, name.data(), &n, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) break;
    if (auto v = Decode(win32::Narrow(name.data(), n), type, data.data(), size)) out.push_back(std::move(*v));
  }
  // The default value's empty name sorts before all others.
  std::sort(out.begin(), out.end(), [](const RegValue& a, const RegValue& b) { return LessIgnoringAsciiCase(a.name, b.name); });
  return out;
}

// No files hold the registry here.
std::string Registry::Folder() { return ""; }
std::string Registry::HiveFile(RootKey) { return ""; }

std::string Registry::LastError() { return lastError; }

}  // namespace qlx::platform
