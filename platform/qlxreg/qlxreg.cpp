// qlxreg: look at and mend the registry that the Quillseal programs keep in
// text files (there is no registry editor on this system).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/registry.h"

namespace {

using qlx::platform::FormatValueLine;
using qlx::platform::Registry;
using qlx::platform::RegValue;
using qlx::platform::RootKey;
using qlx::platform::ValueType;

const char kUsage[] =
    "usage: qlxreg COMMAND [ARGUMENTS]\n"
    "  list [KEY]              the subkeys and values of KEY (without KEY: the roots)\n"
    "  tree KEY                KEY and everything below it, in the file format\n"
    "  get KEY [NAME]          print a value (NAME \"@\" or none: the default value)\n"
    "  set KEY NAME VALUE      store a string value, creating KEY when missing\n"
    "  set --expand KEY NAME VALUE   ... an expandable string\n"
    "  set --dword KEY NAME NUMBER   ... a 32-bit integer (decimal or 0x hex)\n"
    "  mkkey KEY               create KEY and any missing level above it\n"
    "  delvalue KEY NAME       delete a value\n"
    "  delkey [-r] KEY         delete KEY (it must have no subkeys, unless -r)\n"
    "  where                   print the folder that holds the files\n"
    "KEY is ROOT or ROOT\\path\\to\\key with ROOT one of HKCR HKCU HKLM HKU HKCC HKDD\n"
    "(or the long names such as HKEY_CURRENT_USER); quote it for the shell.\n"
    "The registry folder is $QLX_REGISTRY_DIR, else $XDG_CONFIG_HOME/quillseal/registry/.\n"
    "(On Windows the keys are the Windows registry itself and \"where\" prints an\n"
    "empty line; the file format below is only how \"tree\" shows them.)\n"
    "\n"
    "Each root is one text file there. A line \"[path\\of\\key]\" starts a key; the\n"
    "lines below it are its values: @=sz:\"text\" (the default value),\n"
    "\"Name\"=sz:\"text\", \"Name\"=expand_sz:\"text\", \"Name\"=dword:0000002a. Inside\n"
    "quotes \\\\ \\\" \\n \\r \\t and \\xHH stand for one character. Lines starting with\n"
    "\";\" are comments. A file that cannot be read is moved aside, never overwritten.\n";

// A key as the user named it, taken apart: path is relative to root and empty for the root itself,
// while display is the full name for messages and headers.
struct Key {
  RootKey root;
  std::string path;
  std::string display;
};

// Splits at the first backslash; without one the whole text is the root name. It prints its own
// message on an unknown root, so callers just return 2.
bool ParseKey(const std::string& text, Key* key) {
  const std::size_t slash = text.find('\\');
  const auto root = qlx::platform::ParseRootName(text.substr(0, slash));
  if (!root) {
    std::fprintf(stderr, "qlxreg: unknown root in \"%s\"\n", text.c_str());
    return false;
  }
  key->root = *root;
  // Trailing backslashes are dropped next, so a subkey can be given as "list" prints it:
  // "HKCU\Software\" has the path "Software", and "HKCU\" means the root.
  key->path = slash == std::string::npos ? "" : text.substr(slash + 1);
  while (!key->path.empty() && key->path.back() == '\\') key->path.pop_back();
  key->display = std::string(qlx::platform::RootName(*root)) + (key->path.empty() ? "" : "\\" + key->path);
  return true;
}

// Adds the registry's last error to the message, so call it directly after the Registry call that
// failed. The result is the exit code.
int Failed(const std::string& what) {
  std::fprintf(stderr, "qlxreg: %s: %s\n", what.c_str(), Registry::LastError().c_str());
  return 1;
}

int NoKey(const Key& k) {
  std::fprintf(stderr, "qlxreg: no key %s\n", k.display.c_str());
  return 1;
}

std::string ValueName(const std::string& arg) { return arg == "@" ? std::string() : arg; }

// Prints the key and its values before going down into the subkeys, with a blank line ahead of
// each. Run checks beforehand that the top key exists.
void PrintTree(const Key& k) {
  std::printf("[%s]\n", k.display.c_str());
  for (const RegValue& v : Registry::ListValues(k.root, k.path))
    std::printf("%s\n", FormatValueLine(v).c_str());
  for (const std::string& sub : Registry::ListSubkeys(k.root, k.path)) {
    std::printf("\n");
    // Directly below a root the path must not start with a backslash: "Software" first, then
    // "Software\App" one level further down.
    Key child{k.root, k.path.empty() ? sub : k.path + "\\" + sub, k.display + "\\" + sub};
    PrintTree(child);
  }
}

// Deletes the subkeys before the key itself, since a key that still has subkeys is not deleted. It
// stops at the first failure, and what was deleted up to then stays deleted.
bool DeleteTree(const Key& k) {
  for (const std::string& sub : Registry::ListSubkeys(k.root, k.path)) {
    Key child{k.root, k.path.empty() ? sub : k.path + "\\" + sub, k.display + "\\" + sub};
    if (!DeleteTree(child)) return false;
  }
  return Registry::DeleteKey(k.root, k.path);
}

// Expects the arguments without the program name and returns the exit code: 0 for success, 1 when
// a key or value is missing or the registry refuses, 2 for a wrong command line.
int Run(std::vector<std::string> args) {
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    // Help that was asked for is normal output with code 0; a missing command is an error, so the
    // same text goes to stderr with code 2.
    std::fputs(kUsage, args.empty() ? stderr : stdout);
    return args.empty() ? 2 : 0;
  }
  const std::string cmd = args[0];
  args.erase(args.begin());
  auto usage = [] {
    std::fputs(kUsage, stderr);
    return 2;
  };
  Key k{};

  if (cmd == "where") {
    if (!args.empty()) return usage();
    std::printf("%s\n", Registry::Folder().c_str());
    return 0;
  }
  if (cmd == "list") {
    if (args.size() > 1) return usage();
    if (args.empty()) {
      for (const char* r : {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                            "HKEY_USERS", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA"})
        std::printf("%s\n", r);
      return 0;
    }
    if (!ParseKey(args[0], &k)) return 2;
    // Checked first, so that a missing key is reported and not mistaken for one that is merely
    // empty.
    if (!Registry::KeyExists(k.root, k.path)) return NoKey(k);
    for (const std::string& sub : Registry::ListSubkeys(k.root, k.path)) std::printf("%s\\\n", sub.c_str());
    for (const RegValue& v : Registry::ListValues(k.root, k.path)) std::printf("%s\n", FormatValueLine(v).c_str());
    return 0;
  }
  if (cmd == "tree") {
    if (args.size() != 1) return usage();
    if (!ParseKey(args[0], &k)) return 2;
    if (!Registry::KeyExists(k.root, k.path)) return NoKey(k);
    PrintTree(k);
    return 0;
  }
  if (cmd == "get") {
    if (args.empty() || args.size() > 2) return usage();
    if (!ParseKey(args[0], &k)) return 2;
    const std::string name = args.size() == 2 ? ValueName(args[1]) : "";
    const auto v = Registry::GetValue(k.root, k.path, name);
    if (!v) {
      // The quoted name is a temporary string that lives until the end of this whole call, so its
      // c_str() stays valid while it is printed.
      std::fprintf(stderr, "qlxreg: no value %s in %s\n", name.empty() ? "@" : ("\"" + name + "\"").c_str(),
                   k.display.c_str());
      return 1;
    }
    // Numbers are printed in decimal whatever form they were stored from: 0x2a comes out as 42.
    if (v->type == ValueType::Dword) std::printf("%u\n", v->dword);
    else std::printf("%s\n", v->text.c_str());
    return 0;
  }
  if (cmd == "set") {
    ValueType type = ValueType::String;
    // The option is recognised only ahead of KEY. Removing it leaves KEY, NAME and VALUE at the
    // same positions for all three types.
    if (!args.empty() && args[0] == "--expand") type = ValueType::ExpandString, args.erase(args.begin());
    else if (!args.empty() && args[0] == "--dword") type = ValueType::Dword, args.erase(args.begin());
    if (args.size() != 3) return usage();
    if (!ParseKey(args[0], &k)) return 2;
    RegValue v;
    v.name = ValueName(args[1]);
    v.type = type;
    if (type == ValueType::Dword) {
      // strtoull sets errno on overflow but does not clear it on success, so an old error would
      // otherwise reject a good number.
      errno = 0;
      char* end = nullptr;
      // Base 0 lets the prefix choose the base, so "42" and "0x2a" both give 42.
      const unsigned long long n = std::strtoull(args[2].c_str(), &end, 0);
      // *end catches trailing text as in "12x", and the limit makes 4294967295 the largest number
      // taken. The minus sign needs its own test because strtoull accepts it and wraps the value
      // round to a positive one.
      if (args[2].empty() || *end != '\0' || errno != 0 || n > 0xffffffffULL || args[2][0] == '-') {
        std::fprintf(stderr, "qlxreg: \"%s\" is no 32-bit unsigned number\n", args[2].c_str());
        return 2;
      }
      v.dword = static_cast<std::uint32_t>(n);
    } else {
      v.text = args[2];
    }
    // Reached only after the number was accepted, so a bad one creates no key. The key must exist
    // before the value is stored; if storing fails, a newly made key remains.
    if (!Registry::CreateKey(k.root, k.path)) return Failed("cannot create " + k.display);
    if (!Registry::SetValue(k.root, k.path, v)) return Failed("cannot set the value in " + k.display);
    return 0;
  }
  if (cmd == "mkkey") {
    if (args.size() != 1) return usage();
    if (!ParseKey(args[0], &k)) return 2;
    if (!Registry::CreateKey(k.root, k.path)) return Failed("cannot create " + k.display);
    return 0;
  }
  if (cmd == "delvalue") {
    if (args.size() != 2) return usage();
    if (!ParseKey(args[0], &k)) return 2;
    if (!Registry::DeleteValue(k.root, k.path, ValueName(args[1])))
      return Failed("cannot delete the value in " + k.display);
    return 0;
  }
  if (cmd == "delkey") {
    const bool tree = !args.empty() && args[0] == "-r";
    if (tree) args.erase(args.begin());
    if (args.size() != 1) return usage();
    if (!ParseKey(args[0], &k)) return 2;
    // Refused here, before any deletion, because DeleteTree on a root would remove the keys below
    // it before it came to the root.
    if (k.path.empty()) {
      std::fprintf(stderr, "qlxreg: a root cannot be deleted\n");
      return 1;
    }
    if (!Registry::KeyExists(k.root, k.path)) return NoKey(k);
    if (!(tree ? DeleteTree(k) : Registry::DeleteKey(k.root, k.path)))
      return Failed("cannot delete " + k.display);
    return 0;
  }
  // An unknown command ends here with code 2.
  return usage();
}

}  // namespace

int main(int argc, char** argv) {
  // UTF-8 on every system (Windows hands the arguments over in UTF-16).
  std::vector<std::string> args = qlx::platform::CommandLineArguments(argc, argv);
  // Run expects the command first, so the program name is dropped; erasing from an empty vector
  // would be undefined.
  if (!args.empty()) args.erase(args.begin());
  qlx::platform::PrepareStandardStreams();
  return Run(std::move(args));
}
