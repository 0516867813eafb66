// A test-only window into the dialogs: while QLX_TEST_STATE_FILE names a
// file, each dialog writes what its controls show to that path with
// ".dialog" added, whenever that may have changed, and "open=0" once it has
// closed. The file is replaced whole each time. Lines, "key=value", texts
// with C escapes (\r \n \t \\):
//   dialog=trustedList|certificateViewer|unzip   open=1|0
//   title=<window title>
//   control=<id>,<left>,<top>,<right>,<bottom>,<enabled 0|1>,<label or text>
//                                    (each control, its rectangle on the screen)
//   focus=<control id with the focus, 0: another window>   default=<id of the default button>
// The Trusted List dialog adds
//   columns=<width of column 0>,<width of column 1>,<width of the ID sample text>
//   columnTitles=<title 0>|<title 1>
//   row=<index>,<image>,<selected 0|1>,<left>,<top>,<right>,<bottom>,<text of column 0>,<text of column 1>
// the certificate viewer
//   bitmap=<resource number of the trust bitmap drawn, 0: none>
// (its texts are the control lines of the text controls), and the Unzip dialog
//   messages=<the messages box's text>   status=<the status line>
//   folder=<the target folder box>       overwrite=0|1
#pragma once

namespace qlx {

class CTrustedListDialog;
class CCertificateViewerDialog;
class CUnzipDialog;

struct DialogTestState {
  static void Shown(CTrustedListDialog& dialog);
  static void Shown(CCertificateViewerDialog& dialog);
  static void Shown(CUnzipDialog& dialog);
  // The dialog `name` has closed.
  static void Closed(const char* name);
  static bool active();
};

}  // namespace qlx
