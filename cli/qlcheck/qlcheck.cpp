// qlcheck: checks signed files from a terminal or a script, with the same
// check, classification and report texts as the verifier's window.
//
// A signed file is anyone's: nothing in it, nor in its name, reaches the
// terminal unescaped, and nothing qlcheck writes replaces a file of the user
// without being asked (--force). Its temporary files go with it, however it
// ends.
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/qlcheck/report_output.h"
#include "crypto/digest.h"
#include "platform/console.h"
#include "platform/display_text.h"
#include "platform/file_io.h"
#include "platform/files.h"
#include "platform/messagebox.h"
#include "platform/temp_files.h"
#include "qlx_settings.h"
#include "signing/signed_file.h"
#include "trust/trusted_list.h"
#include "verifier/app_folders.h"
#include "verifier/check_session.h"
#include "verifier/report_text.h"

namespace {

constexpr int kUsageError = 64;
constexpr int kWarningStatus = 2;
constexpr int kAbortedStatus = 3;
constexpr char kStdinName[] = "(standard input)";

constexpr const char* kUsage =
    "Usage: qlcheck [OPTION]... FILE...\n"
    "Check the digital signature of each signed FILE and print the verifier's report.\n"
    "With FILE -, read standard input (shown as \"(standard input)\").\n"
    "\n"
    "  --json                 print one JSON object per file, one per line\n"
    "  --trust-list FILE      decide trust with this Trusted List file instead of\n"
    "                         your own (its authentication code is not checked)\n"
    "  --original OUT         write the recovered original file to OUT (one FILE only)\n"
    "  --certificates OUT     write the certificate data to OUT (one FILE only)\n"
    "  --force                let --original and --certificates replace an existing\n"
    "                         OUT (never a read-only one)\n"
    "  -h, --help             show this help and exit\n"
    "      --version          show the version and exit\n"
    "\n"
    "Your Trusted List is read, never written. When it fails its authentication\n"
    "check, a warning comes first and no report counts as Trusted in the exit\n"
    "status. Texts from a signed file and file names are shown with control\n"
    "characters escaped (\\x1b). Ctrl+C during a check's digest aborts it, as the\n"
    "verifier's Abort does; later, the check finishes its report and qlcheck\n"
    "stops there.\n"
    "\n"
    "Exit status: the worst over all files: 0 every report is Trusted,\n"
    "1 Attention (or Trusted by a Trusted List that failed its check),\n"
    "2 Warning, or an output (OUT, standard output) that could not be written,\n"
    "3 a check was aborted or files were left unchecked, 64 a usage error.\n";

volatile std::sig_atomic_t interrupted = 0;
volatile std::sig_atomic_t spooling = 0;

// The first Ctrl+C aborts a running digest (the digest clears AbortFlag when
// it starts, so an earlier one only stops the run after this check); a second
// one, or one while standard input is being read, ends the program.
void OnInterrupt(int sig) {
  if (interrupted || spooling) qlx::platform::DieOfSignal(sig);
  interrupted = 1;
  qlx::AbortFlag = 1;
}

bool utf8Locale = false;

std::string Shown(const std::string& path) { return qlx::platform::ShownPath(path, utf8Locale); }

// Each line of a text of our own that may carry a path.
std::string ShownLines(const std::string& text) {
  std::string out;
  std::size_t from = 0;
  for (;;) {
    const std::size_t nl = text.find('\n', from);
    out += Shown(text.substr(from, nl == std::string::npos ? std::string::npos : nl - from));
    if (nl == std::string::npos) return out;
    out += '\n';
    from = nl + 1;
  }
}

void Diagnose(const std::string& name, const std::string& what) {
  std::fprintf(stderr, "qlcheck: %s: %s\n", Shown(name).c_str(), what.c_str());
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "qlcheck: %s\nTry 'qlcheck --help' for more information.\n", message.c_str());
  return kUsageError;
}

// Boxes never wait in a terminal: each is told on standard error and answered
// with its default button.
qlx::platform::MbAnswer TellOnStderr(const qlx::platform::MessageBoxRequest& box) {
  std::fprintf(stderr, "qlcheck: %s: %s\n", ShownLines(box.title).c_str(), ShownLines(box.text).c_str());
  return qlx::platform::DefaultAnswer(box);
}

// Standard output, with its first failure kept: a full disk or a closed
// file must not pass for a clean run.
struct Output {
  int error = 0;
  void Write(const std::string& text) {
    if (error != 0) return;
    error = qlx::platform::WriteStandardOutput(text);
  }
  void Flush() {
    if (error == 0) error = qlx::platform::FlushStandardOutput();
  }
};

// Why a file named on the command line cannot be checked, or "" when it is a
// regular file. Nothing is opened that is not a regular file (a FIFO or a
// device could block or act on being opened).
std::string WhyNotRegular(const std::string& path) {
  qlx::platform::FileInfo st;
  if (!qlx::platform::FileInfoOf(path, &st)) return std::strerror(errno);
  if (st.folder) return std::strerror(EISDIR);
  if (!st.regular) return "Not a regular file";
  return "";
}

// Why a regular file the check could not open cannot be opened.
std::string WhyNotOpened(const std::string& path) {
  const int fd = qlx::platform::OpenFile(path, qlx::platform::OpenFor::Read);
  if (fd < 0) return std::strerror(errno);
  qlx::platform::CloseFile(fd);
  return "it could not be opened";
}

// Standard input copied to `path`; "" or why it failed.
std::string Spool(const std::string& path) {
  const int out = qlx::platform::OpenFile(path, qlx::platform::OpenFor::WriteTruncate);
  if (out < 0) return std::strerror(errno);
  std::vector<char> buf(1 << 16);
  std::string why;
  spooling = 1;
  for (;;) {
    const long long n = qlx::platform::ReadStandardInput(buf.data(), buf.size());
    if (n == 0) break;
    if (n < 0) {
      why = std::strerror(errno);
      break;
    }
    if (const int e = qlx::platform::WriteAll(out, buf.data(), static_cast<std::size_t>(n)); e != 0) {
      why = std::strerror(e);
    }
    if (!why.empty()) break;
  }
  spooling = 0;
  if (!qlx::platform::CloseFile(out) && why.empty()) why = std::strerror(errno);
  return why;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of(std::string("/") + qlx::platform::kSep);
  return slash == std::string::npos ? std::string(".") + qlx::platform::kSep : path.substr(0, slash + 1);
}

// An output the user named (--original, --certificates): written first to a
// private file in OUT's own folder, then put in place in one step, so that an
// existing OUT is replaced only with --force, never half-written, and never
// when it is read-only.
struct NamedOutput {
  std::string out;   // as the user named it; "" when not asked for
  std::string temp;  // where the check writes it
  const char* what = "";

  bool Prepare(int* status) {
    if (out.empty()) return true;
    const std::string folder = FolderOf(out);
    qlx::platform::RemoveStaleTempFiles(folder, ".qlcheck");
    temp = qlx::platform::CreateTempFile(folder, ".qlcheck");
    if (temp.empty()) {
      Diagnose(out, std::string("cannot create the ") + what + " there: " + std::strerror(errno));
      *status = std::max(*status, kWarningStatus);
      return false;
    }
    return true;
  }

  // Puts the written file in place as `out`; "" or why not.
  std::string Publish(bool force) {
    std::string why;
    if (force) {
      qlx::platform::FileInfo st;
      if (qlx::platform::FileInfoOfLink(out, &st)) {
        if (st.folder) return std::strerror(EISDIR);
        // Replacing it would drop the protection its owner gave it (read-only
        // as the verifier sees it: no write permission for the owner; root
        // could write it all the same).
        if (st.regular && !st.writable) return "the file is read-only; not replaced";
      }
      if (!qlx::platform::ReplaceFile(temp, out)) return std::strerror(errno);
    } else if (const int e = qlx::platform::RenameNoReplace(temp, out); e != 0) {
      return e == EEXIST ? std::string("File exists (--force replaces it)") : std::strerror(e);
    }
    qlx::platform::ForgetTempFile(temp);
    temp.clear();
    return why;
  }

  void Discard() {
    if (temp.empty()) return;
    qlx::platform::RemoveTempFile(temp);
    temp.clear();
  }
};

// The check's reason for a failed output: the error of the call that failed.
std::string WriteFailureReason(int error) { return error != 0 ? std::strerror(error) : "a write to it failed"; }

// The results the check returns only after it has written its outputs.
bool OutputsHandled(int result) {
  return result == qlx::kVerifyValid || result == qlx::kVerifyExpired || result == qlx::kVerifyNotYetValid ||
         result == qlx::kVerifyMismatch;
}

std::string AttributesReason(const qlx::SignatureRecord& r, int error) {
  if (error != 0) return std::string("setting them failed: ") + std::strerror(error);
  if (r.fileAttributes == qlx::kNoAttributes) return "the signed file records no attributes";
  if (!r.creationTime.Recorded() || !r.lastAccessTime.Recorded() || !r.lastWriteTime.Recorded())
    return "the signed file does not record all three file times";
  return "setting them failed";
}

}  // namespace

int main(int argc, char** argv) {
  // The arguments in UTF-8 on every system (Windows hands them over in UTF-16).
  std::vector<std::string> utf8Args = qlx::platform::CommandLineArguments(argc, argv);
  std::vector<char*> utf8Argv;
  for (std::string& a : utf8Args) utf8Argv.push_back(a.data());
  utf8Argv.push_back(nullptr);
  argc = static_cast<int>(utf8Args.size());
  argv = utf8Argv.data();
  qlx::platform::PrepareStandardStreams();
  bool json = false, force = false;
  std::string trustList;
  NamedOutput original, certificates;
  original.what = "original file";
  certificates.what = "certificate data";
  std::vector<std::string> files;
  bool optionsDone = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](const char* name, std::string& out) -> int {
      const std::string eq = std::string(name) + "=";
      if (arg.rfind(eq, 0) == 0) {
        out = arg.substr(eq.size());
        return out.empty() ? -1 : 1;
      }
      if (arg != name) return 0;
      if (i + 1 >= argc || argv[i + 1][0] == '\0') return -1;
      out = argv[++i];
      return 1;
    };
    if (optionsDone || arg.empty() || arg[0] != '-' || arg == "-") {
      files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsDone = true;
    } else if (arg == "--json") {
      json = true;
    } else if (arg == "--force") {
      force = true;
    } else if (arg == "-h" || arg == "--help") {
      const bool written = qlx::platform::WriteStandardOutput(kUsage) == 0;
      return written && qlx::platform::FlushStandardOutput() == 0 ? 0 : kWarningStatus;
    } else if (arg == "--version") {
      const bool written = qlx::platform::WriteStandardOutput("qlcheck (Quillseal Verifier) " QLX_VERSION_TEXT "\n") == 0;
      return written && qlx::platform::FlushStandardOutput() == 0 ? 0 : kWarningStatus;
    } else {
      int got = 0;
      for (auto [name, out] : {std::pair{"--trust-list", &trustList}, std::pair{"--original", &original.out},
                               std::pair{"--certificates", &certificates.out}}) {
        if ((got = value(name, *out)) != 0) {
          if (got < 0) return UsageError(std::string("option '") + name + "' needs a file name");
          break;
        }
      }
      if (got == 0) return UsageError("unknown option '" + Shown(arg) + "'");
    }
  }
  if (files.empty()) return UsageError("no file to check");
  if (files.size() > 1 && (!original.out.empty() || !certificates.out.empty())) {
    return UsageError("--original and --certificates take one FILE only");
  }
  if (!original.out.empty() && !certificates.out.empty()) {
    qlx::platform::FileInfo a, b;
    const bool sameFile = qlx::platform::FileInfoOf(original.out, &a) &&
                          qlx::platform::FileInfoOf(certificates.out, &b) && qlx::platform::SameFile(a, b);
    if (sameFile || qlx::platform::FullPath(original.out) == qlx::platform::FullPath(certificates.out)) {
      return UsageError("--original and --certificates name the same file");
    }
  }
  if (std::count(files.begin(), files.end(), std::string("-")) > 1) {
    return UsageError("standard input (-) can be checked once only");
  }

  std::setlocale(LC_CTYPE, "");
  utf8Locale = qlx::platform::LocaleIsUtf8();
  qlx::platform::SetMessageBoxImpl(TellOnStderr);
  qlx::platform::InstallTempFileCleanup(false);
  qlx::platform::CatchInterrupt(OnInterrupt);

  qlx::AppStartup startup;
  startup.FindFolders(argc > 0 ? argv[0] : "qlcheck", false);
  const std::string& tempDir = startup.folders.tempDir;
  qlx::platform::RemoveStaleTempFiles(tempDir, "qlcheck");
  qlx::platform::RemoveStaleSaveFiles(startup.folders.trustListPath);

  qlx::TrustedList list;
  bool listFailed = false;
  if (!trustList.empty()) {
    if (!qlx::platform::FileExists(trustList)) {
      Diagnose(trustList, "cannot read this Trusted List");
      return kUsageError;
    }
    list.Load(trustList, qlx::ListCodeCheck::Skip);
  } else {
    const qlx::ListLoadResult loaded = list.Load(startup.folders.trustListPath, qlx::ListCodeCheck::Check);
    listFailed = loaded.Failed();
  }

  Output output;
  if (listFailed && !json) {
    output.Write(std::string(qlx::kListModifiedTitle) + "\n" + qlx::kListModifiedText + "\n\n");
  }

  int worst = 0;
  // The certificate data of every check is written and read back at once:
  // in memory, one truncating write per file on a disk file system would
  // cost more than reading the file (issue 18).
  std::string certificateTemp = qlx::platform::CreateMemoryFile("qlcheck-certificates");
  const bool certificatesInMemory = !certificateTemp.empty();
  if (!certificatesInMemory) certificateTemp = qlx::platform::CreateTempFile(tempDir, "qlcheck");
  if (certificateTemp.empty()) {
    Diagnose(tempDir, std::string("cannot create a temporary file: ") + std::strerror(errno));
    return kWarningStatus;
  }
  original.Prepare(&worst);
  certificates.Prepare(&worst);

  qlx::CheckSession session;
  int trustHits = 0;
  session.builder.isTrusted = [&list, &trustHits](const qlx::BigNum& key, std::int32_t from, std::int32_t to) {
    const bool trusted = list.IsSignatureTrusted(key, from, to);
    trustHits += trusted ? 1 : 0;
    return trusted;
  };
  session.shownPath = [](const std::string& p) { return p == kStdinName ? p : Shown(p); };
  session.shownFileText = [](const std::string& t) { return qlx::platform::ShownFileText(t); };
  session.certificateTemp = certificateTemp;

  std::size_t unchecked = 0;
  bool first = true;
  for (const std::string& file : files) {
    if (interrupted || output.error != 0) {
      ++unchecked;
      continue;
    }
    const bool fromStdin = file == "-";
    std::string checkedPath = file;
    int result;
    session.record = qlx::SignatureRecord{};
    qlx::OutputErrors outputErrors;
    if (fromStdin) {
      checkedPath = qlx::platform::CreateTempFile(tempDir, "qlcheck");
      const std::string why = checkedPath.empty() ? std::string(std::strerror(errno)) : Spool(checkedPath);
      if (!why.empty()) Diagnose(kStdinName, why);
      result = why.empty() ? 0 : qlx::kVerifyNoSize;
    } else {
      const std::string why = WhyNotRegular(file);
      if (!why.empty()) Diagnose(file, why);
      // Not opened at all: the report of a file whose size cannot be had.
      result = why.empty() ? 0 : qlx::kVerifyNoSize;
    }
    if (result == 0) {
      // The original is written only where the user asked for it; without
      // that, the report is the window's, which always has one written.
      result = qlx::VerifySignedFile(checkedPath, original.temp, certificates.temp.empty() ? certificateTemp
                                                                                          : certificates.temp,
                                     session.record, &outputErrors);
      if (original.out.empty() && OutputsHandled(result)) session.record.resultFlags |= qlx::kResultOriginalWritten;
      if (result == qlx::kVerifyOpenFailed && !fromStdin) Diagnose(file, WhyNotOpened(file));
    }
    if (!certificates.temp.empty()) session.certificateTemp = certificates.temp;
    session.currentFile = fromStdin ? std::string(kStdinName) : file;
    session.lastResult = result;
    trustHits = 0;
    session.RebuildReport();
    const qlx::TrustNote note{listFailed, trustHits > 0};

    int status = qlx::ExitStatusOf(session.builder.report.kind);
    if (status == 0 && listFailed) status = 1;
    worst = std::max(worst, status);

    // What became of the outputs the user named.
    const std::uint32_t flags = session.record.resultFlags;
    const bool outputsHandled = OutputsHandled(result);
    for (NamedOutput* o : {&original, &certificates}) {
      if (o->out.empty() || o->temp.empty()) continue;
      const bool isOriginal = o == &original;
      std::string why;
      if (!outputsHandled) {
        why = "not written: the check ended before the file's contents were reached";
      } else if (!isOriginal && (flags & qlx::kResultNoCertificateData)) {
        why = "not written: the signed file carries no certificate data";
      } else if (isOriginal && (flags & qlx::kResultOriginalNotWritten)) {
        why = "the original file could not be written: " + WriteFailureReason(outputErrors.original);
      } else if (!isOriginal && (flags & qlx::kResultCertificateNotWritten)) {
        why = "the certificate data could not be written: " + WriteFailureReason(outputErrors.certificate);
      } else {
        const std::string failed = o->Publish(force);
        if (!failed.empty()) why = "not written: " + failed;
      }
      if (!why.empty()) {
        Diagnose(o->out, why);
        // Only a missing certificate section is no failure of the output.
        if (!(!isOriginal && outputsHandled && (flags & qlx::kResultNoCertificateData))) {
          worst = std::max(worst, kWarningStatus);
        }
      } else if (isOriginal && (flags & qlx::kResultAttributesNotRestored)) {
        Diagnose(o->out, "written, but its attributes or file times were not restored: " +
                             AttributesReason(session.record, outputErrors.attributes));
        worst = std::max(worst, kWarningStatus);
      }
      o->Discard();
    }
    session.certificateTemp = certificateTemp;
    if (fromStdin && !checkedPath.empty()) qlx::platform::RemoveTempFile(checkedPath);

    if (json) {
      output.Write(qlx::ReportJson(session, note) + "\n");
    } else {
      if (!first) output.Write("\n");
      if (files.size() > 1) output.Write("== " + session.shownPath(session.currentFile) + "\n");
      output.Write(qlx::ReportText(session, note));
    }
    output.Flush();
    first = false;
  }

  original.Discard();
  certificates.Discard();
  if (!certificatesInMemory) qlx::platform::RemoveTempFile(certificateTemp);
  output.Flush();
  if (std::fclose(stdout) != 0 && output.error == 0) output.error = errno ? errno : EIO;
  if (output.error != 0) {
    std::fprintf(stderr, "qlcheck: write error on standard output: %s\n", std::strerror(output.error));
    worst = std::max(worst, kWarningStatus);
  }
  if (unchecked > 0 && output.error == 0) {
    std::fprintf(stderr, "qlcheck: interrupted: %zu file%s not checked\n", unchecked, unchecked == 1 ? "" : "s");
    worst = std::max(worst, kAbortedStatus);
  }
  return worst;
}
