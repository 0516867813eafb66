// Every text the setup program shows or writes: the wizard pages, the
// messages of the installation, and the fixed names it installs under.
#pragma once

#include <string>

namespace qlx::setup {

// ---- fixed names
inline constexpr char kDisplayName[] = "Quillseal Verifier";   // log "Name:", uninstall entry, main shortcut
inline constexpr char kKeyName[] = "QLX Verifier";             // uninstall key and Programs submenu
inline constexpr char kArchiveName[] = "data1.qlz";
// The Trusted List as it lies in the setup folder, and the name it is
// installed under: the verifier reads "trust.db" from its folder, and on
// this platform file names are case-sensitive.
inline constexpr char kTrustListSource[] = "Trust.db";
inline constexpr char kTrustListInstalled[] = "trust.db";
inline constexpr char kUninstallerName[] = "UninstallQLX";     // + kExeSuffix
inline constexpr char kVerifierName[] = "qlver";               // + kExeSuffix
inline constexpr char kCheckerName[] = "qlcheck";              // + kExeSuffix
inline constexpr char kReadMeName[] = "ReadMe.txt";
// The help the "Help" entry opens: the verifier's help book (its start page).
inline constexpr char kHelpEntryFile[] = "help/index.html";

inline constexpr char kVerbName[] = "checksig";
inline constexpr char kVerbCaption[] = "&Verify Signature";
inline constexpr char kUninstallKey[] = "Software\\microsoft\\windows\\CurrentVersion\\Uninstall";

// The default installation folder is the publisher's folder in the
// machine's folder for programs, then kKeyName: on Windows
// "c:\\Program Files\\Corvanta\\QLX Verifier\\", here
// ~/.local/opt/Corvanta/QLX Verifier/.
inline constexpr char kPublisherFolder[] = "Corvanta";
// The uninstall entry's publisher.
inline constexpr char kPublisher[] = "Corvanta";

// ---- the wizard
inline constexpr char kPageCaption[] = "Quillseal Verifier 1.2 - Setup ";
inline constexpr char kBackLabel[] = "< &Back";
inline constexpr char kNextLabel[] = "&Next >";
inline constexpr char kFinishLabel[] = "&Finish";
inline constexpr char kCancelLabel[] = "&Cancel";

inline constexpr char kPage1Welcome[] =
    "Welcom to the Quillseal Verifier 1.2 setup program. This program will install the "
    "Quillseal Verifier 1.2 on your computer. Please exit all other programs before continue.";
inline constexpr char kPage1Continue[] =
    "To continue the installation, make sure that the folder for the installed program shown "
    "bellow is correct, and then click the \"Next >\" botton.\n\nIf you do not want to install "
    "the program, click the \"Cancel\" button to exit.";
inline constexpr char kPage1FolderLabel[] = "Install the Quillseal Verifier into the following folder:";
inline constexpr char kPage1FolderHint[] =
    "You may change the folder by directly typing the folder's full path name in the edit box "
    "above. If the folder does not exist, it will be created.";

inline constexpr char kPage2Intro[] =
    "This installation program will perform the following: (You may uncheck any of the check "
    "boxes if you do not want that option).";
inline constexpr char kPage2Item1[] = "1) Install program files into folder:";
inline constexpr char kPage2Item2Number[] = "2)";
inline constexpr char kSubmenuText[] = "Add a submenu \"QLX Verifier\" to the Programs Menu.";
inline constexpr char kPage2Item3Number[] = "3)";
inline constexpr char kDesktopOptionText[] = "Place a shortcut icon on the Desktop.";
inline constexpr char kPage2Item4Number[] = "4)";
inline constexpr char kStartMenuOptionText[] = "Add a menu item to the Start Menu.";
inline constexpr char kPage2Closing[] =
    "To continue the installation, click the \"Next >\" botton.\n\nTo go back to the previous "
    "installation step, click the \"< Back\" button.\n\nTo abort the installation, click the "
    "\"Cancel\" button.";

inline constexpr char kPage3Intro[] =
    "If you click the \"&Finish\" button, the installation program will carry out the "
    "following installation actions:";
inline constexpr char kPage3Item1[] = "*  Install all program files into folder:";
inline constexpr char kPage3Star[] = "*";
inline constexpr char kPage3DesktopLine[] = "*  Place a shortcut icon on the Desktop.";
inline constexpr char kPage3StartMenuLine[] = "*  Add a menu item to the Start Menu.";
inline constexpr char kPage3Closing[] =
    "To go back to the previous installation step, click the \"< Back\" button.\n\nTo abort the "
    "installation, click the \"Cancel\" button.";

// ---- the installation
inline constexpr char kSetupTitle[] = "Quillseal Verifier - Setup";
inline constexpr char kNoWindowsFolderText[] =
    "Error Finding Windows Directory. The installationg cannot continue.";
inline constexpr char kNoWindowsFolderTitle[] = "Error Finding Windows Directory";
inline constexpr char kNoInstallFolderText[] = "Error Creating Installation Directory!";
inline constexpr char kNoLogText[] = "Error Installing Program Files!";
inline constexpr char kUninstallSetupText[] =
    "Error implimenting uninstallation functions. The program can not be automatically "
    "uninstalled.\nDo you want to continue?";
inline constexpr char kUninstallSetupTitle[] = "Uninstall Setup Error";
inline constexpr char kDesktopShortcutText[] =
    "Error creating program shortcut icon on the Desktop. Do you want to continue installation?";
inline constexpr char kShortcutTitle[] = "Unable to Create Shortcut";
inline constexpr char kStartMenuText[] =
    "Error creating program entry under the Start Menu. Do you want to continue installation?";
inline constexpr char kStartMenuTitle[] = "Unable to Create Start Menu Entry";
inline constexpr char kSubmenuErrorText[] =
    "Error creating \"QLX Verifier\" submenu under the Programs Menu. Do you want to continue "
    "installation?";
inline constexpr char kSubmenuEntriesText[] =
    "Error creating entries in \"QLX Verifier\" submenu. Do you want to continue installation?";
inline constexpr char kSubmenuEntriesTitle[] = "Error Create Submenu Entries";
inline constexpr char kCompleteText[] =
    "The installation procedure has completed. Please read ReadMe.txt before running the program.";
inline constexpr char kCompleteTitle[] = "Installation Complete";
inline constexpr char kRollbackText[] =
    "Error installing Quillseal Verifier. The installation is not complete. The installation "
    "program will try to remove the partially installed files. Some files and directories may "
    "not be removed automatically and you should remove them manually.";
inline constexpr char kRollbackTitle[] = "Installation Error";

// An archive refused before anything is written: its path, why, and this.
inline constexpr char kNothingInstalledText[] = "Nothing was installed.";
// The title when the archive holds no files, or not the verifier.
inline constexpr char kIncompleteArchiveTitle[] = "Incomplete Archive!";
inline constexpr char kEmptyArchiveReason[] = "it holds no files";
inline std::string NoVerifierReason(const std::string& program) {
  return "it does not hold the verifier program " + program;
}

// Shown before anything is written when files the installation would
// replace are held by a running program (Windows refuses to overwrite or
// delete a running program's file).
inline constexpr char kFilesInUseTitle[] = "Files in Use";
inline std::string FilesInUseText(const std::string& list) {
  return std::string("These files are in use by a running program and cannot be replaced:\n") + list +
         "Close the Quillseal Verifier and every other program that uses them, then run the setup "
         "program again.\n" + kNothingInstalledText;
}

// The new install log is written beside the old one, under its name + this,
// and takes its place once the installation is complete.
inline constexpr char kNewLogSuffix[] = ".new";

// Asked before anything is written when the folder holds files of the
// archive's names that no install log of ours lists (the user's own).
inline constexpr char kUsersFilesTitle[] = "Files in the Installation Folder";
inline std::string UsersFilesText(const std::string& folder, const std::string& list) {
  return "The folder " + folder +
         " holds files that this setup program did not install, and it would replace them:\n" + list +
         "\nThey are kept aside, and the uninstaller puts them back.\nDo you want to continue?";
}

// The entries of the Programs submenu, in the order they are made.
// Each names whose it is: a desktop menu lists them among everyone's.
inline constexpr char kSubmenuVerifier[] = "Quillseal Verifier";
inline constexpr char kSubmenuReadMe[] = "Quillseal Verifier ReadMe";
inline constexpr char kSubmenuHelp[] = "Quillseal Verifier Help";
inline constexpr char kSubmenuUninstall[] = "Uninstall Quillseal Verifier";
// The picture every entry shows (installed from the archive) and the menu
// category they are listed under.
inline constexpr char kEntryIcon[] = "res/program_icon_48.png";
inline constexpr char kEntryCategories[] = "Utility;";

// The verifier's per-user settings keys, deepest first, for the log's user
// entries: its two profile sections (the settings and the list of recently
// checked files), then their parents. A key with subkeys cannot be deleted,
// so each section must be listed for the parents to go too.
inline constexpr const char* kUserSettingsKeys[] = {
    "Software\\Corvanta\\QLX Verifier\\QLVER\\Recent File List",
    "Software\\Corvanta\\QLX Verifier\\QLVER\\QLX Verifier",
    "Software\\Corvanta\\QLX Verifier\\QLVER",
    "Software\\Corvanta\\QLX Verifier",
};

}  // namespace qlx::setup
