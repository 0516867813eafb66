// What both sides of the registry share: the roots' names, a value's line in
// the text form (qlxreg prints it; the POSIX side stores it), and the
// application profile over the Registry calls.
#include <cstdio>
#include <cstring>

#include "platform/ascii_case.h"
#include "platform/registry.h"

namespace qlx::platform {
namespace detail {

// Escapes line breaks, quotes and backslashes so that a text of whatever content stays on one line
// and ParseQuoted can restore it byte for byte. Bytes from 0x80 up pass through unchanged, which
// keeps UTF-8 text readable in the file.
void AppendQuoted(std::string* out, const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  *out += '"';
  for (char c : s) {
    // Where char is signed, a byte such as 0xC3 would be negative, count as below 0x20 and give a
    // wrong index into `hex`.
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '\\': *out += "\\\\"; break;
      case '"': *out += "\\\""; break;
      case '\n': *out += "\\n"; break;
      case '\r': *out += "\\r"; break;
      case '\t': *out += "\\t"; break;
      default:
        // Exactly two digits are written, as the reader expects: 0x1b gives 1 and 11, hence \x1B.
        if (u < 0x20 || u == 0x7f) {
          *out += "\\x";
          *out += hex[u >> 4];
          *out += hex[u & 15];
        } else {
          *out += c;
        }
    }
  }
  *out += '"';
}

void AppendValueLine(std::string* out, const RegValue& v) {
  // The bare @ is kept for the default value; a value really named "@" is written in quotes, so
  // the two stay distinct.
  if (v.name.empty()) *out += '@';
  else AppendQuoted(out, v.name);
  switch (v.type) {
    case ValueType::String: *out += "=sz:"; AppendQuoted(out, v.text); break;
    case ValueType::ExpandString: *out += "=expand_sz:"; AppendQuoted(out, v.text); break;
    case ValueType::Dword: {
      char buf[16];
      // Eight digits and the terminator fit in the 16 bytes; 42 becomes 0000002a.
      std::snprintf(buf, sizeof buf, "%08x", v.dword);
      *out += "=dword:";
      *out += buf;
      break;
    }
  }
}

}  // namespace detail

std::string FormatValueLine(const RegValue& value) {
  std::string out;
  detail::AppendValueLine(&out, value);
  return out;
}

const char* RootName(RootKey root) {
  switch (root) {
    case RootKey::HKCR: return "HKEY_CLASSES_ROOT";
    case RootKey::HKCU: return "HKEY_CURRENT_USER";
    case RootKey::HKLM: return "HKEY_LOCAL_MACHINE";
    case RootKey::HKU: return "HKEY_USERS";
    case RootKey::HKCC: return "HKEY_CURRENT_CONFIG";
    case RootKey::HKDD: return "HKEY_DYN_DATA";
  }
  // Reached only by a number cast to RootKey that matches no enumerator.
  return "?";
}

const char* RootShortName(RootKey root) {
  switch (root) {
    case RootKey::HKCR: return "HKCR";
    case RootKey::HKCU: return "HKCU";
    case RootKey::HKLM: return "HKLM";
    case RootKey::HKU: return "HKU";
    case RootKey::HKCC: return "HKCC";
    case RootKey::HKDD: return "HKDD";
  }
  return "?";
}

// Compares the whole text, so a caller holding a full key path must cut off the part before the
// first backslash first.
std::optional<RootKey> ParseRootName(const std::string& name) {
  auto same = [&](const char* s) { return EqualIgnoringAsciiCase(name, s); };
  for (RootKey r : {RootKey::HKCR, RootKey::HKCU, RootKey::HKLM, RootKey::HKU, RootKey::HKCC, RootKey::HKDD})
    if (same(RootName(r)) || same(RootShortName(r))) return r;
  if (same("HKUS")) return RootKey::HKU;
  return std::nullopt;
}

// ---- the application profile

std::string Profile::AppKeyPath() const { return "Software\\" + registryKey_ + "\\" + profileName_; }

// An empty section leaves a final backslash, which the path rules ignore, so the result then names
// the application key itself.
std::string Profile::SectionKeyPath(const std::string& section) const {
  return AppKeyPath() + "\\" + section;
}

std::string Profile::GetProfileString(const std::string& section, const std::string& entry,
                                      const std::string& defaultValue) const {
  const auto v = Registry::GetString(RootKey::HKCU, SectionKeyPath(section), entry);
  // A stored empty string is returned as it is; the default stands in only when there is no string
  // value to read.
  return v ? *v : defaultValue;
}

int Profile::GetProfileInt(const std::string& section, const std::string& entry,
                           int defaultValue) const {
  const auto v = Registry::GetDword(RootKey::HKCU, SectionKeyPath(section), entry);
  // Undoes the cast in WriteProfileInt: a stored 0xffffffff comes back as -1.
  return v ? static_cast<int>(*v) : defaultValue;
}

bool Profile::WriteProfileString(const std::string& section, const std::string& entry,
                                 const std::string& value) const {
  const std::string key = SectionKeyPath(section);
  // SetString refuses a missing key, so the key has to be created first. These are two separate
  // changes: if the second fails, a newly created section key remains.
  return Registry::CreateKey(RootKey::HKCU, key) &&
         Registry::SetString(RootKey::HKCU, key, entry, value);
}

bool Profile::WriteProfileInt(const std::string& section, const std::string& entry,
                              int value) const {
  const std::string key = SectionKeyPath(section);
  // Negative numbers are stored modulo 2^32, so -1 is kept as 0xffffffff.
  return Registry::CreateKey(RootKey::HKCU, key) &&
         Registry::SetDword(RootKey::HKCU, key, entry, static_cast<std::uint32_t>(value));
}

// An entry that is already gone counts as a failure, as in Registry::DeleteValue.
bool Profile::DeleteProfileEntry(const std::string& section, const std::string& entry) const {
  return Registry::DeleteValue(RootKey::HKCU, SectionKeyPath(section), entry);
}

bool Profile::DeleteProfileSection(const std::string& section) const {
  return Registry::DeleteKey(RootKey::HKCU, SectionKeyPath(section));
}

}  // namespace qlx::platform
