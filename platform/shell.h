// What the setup program asks of the desktop shell: the user's special
// folders, shortcut files, and a file-manager window on a folder.
#pragma once

#include <optional>
#include <string>

namespace qlx::platform {

// HKCU key that holds the special folders' paths.
inline constexpr const char* kShellFoldersKey =
    "Software\\microsoft\\Windows\\CurrentVersion\\explorer\\Shell Folders";

// The folder named by "Desktop", "Start Menu" or "Programs" (no final "/"):
// the string value of that name under kShellFoldersKey when stored (plain or
// expandable, not expanded); otherwise the XDG desktop folder for "Desktop"
// ($XDG_DESKTOP_DIR, user-dirs.dirs, else ~/Desktop) and
// $XDG_DATA_HOME/applications for both menus. nullopt for other names, or
// when the stored value is not a string.
std::optional<std::string> ShellFolder(const std::string& valueName);

// The file a shortcut named `linkName` in `linkFolder` is written to:
// `linkFolder` + "/" (when missing) + `linkName` + ".desktop".
std::string ShortcutPath(const std::string& linkFolder, const std::string& linkName);
// Writes a freedesktop desktop entry at `shortcutPath` (Type=Application,
// Name and Comment `description`, Exec with `target` and `arguments` — a
// command line split by the Windows rules), the `icon` (a picture's path) and
// the menu `categories` ("Utility;") when given, and makes it executable. A
// target that is not an executable file is opened through xdg-open. True on
// success.
bool CreateShortcutFile(const std::string& shortcutPath, const std::string& target,
                        const std::string& arguments, const std::string& description,
                        const std::string& icon = "", const std::string& categories = "");

// A desktop entry's string value: backslashes and control characters escaped.
std::string DesktopEntryString(const std::string& s);

// Opens `folder` in the file manager (xdg-open), not waiting for it; true
// when the program was started.
bool OpenFolderWindow(const std::string& folder);

}  // namespace qlx::platform
