// A test-only window into qlver: when QLX_TEST_STATE_FILE names a file, the
// view writes its report there after every report it shows, and again once
// that report has been painted. The file is replaced whole each time (a
// temporary file renamed over it), so a reader never sees half of it.
// Lines, "key=value", texts with C escapes (\r \n \t \\):
//   report=<number of the report>        painted=<number of the last report painted>
//   title=<window title>                 kind=None|Plain|Attention|Warning|Trusted
//   headline=<text>                      body=<text>
//   busy=0|1                             checkMillis=<VerifySignedFile time of the last check, -1 before>
//   ppi=<x>,<y>                          lineHeight=<logical units>
//   scroll=<x>,<y>                       (pixels the view is scrolled by)
//   origin=<x>,<y>                       (the view's top left on the screen)
//   flags=<enabled command flags, comma separated>
//   button=<name>,<left>,<top>,<right>,<bottom>,<caption>   (each drawn button; its hit
//                                        rectangle in the view's window pixels)
//   recent=<path>                        (each recent-file entry, most recent first)
//   trusted=<count of Trusted List entries>
// Every report also appends "<number> <kind> <first body line>" to the
// same path with ".log" added, so a test can see reports that came and went,
// and a check appends "<number> progress <percent>" each time its progress
// bar reaches the next tenth.
#pragma once

namespace qlx {

class CQlverMSGView;

struct TestState {
  static void ReportShown(CQlverMSGView& view);
  static void ReportPainted(CQlverMSGView& view);
  // The progress bar moves to `percent`, the first of a new tenth.
  static void ProgressShown(CQlverMSGView& view, int percent);
};

}  // namespace qlx
