// qlcheck: checks signed files from a terminal or a script, with the same
// check, classification and report texts as the verifier's window.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "cli/qlcheck/report_output.h"
#include "crypto/digest.h"
#include "platform/files.h"
#include "platform/messagebox.h"
#include "qlx_settings.h"
#include "trust/trusted_list.h"
#include "verifier/app_folders.h"
#include "verifier/check_session.h"

namespace {

constexpr int kUsageError = 64;

constexpr const char* kUsage =
    "Usage: qlcheck [OPTION]... FILE...\n"
    "Check the digital signature of each signed FILE and print the verifier's report.\n"
    "\n"
    "  --json                 print one JSON object per file, one per line\n"
    "  --trust-list FILE      decide trust with this Trusted List file instead of\n"
    "                         your own (its authentication code is not checked)\n"
    "  --original OUT         write the recovered original file to OUT (one FILE only)\n"
    "  --certificates OUT     write the certificate data to OUT (one FILE only)\n"
    "  -h, --help             show this help and exit\n"
    "      --version          show the version and exit\n"
    "\n"
    "Your Trusted List is read, never written. Interrupting a check (Ctrl+C)\n"
    "aborts it, as the verifier's Abort does.\n"
    "\n"
    "Exit status: the worst over all files: 0 every report is Trusted,\n"
    "1 Attention, 2 Warning, 3 a check was aborted, 64 a usage error.\n";

volatile std::sig_atomic_t interrupted = 0;

void OnInterrupt(int) {
  interrupted = 1;
  qlx::AbortFlag = 1;
}

int UsageError(const std::string& message) {
  std::cerr << "qlcheck: " << message << "\nTry 'qlcheck --help' for more information.\n";
  return kUsageError;
}

// Boxes never wait in a terminal: each is told on standard error and answered
// with its default button.
qlx::platform::MbAnswer TellOnStderr(const qlx::platform::MessageBoxRequest& box) {
  std::cerr << "qlcheck: " << box.title << ": " << box.text << "\n";
  return qlx::platform::DefaultAnswer(box);
}

}  // namespace

int main(int argc, char** argv) {
  bool json = false;
  std::string trustList, originalOut, certificatesOut;
  std::vector<std::string> files;
  bool optionsDone = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](const char* name, std::string& out) -> int {
      const std::string eq = std::string(name) + "=";
      if (arg.rfind(eq, 0) == 0) {
        out = arg.substr(eq.size());
        return 1;
      }
      if (arg != name) return 0;
      if (i + 1 >= argc) return -1;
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
    } else if (arg == "-h" || arg == "--help") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--version") {
      std::cout << "qlcheck (Quillseal Verifier) " QLX_VERSION_TEXT "\n";
      return 0;
    } else {
      int got = 0;
      for (auto [name, out] : {std::pair{"--trust-list", &trustList}, std::pair{"--original", &originalOut},
                               std::pair{"--certificates", &certificatesOut}}) {
        if ((got = value(name, *out)) != 0) {
          if (got < 0) return UsageError(std::string("option '") + name + "' needs a file name");
          break;
        }
      }
      if (got == 0) return UsageError("unknown option '" + arg + "'");
    }
  }
  if (files.empty()) return UsageError("no file to check");
  if (files.size() > 1 && (!originalOut.empty() || !certificatesOut.empty())) {
    return UsageError("--original and --certificates take one FILE only");
  }

  qlx::platform::SetMessageBoxImpl(TellOnStderr);
  std::signal(SIGINT, OnInterrupt);

  qlx::AppStartup startup;
  startup.FindFolders(argc > 0 ? argv[0] : "qlcheck", false);
  qlx::TrustedList list;
  if (!trustList.empty()) {
    if (!qlx::platform::FileExists(trustList)) {
      std::cerr << "qlcheck: cannot read the Trusted List '" << trustList << "'\n";
      return kUsageError;
    }
    list.Load(trustList, qlx::ListCodeCheck::Skip);
  } else {
    list.Load(startup.folders.trustListPath, qlx::ListCodeCheck::Check);
  }

  qlx::CheckSession session;
  session.builder.isTrusted = [&list](const qlx::BigNum& key, std::int32_t from, std::int32_t to) {
    return list.IsSignatureTrusted(key, from, to);
  };
  session.ReserveTemporaryFiles(startup.folders.tempDir);
  const std::string ownOriginal = session.originalTemp, ownCertificates = session.certificateTemp;
  if (!originalOut.empty()) session.originalTemp = originalOut;
  if (!certificatesOut.empty()) session.certificateTemp = certificatesOut;

  int worst = 0;
  bool first = true;
  for (const std::string& file : files) {
    if (interrupted) break;
    session.currentFile = file;
    session.StartCheck();
    worst = std::max(worst, qlx::ExitStatusOf(session.builder.report.kind));
    if (json) {
      std::cout << qlx::ReportJson(session) << "\n";
    } else {
      if (!first) std::cout << "\n";
      if (files.size() > 1) std::cout << "== " << file << "\n";
      std::cout << qlx::ReportText(session);
    }
    std::cout.flush();
    first = false;
  }

  session.originalTemp = ownOriginal;
  session.certificateTemp = ownCertificates;
  session.DeleteTemporaryFiles();
  if (interrupted) worst = std::max(worst, 3);
  return worst;
}
