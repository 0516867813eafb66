#include "verifier/check_session.h"

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/temp_files.h"

namespace qlx {
namespace {

// Per thread: the window's checks all run on its one thread, and checks on
// other threads (qlcheck's jobs) are no check of the window's.
thread_local bool checkInProgress = false;

struct InProgress {
  InProgress() { checkInProgress = true; }
  ~InProgress() { checkInProgress = false; }
};

void Call(const std::function<void()>& f) {
  if (f) f();
}

// The results a check returns only after it has handled its outputs.
bool OutputsHandled(int result) {
  return result == kVerifyValid || result == kVerifyExpired || result == kVerifyNotYetValid ||
         result == kVerifyMismatch;
}

}  // namespace

bool CheckSession::CheckInProgress() { return checkInProgress; }

void CheckSession::ReserveTemporaryFiles(const std::string& folder) {
  // The names carry the process id, so what a killed verifier left behind
  // (a copy of an original among it) goes at the next start, and what a
  // running one holds stays.
  for (const char* prefix : {"ori", "cer"}) platform::RemoveStaleTempFiles(folder, prefix);
  originalTemp = platform::CreateTempFile(folder, "ori");
  certificateTemp = platform::CreateTempFile(folder, "cer");
  if (originalTemp.empty() || certificateTemp.empty()) {
    if (!originalTemp.empty()) platform::RemoveTempFile(originalTemp);
    if (!certificateTemp.empty()) platform::RemoveTempFile(certificateTemp);
    originalTemp = folder + "origfile.tmp";
    certificateTemp = folder + "certfile.tmp";
  }
}

void CheckSession::DeleteTemporaryFiles() {
  for (const std::string* p : {&originalTemp, &certificateTemp}) {
    if (p->empty()) continue;
    // A read-only original restored onto the temporary file must not keep it.
    platform::SetFileAttributes(*p, platform::kAttrArchive);
    platform::RemoveTempFile(*p);
  }
}

void CheckSession::ClearReport() {
  builder.ClearReport();
  certificates.clear();
  busy = false;
  closeAfterAbort = false;
}

bool CheckSession::StartCheck(const CheckUi& ui) {
  if (checkInProgress) return false;
  InProgress guard;
  reportExists = true;
  Call(ui.beforeVerify);
  if (showCheckingReport) {
    builder.ShowCheckingReport(shownPath ? shownPath(currentFile) : currentFile);
    Call(ui.reportChanged);
  }
  busy = true;
  record.originalName.clear();
  record.typeFlags = 0;
  VerifyOptions options;
  options.certificateMemory = certificatesInMemory ? &certificateMemory : nullptr;
  options.knownRegular = currentFileSeenRegular && readFrom.empty();
  if (readFrom.empty() && currentFileFolder) {
    options.folder = currentFileFolder;
    options.nameInFolder = currentFileName;
  }
  options.readBuffer = &readBuffer;
  lastFileSize = -1;
  options.fileSize = &lastFileSize;
  lastResult = VerifySignedFile(readFrom.empty() ? currentFile : readFrom, originalTemp, certificateTemp, record,
                                &outputErrors, options);
  if (originalTemp.empty() && offerRecoverWithoutOriginal && OutputsHandled(lastResult)) {
    record.resultFlags |= kResultOriginalWritten;
  }
  Call(ui.afterVerify);
  busy = false;
  RebuildReport(ui);
  return true;
}

void CheckSession::ShowUncheckedResult(int result, const CheckUi& ui) {
  reportExists = true;
  record = SignatureRecord{};
  outputErrors = OutputErrors{};
  certificateMemory.used = false;
  lastFileSize = -1;
  lastResult = result;
  RebuildReport(ui);
}

void CheckSession::RebuildReport(const CheckUi& ui) {
  const bool closeRequested = closeAfterAbort;
  ClearReport();
  builder.fileKind = platform::FileKindOf(currentFile);
  lastOutcome = certificateMemory.used
                    ? ClassifyOutcomeOfData(lastResult, certificateMemory.data, record, builder.isTrusted, now)
                    : ClassifyOutcome(lastResult, certificateTemp, record, builder.isTrusted, now);
  const CheckOutcome& o = lastOutcome;
  if (shownPath) {
    shownFile = shownPath(currentFile);
  } else {
    shownFile.assign(currentFile);  // into the room of the last one
  }
  const std::string& path = shownFile;
  const auto text = [this](const std::string& t) { return shownFileText ? shownFileText(t) : t; };
  switch (o.report) {
    case OutcomeReport::ErrorReport:
      builder.ShowErrorReport(path, o.errorCode, record);
      break;
    case OutcomeReport::PlainReport:
      builder.ShowPlainReport(path, o.signatureResult, record);
      break;
    case OutcomeReport::SignerReport:
      builder.ShowSignerReport(path, o.signatureResult, record, text(o.signer.name), text(o.signer.text));
      break;
    case OutcomeReport::NotarizedReport:
      builder.ShowNotarizedReport(path, o.signatureResult, record, text(o.signerName), o.validCount,
                                  o.expiredCount, o.notYetValidCount, o.trustedNotaryCount);
      break;
  }
  certificates = o.certificates;
  Call(ui.reportChanged);
  if (o.report == OutcomeReport::ErrorReport && o.errorCode == 600 && closeRequested) Call(ui.postClose);
}

}  // namespace qlx
