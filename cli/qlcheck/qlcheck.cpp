// qlcheck: checks signed files from a terminal or a script, with the same
// check, classification and report texts as the verifier's window.
//
// A signed file is anyone's: nothing in it, nor in its name, reaches the
// terminal unescaped, and nothing qlcheck writes replaces a file of the user
// without being asked (--force). Its temporary files go with it, however it
// ends.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/qlcheck/input_names.h"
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
    "  or:  qlcheck [OPTION]... --files-from LIST [FILE]...\n"
    "Check the digital signature of each signed FILE and print the verifier's report.\n"
    "With FILE -, read standard input (shown as \"(standard input)\").\n"
    "\n"
    "  --json                 print one JSON object per file, one per line\n"
    "  -r, --recursive        check every regular file below each FILE that is a\n"
    "                         folder, in byte order of the paths (links to files\n"
    "                         are followed, links to folders are not)\n"
    "      --files-from LIST  also check the files named in LIST, one per line\n"
    "                         (LIST -: standard input)\n"
    "  -0, --null             names in LIST end with a NUL, as find -print0 writes\n"
    "  -j, --jobs N           run N checks at once (0: one per processor; default 1);\n"
    "                         the output is the same, in the same order\n"
    "      --quiet            print only the reports that are not Trusted (JSON\n"
    "                         lines are printed all the same)\n"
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
    "stops there. After more than one file a summary of the verdicts goes to\n"
    "standard error (with --quiet only when not every report is Trusted); on a\n"
    "terminal a line there shows the progress of a batch that takes longer than\n"
    "a second.\n"
    "\n"
    "Exit status: the worst over all files: 0 every report is Trusted,\n"
    "1 Attention (or Trusted by a Trusted List that failed its check),\n"
    "2 Warning, a folder or list entry that could not be read, or an output\n"
    "(OUT, standard output) that could not be written,\n"
    "3 a check was aborted or files were left unchecked, 64 a usage error.\n";

volatile std::sig_atomic_t interrupted = 0;
volatile std::sig_atomic_t spooling = 0;
// The digests of every check watch this (lock-free, so the handler may set
// it); no check starts once it is set.
std::atomic<bool> stopChecks{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// The first Ctrl+C aborts the digests that are running and lets the checks
// past theirs finish their reports; a second one, or one while standard
// input is being read, ends the program.
void OnInterrupt(int sig) {
  if (interrupted || spooling) qlx::platform::DieOfSignal(sig);
  interrupted = 1;
  stopChecks.store(true, std::memory_order_relaxed);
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

// Where a check's problems go: into its own text while it runs beside other
// checks (they are told with its report, in the input's order), else
// straight to standard error.
thread_local std::string* problemSink = nullptr;

void Diagnose(const std::string& name, const std::string& what) {
  std::string line = "qlcheck: " + Shown(name) + ": " + what + "\n";
  if (problemSink) {
    *problemSink += line;
  } else {
    std::fputs(line.c_str(), stderr);
  }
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

// All of `text` to `fd`; 0 or the errno of the failure.
int WriteAll(int fd, std::string_view text) { return qlx::platform::WriteAll(fd, text.data(), text.size()); }

// Standard output, with its first failure kept: a full disk or a closed
// file must not pass for a clean run. Jobs look at `error` to stop starting
// checks. Reports are gathered and written in chunks of whole reports (one
// never spans two of our writes): at once on a terminal, else when a chunk
// is full, when the oldest report waiting is older than a moment, before
// anything goes to standard error (where the two meet, they keep their
// order) and before the list of names is waited for.
class Output {
 public:
  std::atomic<int> error{0};

  explicit Output(bool immediate) : immediate_(immediate) {}

  // One report (`text`, after `separator`), kept whole.
  void Write(std::string_view text, std::string_view separator = {}) {
    if (error != 0) return;
    const std::size_t size = separator.size() + text.size();
    if (!pending_.empty() && pending_.size() + size > kChunk) Flush();
    if (pending_.empty()) since_ = Clock::now();
    pending_.append(separator);
    pending_.append(text);
    if (immediate_ || pending_.size() >= kChunk || Clock::now() - since_ >= kLongest) Flush();
  }
  void Flush() {
    if (pending_.empty()) return;
    if (error == 0) error = qlx::platform::WriteStandardOutput(pending_);
    pending_.clear();
  }
  void Close() {
    Flush();
    if (const int e = qlx::platform::FlushStandardOutput(); e != 0 && error == 0) error = e;
    if (!qlx::platform::CloseFile(qlx::platform::kStandardOutput) && error == 0 && errno != EINTR) error = errno;
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kChunk = 64 * 1024;
  static constexpr auto kLongest = std::chrono::milliseconds(200);
  const bool immediate_;
  std::string pending_;
  Clock::time_point since_;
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

struct Options {
  bool json = false;
  bool force = false;
  bool recursive = false;
  bool null = false;
  bool quiet = false;
  unsigned jobs = 1;
  std::string trustList;
  std::string filesFrom;
  NamedOutput original{"", "", "original file"};
  NamedOutput certificates{"", "", "certificate data"};
  std::vector<std::string> files;

  // Reports carry a "== FILE" line when more than one may come.
  bool Batch() const { return files.size() > 1 || recursive || !filesFrom.empty(); }
};

constexpr unsigned kMaxJobs = 1024;

// N of -j N: a count of checks, or false.
bool ParseJobs(const std::string& text, unsigned* jobs) {
  if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const unsigned long n = std::stoul(text);
  if (n > kMaxJobs) return false;
  *jobs = static_cast<unsigned>(n);
  return true;
}

// Fills `o` from the command line. -1 to go on, or the exit status to end
// with at once (--help, --version, a usage error).
int ParseArguments(int argc, char** argv, Options& o) {
  bool optionsDone = false;
  std::string jobs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // 1 when `arg` is the option `name` with its value (in the next argument
    // or after "="), 0 when it is another, -1 when the value is missing.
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
      o.files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsDone = true;
    } else if (arg == "--json") {
      o.json = true;
    } else if (arg == "--force") {
      o.force = true;
    } else if (arg == "-r" || arg == "--recursive") {
      o.recursive = true;
    } else if (arg == "-0" || arg == "--null") {
      o.null = true;
    } else if (arg == "--quiet") {
      o.quiet = true;
    } else if (arg == "-h" || arg == "--help") {
      const bool written = qlx::platform::WriteStandardOutput(kUsage) == 0;
      return written && qlx::platform::FlushStandardOutput() == 0 ? 0 : kWarningStatus;
    } else if (arg == "--version") {
      const bool written = qlx::platform::WriteStandardOutput("qlcheck (Quillseal Verifier) " QLX_VERSION_TEXT
                                                              "\n" QLX_LICENSE_NOTICE "\n") == 0;
      return written && qlx::platform::FlushStandardOutput() == 0 ? 0 : kWarningStatus;
    } else if (arg.rfind("-j", 0) == 0 && arg.size() > 2) {
      jobs = arg.substr(2);
      if (!ParseJobs(jobs, &o.jobs)) return UsageError("invalid number of jobs '" + Shown(jobs) + "'");
    } else {
      int got = 0;
      for (auto [name, out] : {std::pair{"--trust-list", &o.trustList}, std::pair{"--original", &o.original.out},
                               std::pair{"--certificates", &o.certificates.out},
                               std::pair{"--files-from", &o.filesFrom}, std::pair{"--jobs", &jobs},
                               std::pair{"-j", &jobs}}) {
        if ((got = value(name, *out)) != 0) {
          if (got < 0) {
            return UsageError(std::string("option '") + name + "' needs " +
                              (out == &jobs ? "a number" : "a file name"));
          }
          if (out == &jobs && !ParseJobs(jobs, &o.jobs)) {
            return UsageError("invalid number of jobs '" + Shown(jobs) + "'");
          }
          break;
        }
      }
      if (got == 0) return UsageError("unknown option '" + Shown(arg) + "'");
    }
  }
  if (o.files.empty() && o.filesFrom.empty()) return UsageError("no file to check");
  if (o.null && o.filesFrom.empty()) return UsageError("-0 (--null) goes with --files-from");
  if ((o.Batch() || o.recursive) && (!o.original.out.empty() || !o.certificates.out.empty())) {
    return UsageError("--original and --certificates take one FILE only");
  }
  if (!o.original.out.empty() && !o.certificates.out.empty()) {
    qlx::platform::FileInfo a, b;
    const bool sameFile = qlx::platform::FileInfoOf(o.original.out, &a) &&
                          qlx::platform::FileInfoOf(o.certificates.out, &b) && qlx::platform::SameFile(a, b);
    if (sameFile || qlx::platform::FullPath(o.original.out) == qlx::platform::FullPath(o.certificates.out)) {
      return UsageError("--original and --certificates name the same file");
    }
  }
  if (std::count(o.files.begin(), o.files.end(), std::string("-")) + (o.filesFrom == "-" ? 1 : 0) > 1) {
    return UsageError("standard input (-) can be read once only");
  }
  if (o.jobs == 0) o.jobs = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxJobs);
  return -1;
}

// Terminal texts, message boxes on standard error and the Ctrl+C handler.
void SetUpProcess() {
  std::setlocale(LC_CTYPE, "");
  utf8Locale = qlx::platform::LocaleIsUtf8();
  qlx::platform::SetMessageBoxImpl(TellOnStderr);
  qlx::platform::InstallTempFileCleanup(false);
  // What dead runs left goes later, beside the checks (RemoveLeftovers).
  qlx::platform::StartTempFileRecord(false);
  qlx::platform::CatchInterrupt(OnInterrupt);
}

// What killed runs of any of our programs left: the files their records
// list, qlcheck's temporary files and interrupted saves of the Trusted List
// or the settings. None of it is this run's, so it may go while the checks
// run.
void RemoveLeftovers(const qlx::AppFolders& folders) {
  qlx::platform::RemoveTempFilesOfDeadRuns();
  qlx::platform::RemoveStaleTempFiles(folders.tempDir, "qlcheck");
  qlx::platform::RemoveStaleSaveFiles(folders.trustListPath);
}

// The Trusted List that decides trust: the one named, or the user's own
// with its authentication code checked. Loaded once, then only read (by
// every check at once).
struct TrustSource {
  qlx::TrustedList list;
  bool failed = false;  // the user's list failed its check

  // False (after telling why) when a named list cannot be read.
  bool Load(const std::string& named, const std::string& ownPath) {
    if (!named.empty()) {
      if (!qlx::platform::FileExists(named)) {
        Diagnose(named, "cannot read this Trusted List");
        return false;
      }
      list.Load(named, qlx::ListCodeCheck::Skip);
      return true;
    }
    failed = list.Load(ownPath, qlx::ListCodeCheck::Check).Failed();
    return true;
  }
};

// What became of the outputs the user named (--original, --certificates),
// told on standard error; the status they stand for.
int SettleNamedOutputs(Options& o, const qlx::CheckSession& session) {
  int worst = 0;
  const std::uint32_t flags = session.record.resultFlags;
  const qlx::OutputErrors& errors = session.outputErrors;
  const bool outputsHandled = OutputsHandled(session.lastResult);
  for (NamedOutput* out : {&o.original, &o.certificates}) {
    if (out->out.empty() || out->temp.empty()) continue;
    const bool isOriginal = out == &o.original;
    std::string why;
    if (!outputsHandled) {
      why = "not written: the check ended before the file's contents were reached";
    } else if (!isOriginal && (flags & qlx::kResultNoCertificateData)) {
      why = "not written: the signed file carries no certificate data";
    } else if (isOriginal && (flags & qlx::kResultOriginalNotWritten)) {
      why = "the original file could not be written: " + WriteFailureReason(errors.original);
    } else if (!isOriginal && (flags & qlx::kResultCertificateNotWritten)) {
      why = "the certificate data could not be written: " + WriteFailureReason(errors.certificate);
    } else {
      const std::string failed = out->Publish(o.force);
      if (!failed.empty()) why = "not written: " + failed;
    }
    if (!why.empty()) {
      Diagnose(out->out, why);
      // Only a missing certificate section is no failure of the output.
      if (!(!isOriginal && outputsHandled && (flags & qlx::kResultNoCertificateData))) {
        worst = std::max(worst, kWarningStatus);
      }
    } else if (isOriginal && (flags & qlx::kResultAttributesNotRestored)) {
      Diagnose(out->out, "written, but its attributes or file times were not restored: " +
                             AttributesReason(session.record, errors.attributes));
      worst = std::max(worst, kWarningStatus);
    }
    out->Discard();
  }
  return worst;
}

// The summary's verdicts.
enum Verdict { kTrusted, kAttention, kWarning, kNotSigned, kError, kVerdicts };

Verdict VerdictOf(const qlx::CheckSession& s) {
  const qlx::CheckOutcome& o = s.lastOutcome;
  if (o.report == qlx::OutcomeReport::ErrorReport) {
    if (o.errorCode == qlx::kVerifyMalformed) return kNotSigned;
    if (o.errorCode == 500 || o.errorCode == 501) return kWarning;
    return kError;
  }
  switch (s.builder.report.kind) {
    case qlx::ReportKind::Trusted: return kTrusted;
    case qlx::ReportKind::Attention: return kAttention;
    default: return kWarning;
  }
}

// One item of the input, checked: what goes to standard output and standard
// error for it, in the input's order.
struct Checked {
  std::string out;  // the report without its separator; "" when --quiet leaves it out
  std::string err;  // its problems
  int status = 0;
  Verdict verdict = kError;
  bool checked = false;  // false: left unchecked after Ctrl+C
  std::int64_t bytes = 0;  // the file's size, when it was read
};

// Checks one file after the other through its own session (one per job) and
// formats each report. Holds the session's temporary certificate file.
class Checker {
 public:
  Checker(Options& o, const TrustSource& trust, const std::string& tempDir)
      : o_(o), trust_(trust), tempDir_(tempDir) {}
  ~Checker() {
    if (!certificatesInMemory_ && !certificateTemp_.empty()) qlx::platform::RemoveTempFile(certificateTemp_);
  }
  Checker(const Checker&) = delete;
  Checker& operator=(const Checker&) = delete;

  // False (after telling why) when the temporary file cannot be made.
  bool Prepare() {
    // Certificate data too long to be kept in memory is written here and
    // read back at once: in memory, one truncating write per file on a disk
    // file system would cost more than reading the file.
    certificateTemp_ = qlx::platform::CreateMemoryFile("qlcheck-certificates");
    certificatesInMemory_ = !certificateTemp_.empty();
    if (!certificatesInMemory_) certificateTemp_ = qlx::platform::CreateTempFile(tempDir_, "qlcheck");
    if (certificateTemp_.empty()) {
      Diagnose(tempDir_, std::string("cannot create a temporary file: ") + std::strerror(errno));
      return false;
    }
    session_.builder.isTrusted = [this](const qlx::BigNum& key, std::int32_t from, std::int32_t to) {
      const bool trusted = trust_.list.IsSignatureTrusted(key, from, to);
      trustHits_ += trusted ? 1 : 0;
      return trusted;
    };
    session_.shownPath = [](const std::string& p) { return p == kStdinName ? p : Shown(p); };
    session_.shownFileText = [](const std::string& t) { return qlx::platform::ShownFileText(t); };
    session_.offerRecoverWithoutOriginal = o_.original.out.empty();
    session_.showCheckingReport = false;  // only the outcome is printed
    return true;
  }

  // Checks `item` ("-": standard input) into `c`.
  void Check(const qlx::InputItem& item, Checked& c) {
    c.err.clear();
    c.out.clear();
    problemSink = &c.err;
    c.status = CheckFile(item);
    c.verdict = VerdictOf(session_);
    c.checked = true;
    c.bytes = std::max<std::int64_t>(session_.lastFileSize, 0);
    if (o_.json) {
      qlx::AppendReportJson(c.out, session_, note());  // into the room the text already has
      c.out += '\n';
    } else if (!o_.quiet || c.verdict != kTrusted) {
      if (o_.Batch()) {
        c.out += "== ";
        c.out += session_.shownFile;  // as the report shows it
        c.out += '\n';
      }
      qlx::AppendReportText(c.out, session_, note());
    }
    problemSink = nullptr;
  }

  // A job's folder was opened in the job's own descriptor table: closed by
  // the job, before that table goes with its thread.
  void CloseFolder() {
    folder_.Close();
    folderPath_.clear();
  }

 private:
  int CheckFile(const qlx::InputItem& item) {
    const std::string& file = item.path;
    const bool fromStdin = file == "-";
    session_.currentFile = fromStdin ? std::string(kStdinName) : file;
    session_.currentFileSeenRegular = item.regular;
    OpenInFolder(item);
    session_.originalTemp = o_.original.temp;
    session_.certificateTemp = o_.certificates.temp.empty() ? certificateTemp_ : o_.certificates.temp;
    // The data is only read back, unless the user asked for it (--certificates).
    session_.certificatesInMemory = o_.certificates.temp.empty();
    session_.readFrom.clear();
    // A report that sets no caption colour of its own (an I/O error) keeps
    // the one shown before it, as the window does; here each file's report
    // is its own, whichever file this job checked before (-j N prints what
    // -j 1 prints).
    session_.builder.report.flags.warningColour = false;
    trustHits_ = 0;
    if (fromStdin) {
      CheckStandardInput();
    } else {
      session_.StartCheck();
      // Only a file that could not be read is looked at again, to say why.
      if (session_.lastResult == qlx::kVerifyNoSize) {
        const std::string why = WhyNotRegular(file);
        Diagnose(file, why.empty() ? std::string("it could not be read") : why);
      } else if (session_.lastResult == qlx::kVerifyOpenFailed) {
        Diagnose(file, WhyNotOpened(file));
      }
    }
    int status = qlx::ExitStatusOf(session_.builder.report.kind);
    if (status == 0 && trust_.failed) status = 1;
    return std::max(status, SettleNamedOutputs(o_, session_));
  }

  void CheckStandardInput() {
    const std::string copy = qlx::platform::CreateTempFile(tempDir_, "qlcheck");
    const std::string why = copy.empty() ? std::string(std::strerror(errno)) : Spool(copy);
    if (why.empty()) {
      session_.readFrom = copy;
      session_.StartCheck();
    } else {
      Diagnose(kStdinName, why);
      session_.ShowUncheckedResult(qlx::kVerifyNoSize);
    }
    session_.readFrom.clear();
    if (!copy.empty()) qlx::platform::RemoveTempFile(copy);
  }

  qlx::TrustNote note() const { return qlx::TrustNote{trust_.failed, trustHits_ > 0}; }

  // A file of the walk is opened in its folder, which stays open for the
  // files after it there (a folder that cannot be opened: by the path).
  void OpenInFolder(const qlx::InputItem& item) {
    session_.currentFileFolder = nullptr;
    if (item.nameFrom == 0 || item.nameFrom >= item.path.size()) return;
    if (folderPath_.size() != item.nameFrom || item.path.compare(0, item.nameFrom, folderPath_) != 0) {
      folderPath_.assign(item.path, 0, item.nameFrom);
      folder_.Open(folderPath_);
    }
    if (!folder_.IsOpen()) return;
    session_.currentFileFolder = &folder_;
    session_.currentFileName.assign(item.path, item.nameFrom);
  }

  Options& o_;
  const TrustSource& trust_;
  const std::string& tempDir_;
  qlx::CheckSession session_;
  std::string certificateTemp_;
  bool certificatesInMemory_ = false;
  int trustHits_ = 0;
  qlx::platform::FolderHandle folder_;  // of the last file of the walk
  std::string folderPath_;
};

// One line on standard error, redrawn, while a batch runs longer than a
// second on a terminal: files done (of how many, once the input is all
// known) and the rate. Erased before anything else is written to the
// terminal, and at the end.
class Progress {
 public:
  explicit Progress(bool stdoutToo) : on_(qlx::platform::IsTerminal(qlx::platform::kStandardError)), stdoutToo_(stdoutToo) {
    start_ = last_ = Clock::now();
  }

  void FileDone(std::int64_t bytes) {
    if (!on_) return;
    ++done_;
    bytes_ += bytes;
    const auto now = Clock::now();
    if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(250)) return;
    last_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    char line[160];
    const int n = total_ ? std::snprintf(line, sizeof line, "\r\033[Kqlcheck: %llu of %llu files, %.1f MB/s", done_,
                                         total_, static_cast<double>(bytes_) / 1e6 / seconds)
                         : std::snprintf(line, sizeof line, "\r\033[Kqlcheck: %llu files, %.1f MB/s", done_,
                                         static_cast<double>(bytes_) / 1e6 / seconds);
    if (n > 0) WriteAll(qlx::platform::kStandardError, std::string(line, static_cast<std::size_t>(std::min<int>(n, sizeof line - 1))));
    shown_ = true;
  }
  void InputComplete(unsigned long long total) { total_ = total; }
  // Before a report goes to a terminal, and before anything goes to standard error.
  void Erase(bool forStdout) {
    if (!shown_ || (forStdout && !stdoutToo_)) return;
    WriteAll(qlx::platform::kStandardError, "\r\033[K");
    shown_ = false;
  }

 private:
  using Clock = std::chrono::steady_clock;
  bool on_;
  bool stdoutToo_;
  bool shown_ = false;
  Clock::time_point start_, last_;
  unsigned long long done_ = 0, total_ = 0;
  std::int64_t bytes_ = 0;
};

// Prints each checked item in the input's order and keeps the batch's tally.
class Printer {
 public:
  Printer(const Options& o, Output& output) : o_(o), output_(output), progress_(qlx::platform::IsTerminal(qlx::platform::kStandardOutput)) {}

  void Print(const Checked& c) {
    // The run stops at the first file a Ctrl+C left unchecked: a later one
    // that another job had finished by then is not printed either, so that
    // what is printed is always the input's beginning.
    if (!c.checked || stopped_) {
      stopped_ = true;
      ++unchecked_;
      return;
    }
    if (!c.err.empty()) ToStderr(c.err);
    if (!c.out.empty() && output_.error == 0) {
      progress_.Erase(true);
      output_.Write(c.out, !o_.json && printed_ > 0 ? std::string_view("\n") : std::string_view());
      ++printed_;
    }
    worst_ = std::max(worst_, c.status);
    ++counts_[c.verdict];
    ++items_;
    progress_.FileDone(c.bytes);
  }
  // An item that was no file: a folder or list entry already told. It
  // counts among the errors, not among the files.
  void Failed() {
    if (stopped_) return;  // after the stop, as the names never read
    worst_ = std::max(worst_, kWarningStatus);
    ++counts_[kError];
    ++failedEntries_;
  }
  void Unchecked(std::size_t n) { unchecked_ += n; }
  void InputComplete() { progress_.InputComplete(items_ + unchecked_); }
  // Problems of the input (a folder that could not be read), told where
  // they came in the input.
  void Problems(std::string& text) {
    if (text.empty()) return;
    ToStderr(text);
    text.clear();
  }
  bool OutputFailed() const { return output_.error != 0; }

  // The summary on standard error, the end of the output and the exit status.
  int Finish() {
    output_.Flush();
    progress_.Erase(false);
    const bool allTrusted = counts_[kTrusted] == items_ && failedEntries_ == 0;
    if (items_ + failedEntries_ + unchecked_ > 1 && (!o_.quiet || !allTrusted)) {
      std::fprintf(stderr, "qlcheck: %llu file%s: %llu Trusted, %llu Attention, %llu Warning, %llu not signed, %llu error%s\n",
                   items_, items_ == 1 ? "" : "s", counts_[kTrusted], counts_[kAttention], counts_[kWarning],
                   counts_[kNotSigned], counts_[kError], counts_[kError] == 1 ? "" : "s");
    }
    output_.Close();
    int worst = worst_;
    if (output_.error != 0) {
      std::fprintf(stderr, "qlcheck: write error on standard output: %s\n", std::strerror(output_.error.load()));
      worst = std::max(worst, kWarningStatus);
    }
    if (unchecked_ > 0 && output_.error == 0) {
      std::fprintf(stderr, "qlcheck: interrupted: %llu file%s not checked\n", unchecked_, unchecked_ == 1 ? "" : "s");
      worst = std::max(worst, kAbortedStatus);
    }
    return worst;
  }

 private:
  // The reports before it go first.
  void ToStderr(std::string_view text) {
    output_.Flush();
    progress_.Erase(false);
    WriteAll(qlx::platform::kStandardError, text);
  }

  const Options& o_;
  Output& output_;
  Progress progress_;
  unsigned long long printed_ = 0, items_ = 0, failedEntries_ = 0, unchecked_ = 0;
  unsigned long long counts_[kVerdicts] = {};
  int worst_ = 0;
  bool stopped_ = false;
};

// After Ctrl+C: how many names are left, read to the end without checking
// any (a second Ctrl+C ends the program).
std::size_t CountRest(qlx::InputNames& names) {
  std::size_t n = 0;
  qlx::InputItem item;
  while (names.Next(item)) n += item.failed ? 0 : 1;
  return n;
}

// The input's problems, as they are told while the names are read.
std::string inputProblems;

// Checks every name on this thread.
void RunOneByOne(qlx::InputNames& names, Checker& checker, Printer& printer) {
  qlx::ScopedAbortSource abort(&stopChecks);
  Checked c;
  qlx::InputItem item;
  while (names.Next(item)) {
    printer.Problems(inputProblems);
    if (printer.OutputFailed()) break;
    if (interrupted) {
      printer.Unchecked((item.failed ? 0 : 1) + CountRest(names));
      break;
    }
    if (item.failed) {
      printer.Failed();
      continue;
    }
    checker.Check(item, c);
    printer.Print(c);
  }
  printer.Problems(inputProblems);
  printer.InputComplete();
}

// Checks on `checkers.size()` threads: this one, which also walks the input
// and prints, and one job per other checker. The items wait in a ring of a
// few per job, so memory does not grow with the number of files; each is
// printed once it and every item before it are done. Hand-overs go by runs
// of items, not one by one: the walk publishes what it has read when a job
// is idle or a run is full, a job takes a share of what waits (fewer as the
// input runs out, so the last files spread over every job), and a job is
// woken only when it waits. This thread checks an item itself whenever it
// would otherwise wait, or the jobs have plenty waiting: with no thread
// beyond N, none of the checks is pushed off its processor by the walk.
void RunInJobs(qlx::InputNames& names, std::vector<std::unique_ptr<Checker>>& checkers, Printer& printer,
               bool json, const std::function<void()>& sideWork) {
  struct Slot {
    qlx::InputItem item;
    std::string problems;  // of the input, told before this item
    Checked result;
    bool done = false;
  };
  const std::size_t jobs = checkers.size();
  constexpr std::size_t kRun = 16;  // the most items of one hand-over
  const std::size_t reportRoom = json ? 4096 : 2048;  // a report's usual length, and more
  // Room for a job that its processor leaves waiting for a while (another
  // program's turn) to hold up the printing without holding up the others
  // (twice as much measured no faster).
  const std::size_t window = jobs * 16 * kRun;
  std::vector<Slot> ring(window);
  std::mutex m;
  std::condition_variable workReady, slotDone;
  // Under `m`: items [printed, published) are in the ring, [taken,
  // published) wait for a job; `filled` (the walk's own) runs ahead of
  // `published`.
  std::size_t published = 0, taken = 0, printed = 0;
  std::size_t idleJobs = 0;
  bool inputEnded = false, printerWaits = false;
  std::atomic<std::size_t> idle{0};  // idleJobs, read by the walk without the lock

  auto checkSlot = [&](Checker& checker, Slot& slot) {
    if (slot.item.failed) {
      slot.result.checked = true;
    } else if (interrupted || printer.OutputFailed()) {
      slot.result.checked = false;
    } else {
      checker.Check(slot.item, slot.result);
    }
  };
  auto work = [&](Checker& checker) {
    qlx::ScopedAbortSource abort(&stopChecks);
    // Each check opens and closes its file: in a table of the job's own,
    // the jobs do not wait for each other's opens and closes. Everything a
    // check uses that is open already (the certificate file, the standard
    // streams) is in the copy.
    qlx::platform::UsePrivateDescriptorTable();
    if (&checker == checkers[1].get()) sideWork();
    std::unique_lock lock(m);
    for (;;) {
      if (taken == published) {
        if (inputEnded) {
          checker.CloseFolder();
          return;
        }
        ++idleJobs;
        idle.store(idleJobs, std::memory_order_relaxed);
        workReady.wait(lock, [&] { return taken < published || inputEnded; });
        --idleJobs;
        idle.store(idleJobs, std::memory_order_relaxed);
        continue;
      }
      const std::size_t waiting = published - taken;
      const std::size_t n = std::clamp<std::size_t>(waiting / (2 * jobs), 1, kRun);
      const std::size_t from = taken;
      taken += n;
      lock.unlock();
      for (std::size_t i = from; i < from + n; ++i) checkSlot(checker, ring[i % window]);
      lock.lock();
      for (std::size_t i = from; i < from + n; ++i) ring[i % window].done = true;
      if (printerWaits) slotDone.notify_one();
    }
  };
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < jobs; ++i) threads.emplace_back(work, std::ref(*checkers[i]));
  qlx::ScopedAbortSource abort(&stopChecks);
  Checker& own = *checkers.front();

  // This thread checks the next waiting item; `lock` is held, and released
  // during the check.
  auto checkOne = [&](std::unique_lock<std::mutex>& lock) {
    const std::size_t i = taken++;
    lock.unlock();
    checkSlot(own, ring[i % window]);
    lock.lock();
    ring[i % window].done = true;
  };

  // Prints every item that is done, in order, from `printed` up to `upTo`;
  // while `wait`, checks a waiting item or else waits for the next one.
  // `lock` is held and is released while printing.
  auto printDone = [&](std::unique_lock<std::mutex>& lock, std::size_t upTo, bool wait) {
    while (printed < upTo) {
      std::size_t end = printed;
      while (end < upTo && ring[end % window].done) ++end;
      if (end == printed) {
        if (!wait) return;
        if (taken < published) {
          checkOne(lock);
          continue;
        }
        printerWaits = true;
        slotDone.wait(lock, [&] { return ring[printed % window].done; });
        printerWaits = false;
        continue;
      }
      lock.unlock();
      for (std::size_t i = printed; i < end; ++i) {
        Slot& slot = ring[i % window];
        printer.Problems(slot.problems);
        if (slot.item.failed) {
          printer.Failed();
        } else {
          printer.Print(slot.result);
        }
        slot.done = false;
      }
      lock.lock();
      printed = end;
    }
  };

  // Publishes the items filled so far; `m` is held.
  std::size_t filled = 0;
  auto publish = [&] {
    published = filled;
    if (idleJobs > 1) {
      workReady.notify_all();
    } else if (idleJobs == 1) {
      workReady.notify_one();
    }
  };

  std::size_t rest = 0;
  {
    std::unique_lock lock(m);
    for (;;) {
      printDone(lock, published, false);
      if (filled - printed == window) {
        // The ring is full: hand over what is filled and print the oldest.
        if (published < filled) publish();
        printDone(lock, printed + 1, true);
        continue;
      }
      // This thread's share of the checks, while the jobs have enough
      // waiting to stay busy meanwhile.
      if (published - taken > 2 * jobs * kRun) {
        checkOne(lock);
        continue;
      }
      lock.unlock();
      // Fill a run of items without the lock; the slots past `published`
      // are the walk's alone.
      bool more = true;
      const std::size_t runEnd = std::min(filled + kRun, printed + window);
      while (filled < runEnd) {
        more = !interrupted && !printer.OutputFailed();
        Slot& slot = ring[filled % window];
        if (more) more = names.Next(slot.item);
        if (!more) break;
        slot.problems = std::move(inputProblems);
        inputProblems.clear();
        // The report's room, made here the first time round the ring: the
        // jobs then write into it instead of each growing its own heap to
        // hold the window's reports, a few pages at a time (which every
        // thread of the process waits for).
        if (slot.result.out.capacity() < reportRoom) slot.result.out.reserve(reportRoom);
        ++filled;
        if (idle.load(std::memory_order_relaxed) > 0) break;  // a job waits: hand over now
      }
      if (!more && interrupted) rest = CountRest(names);
      lock.lock();
      if (published < filled) publish();
      if (!more) break;
    }
    inputEnded = true;
    workReady.notify_all();
    printDone(lock, published, true);
  }
  for (std::thread& t : threads) t.join();
  printer.Problems(inputProblems);
  printer.Unchecked(rest);
  printer.InputComplete();
}

int OpenList(const std::string& name) {
  if (name == "-") return qlx::platform::kStandardInput;
  return qlx::platform::OpenFile(name, qlx::platform::OpenFor::Read);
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
  Options options;
  if (const int status = ParseArguments(argc, argv, options); status >= 0) return status;
  SetUpProcess();

  qlx::AppStartup startup;
  startup.FindFolders(false);
  const std::string& tempDir = startup.folders.tempDir;
  TrustSource trust;
  if (!trust.Load(options.trustList, startup.folders.trustListPath)) return kUsageError;

  qlx::InputNames::Settings input;
  input.operands = options.files;
  input.recursive = options.recursive;
  input.listSeparator = options.null ? '\0' : '\n';
  if (!options.filesFrom.empty()) {
    input.listName = options.filesFrom == "-" ? std::string(kStdinName) : options.filesFrom;
    input.listFd = OpenList(options.filesFrom);
    if (input.listFd < 0) {
      Diagnose(options.filesFrom, std::strerror(errno));
      return kUsageError;
    }
  }
  Output output(qlx::platform::IsTerminal(qlx::platform::kStandardOutput));
  // Whoever feeds the list may wait for the reports of the names so far.
  input.beforeListRead = [&output] { output.Flush(); };
  qlx::InputNames names(input, [](const std::string& name, const std::string& why) {
    inputProblems += "qlcheck: " + Shown(name) + ": " + why + "\n";
  });

  if (trust.failed && !options.json) {
    output.Write(std::string(qlx::kListModifiedTitle) + "\n" + qlx::kListModifiedText + "\n\n");
    output.Flush();  // before anything the set-up below tells on standard error
  }
  std::vector<std::unique_ptr<Checker>> checkers;
  for (unsigned i = 0; i < options.jobs; ++i) {
    checkers.push_back(std::make_unique<Checker>(options, trust, tempDir));
    if (!checkers.back()->Prepare()) return kWarningStatus;
  }
  int outputsStatus = 0;
  options.original.Prepare(&outputsStatus);
  options.certificates.Prepare(&outputsStatus);

  Printer printer(options, output);
  const std::function<void()> removeLeftovers = [&startup] { RemoveLeftovers(startup.folders); };
  if (checkers.size() == 1) {
    removeLeftovers();
    RunOneByOne(names, *checkers.front(), printer);
  } else {
    // One job does it before its first check, while the others check.
    RunInJobs(names, checkers, printer, options.json, removeLeftovers);
  }
  options.original.Discard();
  options.certificates.Discard();
  if (input.listFd > qlx::platform::kStandardInput) qlx::platform::CloseFile(input.listFd);
  return std::max(outputsStatus, printer.Finish());
}
