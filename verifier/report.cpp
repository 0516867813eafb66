#include "verifier/report.h"

#include <cstdio>

#include "signing/signature_id.h"
#include "verifier/commands.h"

namespace qlx {
namespace {

constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct CivilTime {
  std::int64_t year;
  int month;  // 1..12
  int day, hour, minute, second;
};

// Proleptic Gregorian date of a day count since 1970-01-01 (H. Hinnant's
// civil_from_days), so that formatting never depends on the C library's
// locale or time zone.
CivilTime ToCivil(std::int64_t seconds) {
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  days += 719468;
  const std::int64_t era = days / 146097;
  const std::int64_t doe = days - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  CivilTime t{};
  t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  t.year = yoe + era * 400 + (t.month <= 2 ? 1 : 0);
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest / 60 % 60);
  t.second = static_cast<int>(rest % 60);
  return t;
}

// "%02d" of a day, an hour, a minute or a second (0 to 99), appended.
void AppendTwoDigits(std::string& out, int v) {
  out += static_cast<char>('0' + v / 10 % 10);
  out += static_cast<char>('0' + v % 10);
}

constexpr const char* kAdvice =
    "This program cannot determine whether the file can be\r\n"
    "trusted. You should decide for yourself based on the\r\n"
    "information found at the Signature ID Server, your past\r\n"
    "experience, and other information available to you. You\r\n"
    "should also verify that the signature truly belongs to\r\n"
    "the named signer and not from any impostor.\r\n";
constexpr const char* kAddCaption =
    "If you want to trust all files signed\r\n"
    "by this signature, you may click this\r\n"
    "button to add it to your Trusted List.";
constexpr const char* kDeleteCaption =
    "The signature is currently listed in your Trusted List.\r\n"
    "If you want to delete it from the List, click this button:";
constexpr const char* kLookUpCaption = "To lookup the signature in the ID Server, click: ";
constexpr const char* kCheckAnotherCaption =
    "If you want to check another file,\r\n"
    "drag and drop it into this area, or click: ";
constexpr const char* kNoInfo = "Signer's name and other infomation are not available.";
constexpr const char* kTrustedLine = "The above file is signed by a TRUSTED digital signature.\r\n";

std::string QuotedPathLine(const std::string& path) { return "\"" + path + "\"\r\n"; }
std::string FileLine(const std::string& path) { return "File \"" + path + "\"\r\n"; }
std::string TrustedHeadline(const std::string& path) { return "File \"" + path + "\" can be TRUSTED."; }

std::string ValidityLine(int result) {
  return result == 1 ? "is signed by a digital signature that has now EXPIRED.\r\n"
                     : "is signed by a digital signature that has not yet become valid.\r\n";
}

std::string NotaryCountPhrase(int n) {
  if (n <= 1) return " one digital notary.\r\n";
  return std::to_string(n) + " digital notaries.\r\n";
}

std::string LongCertificatesCaption(int total, int trusted, bool notAllTest) {
  std::string s = "The signature is notarized by " + NotaryCountPhrase(total);
  if (notAllTest && trusted < total) s += "(Not all are valid and trusted.)\r\n";
  s += "To view notary certificates, click this button: ";
  return s;
}

}  // namespace

bool ButtonActive(const ReportState& report, ButtonId id) {
  return report.buttons[id].shown && FlagOf(report.flags, id);
}

std::string FormatUtcTime(std::int32_t seconds, const char* format) {
  if (seconds < 0) return "";
  const CivilTime t = ToCivil(seconds);
  std::string out;
  out.reserve(64);
  for (const char* p = format; *p; ++p) {
    if (*p != '%' || p[1] == '\0') {
      out += *p;
      continue;
    }
    switch (*++p) {
      case 'b': out += kMonths[t.month - 1]; break;
      case 'd': AppendTwoDigits(out, t.day); break;
      case 'Y': out += std::to_string(t.year); break;
      case 'H': AppendTwoDigits(out, t.hour); break;
      case 'M': AppendTwoDigits(out, t.minute); break;
      case 'S': AppendTwoDigits(out, t.second); break;
      case '%': out += '%'; break;
      default: out += '%'; out += *p; break;
    }
  }
  return out.size() > 127 ? std::string() : out;
}

std::string SignatureDetails(const SignatureRecord& r) {
  std::string s = "Signature ID:\t" + SignatureIdOf(r.modulus, r.validFrom, r.validTo) + "\r\n";
  s += FormatUtcTime(r.validFrom, "Valid Period:\tFrom:\t%b %d, %Y %H:%M:%S GMT\r\n");
  s += FormatUtcTime(r.validTo, "\t\tTo:\t%b %d, %Y %H:%M:%S GMT\r\n");
  s += FormatUtcTime(static_cast<std::int32_t>(r.signedOn), "Signed on: %b %d, %Y %H:%M:%S GMT  ");
  s += "with Serial Number: ";
  s += std::to_string(static_cast<std::int32_t>(r.serialNumber));
  return s;
}

void ReportBuilder::ClearReport() {
  const bool warning = report.flags.warningColour;
  report = ReportState{};
  report.flags.warningColour = warning;
}

void ReportBuilder::Enable(ButtonId id, std::string caption) {
  report.buttons[id].shown = true;
  report.buttons[id].caption = std::move(caption);
  FlagOf(report.flags, id) = true;
}

void ReportBuilder::SetEntry(const std::string& name, const SignatureRecord& record) {
  currentEntry.name = name;
  currentEntry.modulus = record.modulus;
  currentEntry.validFrom = record.validFrom;
  currentEntry.validTo = record.validTo;
}

bool ReportBuilder::Trusted(const SignatureRecord& r) const {
  return isTrusted && isTrusted(r.modulus, r.validFrom, r.validTo);
}

void ReportBuilder::CheckAnotherOnly() {
  Enable(CheckFileButton, "To check another file, drag and drop it here, or click: ");
}

void ReportBuilder::ShowOpeningReport(const std::string& autoCheckDir) {
  report.kind = ReportKind::Plain;
  report.body = "\r\n\r\n";
  Enable(CheckFileButton,
         "To check a file, drag and drop it into\r\n"
         "this area, or click this button to find it: ");
  report.flags.canList = true;
  webPageHint = "To check a Web Page or an Image in a browser, save it \r\ninto folder: \"" + autoCheckDir + "\"";
}

void ReportBuilder::ShowCheckingReport(const std::string& path) {
  ClearReport();
  report.body = "Checking data integrity for file:\r\n\"" + path + "\"\r\nPlease wait...";
  report.kind = ReportKind::Plain;
  Enable(AbortButton, "If you want to abort the operation, click: ");
}

void ReportBuilder::ShowErrorReport(const std::string& path, int code, const SignatureRecord& record) {
  const std::string quoted = QuotedPathLine(path);
  const char* modified =
      "The file data may be corrupted or maliciously\r\n"
      "modified. This file should not be trusted.\r\n";
  report.kind = ReportKind::Warning;
  switch (code) {
    case 500:
      report.body = "Signature verification has failed for file:\r\n" + quoted + modified;
      AddActionsDespiteWarnings(record);
      break;
    case 501:
      report.body = "Notary certificate verification has failed for file:\r\n" + quoted + modified;
      AddActionsDespiteWarnings(record);
      break;
    case 600:
      report.kind = ReportKind::Plain;
      report.body = "Operation aborted while checking file:\r\n\"" + path + "\"\r\n";
      CheckAnotherOnly();
      break;
    case -200: {
      char version[32];
      std::snprintf(version, sizeof version, "%u.%u", (record.requiredVersion >> 8) & 255u,
                    record.requiredVersion & 255u);
      report.body = "File: " + quoted + "requires at least version " + version +
                    " of the program\r\nto check the signature and notary certificates.\r\n";
      CheckAnotherOnly();
      break;
    }
    case -100:
      report.body = "File: " + quoted +
                    "is not signed by a digital signature. It is also\r\n"
                    "possible that the file is corrupted or maliciously\r\n"
                    "modified after it has been signed.\r\n";
      AddActionsDespiteWarnings(record);
      break;
    case -1:
      report.body = "Some system I/O error has occurred while checking file:\r\n" + quoted +
                    "The signature verification can not be completed.\r\n"
                    "The file may be locked by another program, or for some\r\n"
                    "other reason, cannot be opend. If you used \"drag and drop\"\r\n"
                    "you may have dropped a folder instead of a file.\r\n";
      CheckAnotherOnly();
      break;
    default:
      report.body = "Some STRANGE error has occurred while checking file:\r\n" + quoted +
                    "Please contact us if you see this message.\r\n";
      CheckAnotherOnly();
      break;
  }
  report.flags.canCheck = true;
  report.flags.canList = true;
}

void ReportBuilder::ShowPlainReport(const std::string& path, int result, const SignatureRecord& record) {
  SetEntry("(Not Available)", record);
  report.flags.canCheck = true;
  report.flags.canList = true;
  if (result == 0 && Trusted(record)) {
    report.kind = ReportKind::Trusted;
    report.headline = TrustedHeadline(path);
    report.body = std::string(kTrustedLine) + kNoInfo + "\r\n" + SignatureDetails(record) + "\r\n\r\n";
    Enable(DeleteTrustedButton, kDeleteCaption);
    AddActions(record);
  } else if (result == 0) {
    report.kind = ReportKind::Attention;
    report.body = FileLine(path) +
                  "is signed by a VALID digital signature, but the signature\r\n"
                  "is neither notarized nor found in the Trusted List.\r\n" +
                  SignatureDetails(record) + "\r\n" + kNoInfo + "\r\n\r\n" + kAdvice;
    Enable(AddTrustedButton, kAddCaption);
    Enable(LookUpButton, kLookUpCaption);
    AddActionsDespiteWarnings(record);
  } else {
    report.kind = ReportKind::Warning;
    report.body = FileLine(path) + ValidityLine(result) + SignatureDetails(record) + "\r\n" + kNoInfo;
    AddActionsDespiteWarnings(record);
  }
}

void ReportBuilder::ShowSignerReport(const std::string& path, int result, const SignatureRecord& record,
                                     const std::string& name, const std::string& text) {
  SetEntry(name, record);
  report.flags.canCheck = true;
  report.flags.canList = true;
  const std::string claims = "The signer claims to be: " + name +
                             "\r\nand has supplied the following information (Not notarized):\r\n" + text;
  if (result == 0 && Trusted(record)) {
    report.kind = ReportKind::Trusted;
    report.headline = TrustedHeadline(path);
    report.body = std::string(kTrustedLine) + "Signer Name:\t" + name + "\r\n" + SignatureDetails(record) +
                  "\r\nOther information supplied by the signer (Not notarized):\r\n" + text;
    Enable(DeleteTrustedButton, kDeleteCaption);
    Enable(LookUpButton, kLookUpCaption);
    AddActions(record);
  } else if (result == 0) {
    report.kind = ReportKind::Attention;
    report.body = FileLine(path) +
                  "is signed by a VALID digital signature, but it is\r\n"
                  "neither notarized nor found in your Trusted List.\r\n" +
                  SignatureDetails(record) + "\r\n" + claims + "\r\n" + kAdvice;
    Enable(AddTrustedButton, kAddCaption);
    Enable(LookUpButton, kLookUpCaption);
    AddActionsDespiteWarnings(record);
  } else {
    report.kind = ReportKind::Warning;
    report.body = FileLine(path) + ValidityLine(result) + SignatureDetails(record) + "\r\n" + claims;
    AddActionsDespiteWarnings(record);
  }
}

void ReportBuilder::ShowNotarizedReport(const std::string& path, int result, const SignatureRecord& record,
                                        const std::string& name, int validCount, int expiredCount,
                                        int notYetValidCount, int trusted) {
  SetEntry(name, record);
  report.flags.canCheck = true;
  report.flags.canList = true;
  const int total = validCount + expiredCount + notYetValidCount;
  const std::string signer = "Signer Name:\t" + name + "\r\n" + SignatureDetails(record) + "\r\n";
  const bool listed = Trusted(record);
  if (result == 0 && (listed || trusted >= 1)) {
    report.kind = ReportKind::Trusted;
    report.headline = TrustedHeadline(path);
    if (listed) {
      report.body = kTrustedLine;
      if (trusted == 1) {
        report.body += "The signature is notarized by one TRUSTED digital notary.\r\n";
      } else if (trusted > 1) {
        report.body += "The signature is notarized by " + std::to_string(trusted) + " TRUSTED digital notaries.\r\n";
      }
    } else {
      report.body = "The above file is signed by a digital signature\r\n";
      report.body += trusted == 1 ? std::string("that is notarized by one TRUSTED digital notary.\r\n")
                                  : "that is notarized by " + std::to_string(trusted) + " TRUSTED digital notaries.\r\n";
    }
    report.body += signer;
    Enable(ViewCertificatesButton, LongCertificatesCaption(total, trusted, true));
    if (listed) {
      Enable(DeleteTrustedButton, kDeleteCaption);
    } else {
      Enable(AddTrustedButton, kAddCaption);
    }
    Enable(LookUpButton, kLookUpCaption);
    AddActions(record);
  } else if (result == 0) {
    report.kind = ReportKind::Attention;
    report.body = FileLine(path) +
                  "is signed by a VALID digital signature, but the signature\r\n"
                  "is NOT in your Trusted List or notarized by a TRUSTED\r\n"
                  "digital notary.";
    if (total > 1) {
      report.body += "(Although " + std::to_string(total) + " notary certificates are attached.)\r\n";
    } else if (total == 1) {
      report.body += "(Although one notary certificate is attached.)\r\n";
    } else {
      report.body += "\r\n";
    }
    report.body += signer + "\r\n" + kAdvice;
    if (total >= 1) Enable(ViewCertificatesButton, "To view notary certificates, click: ");
    Enable(AddTrustedButton, kAddCaption);
    Enable(LookUpButton, kLookUpCaption);
    AddActionsDespiteWarnings(record);
  } else {
    report.kind = ReportKind::Warning;
    report.body = FileLine(path) + ValidityLine(result) + signer;
    if (total >= 1) Enable(ViewCertificatesButton, LongCertificatesCaption(total, trusted, false));
    AddActionsDespiteWarnings(record);
  }
}

void ReportBuilder::AddActions(const SignatureRecord& record) {
  report.flags.warningColour = false;
  if (fileKind >= 0 && fileKind <= 2) {
    Enable(OpenOrRunButton, fileKind == 1 ? "You may run the file by clicking this button:"
                                          : "You may open the file automatically\r\n"
                                            "(with the appropriate application) by clicking: ");
  }
  if (fileKind == 2 || (record.typeFlags & kTypeSelfExtracting)) {
    Enable(UnzipButton, std::string(fileKind == 2 ? "The file is a ZIP archive.\r\n"
                                                  : "The file is a self-extracting archive.\r\n") +
                            "You may unzip it (extract files) by clicking: ");
  }
  if (record.resultFlags & kResultOriginalWritten) {
    Enable(RecoverButton, "To recover the original file signed, click: ");
  }
  Enable(CheckFileButton, kCheckAnotherCaption);
}

void ReportBuilder::AddActionsDespiteWarnings(const SignatureRecord& record) {
  report.flags.warningColour = true;
  if (fileKind >= 0 && fileKind <= 2) {
    Enable(OpenOrRunButton, fileKind == 1 ? "If you want to run the file\r\n"
                                            "dispite the above warnings, click:\r\n"
                                          : "If you want to open the file\r\n"
                                            "dispite the above warnings, click: ");
  }
  if (fileKind == 2 || (record.typeFlags & kTypeSelfExtracting)) {
    Enable(UnzipButton, fileKind == 2 ? "The file is a ZIP archive. If you want to unzip\r\n"
                                        "it (extract files) despite the above warnings, click: "
                                      : "The file is a self-extracting archive. If you want to\r\n"
                                        "unzip it (extract files) despite the above warnings, click: ");
  }
  if (record.resultFlags & kResultOriginalWritten) {
    Enable(RecoverButton,
           "If you want to recover the original file\r\n"
           "despite the above warnings, click this button: ");
  }
  Enable(CheckFileButton, kCheckAnotherCaption);
}

}  // namespace qlx
