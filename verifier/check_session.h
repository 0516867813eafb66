// The check driver of the report view, without the window: the state a view
// keeps between checks (current file, last result and record, certificate
// list, temporary files) and the order of a check, from the checking report
// to the outcome report. The verifier's window and qlcheck both drive it, so
// that a terminal shows exactly the report the window would.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "signing/outcome.h"
#include "signing/signed_file.h"
#include "verifier/report.h"

namespace qlx {

// What a check asks of the window around it. Every step may be left empty.
struct CheckUi {
  std::function<void()> beforeVerify;   // title, recent files, progress bar up
  std::function<void()> afterVerify;    // progress bar down
  std::function<void()> reportChanged;  // repaint after a report operation
  std::function<void()> postClose;      // a confirmed close after an aborted check
};

class CheckSession {
 public:
  ReportBuilder builder;  // the report, currentEntry and the trust test
  std::string currentFile;
  std::string originalTemp;     // the recovered original file of the last check
  std::string certificateTemp;  // its certificate data
  int lastResult = 0;
  SignatureRecord record;
  CheckOutcome lastOutcome;
  std::vector<CheckedCertificate> certificates;  // for the certificate viewer
  bool busy = false;
  bool closeAfterAbort = false;
  bool reportExists = false;
  std::function<std::int64_t()> now;  // the clock; empty: the system's
  // How the path and the texts read from the signed file (names, the
  // signer's statement) enter the report; empty: as they are. qlcheck shows
  // them decoded and with their control characters escaped.
  std::function<std::string(const std::string&)> shownPath, shownFileText;
  // currentFile as the last report shows it, for a caller that names the
  // file beside the report (shownPath is not asked twice).
  std::string shownFile;
  // Where the check reads the file when that is not currentFile itself (a
  // private copy of standard input); empty: currentFile.
  std::string readFrom;
  // Why an output of the last check was not written.
  OutputErrors outputErrors;
  // Keep the certificate data in memory instead of certificateTemp (which
  // then receives only data too long for memory): for a caller that only
  // reads it back. The window keeps its file, which the viewer reads.
  bool certificatesInMemory = false;
  CertificateMemory certificateMemory;  // the last check's, when used
  // The caller has just found currentFile to be a regular file (a folder's
  // entry type); the next check does not look at it once more before
  // opening it.
  bool currentFileSeenRegular = false;
  // currentFile's folder, held open by the caller, and currentFile's name in
  // it: the check opens the file there instead of walking its whole path.
  // Null: by its path.
  const platform::FolderHandle* currentFileFolder = nullptr;
  std::string currentFileName;
  // Small files are read whole into this, kept from one check to the next.
  std::vector<char> readBuffer;
  // The checking report while a check runs (the window shows it); qlcheck,
  // which prints only the outcome, does without.
  bool showCheckingReport = true;
  // The size of the file the last check read; -1 when it was not opened.
  std::int64_t lastFileSize = -1;
  // Without an originalTemp no original is written, but the report still
  // offers Recover as the window's does, whose check always writes one.
  bool offerRecoverWithoutOriginal = false;

  // True from the start of a check on this thread until its report is
  // shown; a request to check another file meanwhile must be refused or
  // deferred.
  static bool CheckInProgress();

  // Reserves the two temporary files in `folder` ("ori" and "cer"), falling
  // back to "origfile.tmp" and "certfile.tmp" there when that fails.
  void ReserveTemporaryFiles(const std::string& folder);
  // Deletes them.
  void DeleteTemporaryFiles();

  // Empties the report and the certificate list; clears busy and closeAfterAbort.
  void ClearReport();
  // Checks currentFile and shows its report. False when refused because
  // another check is still running.
  bool StartCheck(const CheckUi& ui = {});
  // Shows the report of a check that could not begin (`result`, a failure
  // such as kVerifyNoSize) without reading any file.
  void ShowUncheckedResult(int result, const CheckUi& ui = {});
  // Classifies lastResult again from the temporary certificate data (never
  // the signed file) and shows the outcome's report.
  void RebuildReport(const CheckUi& ui = {});
};

}  // namespace qlx
