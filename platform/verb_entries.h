// What makes the "Verify Signature" verb visible on a Linux desktop, where
// file managers do not read the registry keys that are the verb's switch:
//   - a desktop entry that offers the verifier under "Open With" (hidden from
//     the menus, and claiming no MIME type, so that it never becomes the
//     default application of any file);
//   - a context-menu action for every file in Dolphin (a KDE service menu),
//     Nemo (a Nemo action) and Nautilus (a script).
// Thunar is left out: its custom actions all live in one file, uca.xml,
// that holds the user's own actions as well, and there is no folder for
// actions of other programs; adding one means rewriting that file.
//
// Every entry passes the chosen file to the verifier as exactly one
// argument. The verifier's switch and the setup program write them with the
// same code; the uninstaller removes them with the verb's keys.
#pragma once

#include <string>
#include <vector>

namespace qlx::platform {

// The registry key whose existence is the verb's switch.
inline constexpr const char* kVerifyVerbKey = "*\\shell\\checksig";
// The menu text of every entry (the verb's "&Verify Signature" without the
// access-key mark, which these formats do not use).
inline constexpr const char* kVerifyVerbLabel = "Verify Signature";

struct VerbEntry {
  std::string path;   // full path
  std::string text;   // contents
  unsigned mode = 0;  // permission bits (the actions must be executable)
};

// The entries for the verifier program `program` (its full path), under
// $XDG_DATA_HOME: applications/, kio/servicemenus/, nemo/actions/,
// nautilus/scripts/.
std::vector<VerbEntry> VerbEntries(const std::string& program);
// Their paths, in the same order.
std::vector<std::string> VerbEntryPaths();

// Writes every entry (each beside its final name, then renamed into place,
// so that a file manager never reads half of one), making its folder when
// missing. Returns the paths written; an entry that could not be written is
// left out and does not stop the others.
std::vector<std::string> WriteVerbEntries(const std::string& program);
// Removes every entry; true when none is left.
bool RemoveVerbEntries();

}  // namespace qlx::platform
