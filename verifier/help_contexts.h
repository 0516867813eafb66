// Help context numbers of the verifier and the page of its help book
// (verifier/help/qlver.hhp) that each one opens.
//
// The numbers follow the window framework's help numbering: 0x10000 + a command
// id is the help for that command (F1 on a highlighted menu item, Shift+F1 and
// a click on a menu item or toolbar button), 0x20000 + a resource id the help
// for that dialog or window (F1 or a Help button in a dialog; F1 in the main
// window, resource 128). 0x20100 to 0x20102 are fixed numbers that the verifier
// passes itself. A number not in the table opens the contents page.
#pragma once

namespace qlx {

struct HelpContextPage {
  unsigned context;
  const char* page;  // file of the help book, optionally with "#anchor"
};

constexpr unsigned HelpContextOfCommand(unsigned commandId) { return 0x10000u + commandId; }
constexpr unsigned HelpContextOfResource(unsigned resourceId) { return 0x20000u + resourceId; }

inline constexpr const char* kHelpBook = "qlver.hhp";
inline constexpr const char* kHelpContentsPage = "index.html";

inline constexpr HelpContextPage kHelpContextPages[] = {
    // Numbers the verifier passes itself.
    {0x20102, "reports.html#banners"},   // click on the traffic light of a report
    {0x20101, "recover.html#autorun"},   // F1 on "Automatically Open or Run the File Recovered"
    {0x20100, "unzip.html#folder"},      // F1 in the unzip dialog's folder chooser

    // Dialogs and the main window (0x20000 + resource id).
    {0x20064, "about.html"},                // About box, dialog 100
    {0x20066, "recover.html#dialog"},       // Recover's save dialog, template 102 (its Help button)
    {0x20080, "reports.html"},              // the main window with its report, resource 128
    {0x2008C, "dialog_certificate.html"},   // certificate viewer, dialog 140
    {0x200A6, "unzip.html"},                // unzip dialog, dialog 166
    {0x200A7, "dialog_trusted_list.html"},  // Trusted List dialog, dialog 167

    // Commands (0x10000 + command id).
    {0x1E101, "checking.html#dialog"},      // 57601 Check Signature
    {0x1801E, "recover.html"},              // 32798 Recover
    {0x1801D, "open_run.html"},             // 32797 Open or Run
    {0x18003, "unzip.html"},                // 32771 Unzip
    {0x18030, "lookup.html"},               // 32816 Look up Signature in ID Server
    {0x1E110, "checking.html#recent"},      // 57616 recent file 1
    {0x1E111, "checking.html#recent"},      // 57617 recent file 2
    {0x1E112, "checking.html#recent"},      // 57618 recent file 3
    {0x1802D, "checking.html#abort"},       // 32813 Abort the Operation
    {0x1E141, "menus.html#file"},           // 57665 Exit
    {0x18014, "dialog_certificate.html"},   // 32788 View Notary Certificates
    {0x1E800, "menus.html#toolbar"},        // 59392 Toolbar (also the toolbar window itself)
    {0x1E801, "menus.html#keys"},           // 59393 Status Bar (also the status bar window itself)
    {0x18032, "shell_verb.html"},           // 32818 Verifier Shortcut
    {0x18019, "trusted_list.html#add"},     // 32793 Add Signature to Trusted List
    {0x1801A, "trusted_list.html#delete"},  // 32794 Delete Signature from Trusted List
    {0x18018, "dialog_trusted_list.html"},  // 32792 List All Entries in Trusted List
    {0x1E143, "index.html"},                // 57667 Help Topics
    {0x1E140, "about.html"},                // 57664 About Quillseal Verifier
};

// The page for a help context number; the contents page for an unknown one.
constexpr const char* HelpPageForContext(unsigned context) {
  for (const HelpContextPage& entry : kHelpContextPages) {
    if (entry.context == context) return entry.page;
  }
  return kHelpContentsPage;
}

}  // namespace qlx
