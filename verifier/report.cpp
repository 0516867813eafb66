/*
 * Turns the outcome of a check into a ReportState: a kind, a headline, a body text, buttons with
 * captions, and the flags that enable commands. The Show methods for a signed file choose among
 * trusted, attention and warning by the result and the Trusted List, write the body in place and
 * leave the common buttons to AddActions or AddActionsDespiteWarnings. ShowCheckingReport calls
 * ClearReport itself. The other Show methods replace the body but not the buttons, flags or
 * headline of the report before, so ClearReport has to come between two reports.
 */
#include "verifier/report.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "signing/signature_id.h"
#include "verifier/commands.h"

namespace qlx {
namespace {

// Indexed by month - 1. The formatters copy exactly three characters of a name, so each must have
// that length.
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
  // These divisions cut toward zero, which is right only for seconds of 0 or more; both callers
  // turn negative times away first.
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  // Moves day 0 to 1 March of the year 0, so that a leap day comes last in its counted year and
  // disturbs no month after it.
  days += 719468;
  const std::int64_t era = days / 146097;
  const std::int64_t doe = days - era * 146097;
  // The year within a 400-year era, 0 to 399, after the leap days are taken out. For 29 February
  // 2000 doe is 146096 and 146096 - 100 + 4 - 1 = 145999 gives 399; without the last term 146000
  // would give 400, a year too many.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0, in runs of five that take 153 days (31, 30, 31, 30, 31). On that
  // same day doy is 365, mp is 1827 / 153 = 11, and the day comes out as 365 - 337 + 1 = 29.
  const std::int64_t mp = (5 * doy + 2) / 153;
  CivilTime t{};
  t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February, mp 10 and 11, belong to the next calendar year: 399 + 4 * 400 + 1 =
  // 2000.
  t.year = yoe + era * 400 + (t.month <= 2 ? 1 : 0);
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest / 60 % 60);
  t.second = static_cast<int>(rest % 60);
  return t;
}

// "%02d" of a day, an hour, a minute or a second (0 to 99).
char* PutTwoDigits(char* p, int v) {
  *p++ = static_cast<char>('0' + v / 10 % 10);
  *p++ = static_cast<char>('0' + v % 10);
  return p;
}

// The longest text FormatUtcTime gives.
constexpr std::size_t kMaxFormattedTime = 127;

// FormatUtcTime's text into `buf`, without a std::string of its own; its
// length, 0 for "".
std::size_t FormatUtcTimeInto(char (&buf)[kMaxFormattedTime + 24], std::int32_t seconds, const char* format) {
  if (seconds < 0) return 0;
  const CivilTime t = ToCivil(seconds);
  char* p = buf;
  // Each step adds at most a year's 20 characters, for which the buffer
  // keeps room beyond the longest text that is kept.
  for (const char* f = format; *f; ++f) {
    // A text of exactly 127 may still take a step, so a 20-character year could end at 147, inside
    // the buffer's 151. A text beyond the limit is given up as a whole, not cut.
    if (static_cast<std::size_t>(p - buf) > kMaxFormattedTime) return 0;
    // A % at the very end is copied as it is; stepping past it would carry the loop over the
    // terminator.
    if (*f != '%' || f[1] == '\0') {
      *p++ = *f;
      continue;
    }
    switch (*++f) {
      case 'b': p = std::copy_n(kMonths[t.month - 1], 3, p); break;
      case 'd': p = PutTwoDigits(p, t.day); break;
      case 'Y': p = std::to_chars(p, buf + sizeof buf, t.year).ptr; break;
      case 'H': p = PutTwoDigits(p, t.hour); break;
      case 'M': p = PutTwoDigits(p, t.minute); break;
      case 'S': p = PutTwoDigits(p, t.second); break;
      case '%': *p++ = '%'; break;
      // An unknown letter keeps its percent sign, so "%q" comes out as "%q".
      default: *p++ = '%'; *p++ = *f; break;
    }
  }
  const auto n = static_cast<std::size_t>(p - buf);
  // The last step can pass the limit after the loop's own check, so the length is tested once
  // more.
  return n > kMaxFormattedTime ? 0 : n;
}

// A line of the signature details: "<label>%b %d, %Y %H:%M:%S<tail>", as
// FormatUtcTime gives it (nothing for a negative time), without walking a
// format.
void AppendTimeLine(std::string& out, const char* label, std::int32_t seconds, const char* tail) {
  if (seconds < 0) return;
  const CivilTime t = ToCivil(seconds);
  // An int32 of seconds ends in 2038, so the year has four digits and the text 21 characters: 8 up
  // to the year, 4, a blank and 8 for the time.
  char buf[48];
  char* p = std::copy_n(kMonths[t.month - 1], 3, buf);
  *p++ = ' ';
  p = PutTwoDigits(p, t.day);
  *p++ = ',';
  *p++ = ' ';
  p = std::to_chars(p, buf + sizeof buf, t.year).ptr;
  *p++ = ' ';
  p = PutTwoDigits(p, t.hour);
  *p++ = ':';
  p = PutTwoDigits(p, t.minute);
  *p++ = ':';
  p = PutTwoDigits(p, t.second);
  out += label;
  out.append(buf, static_cast<std::size_t>(p - buf));
  out += tail;
}

void AppendInt(std::string& out, std::int64_t v) {
  // The longest int64 takes 20 characters with its sign, so to_chars cannot run out of room here.
  char buf[24];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// The signature details paragraph, appended: the reports build their text
// in place, in the room the last report left (see ClearReport).
void AppendSignatureDetails(std::string& s, const SignatureRecord& r) {
  char id[kSignatureIdLength + 1];
  // The ID is made from the modulus and both ends of the validity, the same three values by which
  // Trusted looks a signature up.
  MakeSignatureId(r.modulus, r.validFrom, r.validTo, id);
  s += "Signature ID:\t";
  // Appended by length, so the last byte of the array never gets into the text.
  s.append(id, kSignatureIdLength);
  s += "\r\n";
  AppendTimeLine(s, "Valid Period:\tFrom:\t", r.validFrom, " GMT\r\n");
  AppendTimeLine(s, "\t\tTo:\t", r.validTo, " GMT\r\n");
  // When the cast comes out negative this part is left out, and the serial number then begins the
  // line.
  AppendTimeLine(s, "Signed on: ", static_cast<std::int32_t>(r.signedOn), " GMT  ");
  s += "with Serial Number: ";
  // Shown as a signed 32-bit number: 0xFFFFFFFF reads -1.
  AppendInt(s, static_cast<std::int32_t>(r.serialNumber));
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

void AppendQuotedPathLine(std::string& s, const std::string& path) {
  s += '"';
  s += path;
  s += "\"\r\n";
}
void AppendFileLine(std::string& s, const std::string& path) {
  s += "File ";
  AppendQuotedPathLine(s, path);
}
// Starts the headline afresh, unlike the appending helpers above. Only trusted reports write one,
// so other kinds rely on ClearReport to have emptied it.
void SetTrustedHeadline(std::string& s, const std::string& path) {
  s.assign("File \"");
  s += path;
  s += "\" can be TRUSTED.";
}

// Called for a result other than 0: 1 means expired, and every other value reads as not yet valid.
const char* ValidityLine(int result) {
  return result == 1 ? "is signed by a digital signature that has now EXPIRED.\r\n"
                     : "is signed by a digital signature that has not yet become valid.\r\n";
}

void AppendNotaryCountPhrase(std::string& s, int n) {
  if (n <= 1) {
    s += " one digital notary.\r\n";
    return;
  }
  AppendInt(s, n);
  s += " digital notaries.\r\n";
}

// The total includes expired and not yet valid certificates, so three attached with one trusted
// add the remark. Callers pass false for notAllTest where trust is not the subject.
std::string LongCertificatesCaption(int total, int trusted, bool notAllTest) {
  std::string s = "The signature is notarized by ";
  AppendNotaryCountPhrase(s, total);
  if (notAllTest && trusted < total) s += "(Not all are valid and trusted.)\r\n";
  s += "To view notary certificates, click this button: ";
  return s;
}

}  // namespace

// Enable turns both conditions on together; a flag that is cleared later makes the button inactive
// while it is still shown.
bool ButtonActive(const ReportState& report, ButtonId id) {
  return report.buttons[id].shown && FlagOf(report.flags, id);
}

std::string FormatUtcTime(std::int32_t seconds, const char* format) {
  char buf[kMaxFormattedTime + 24];
  // A length of 0, for a negative time or a text that is too long, gives an empty string.
  return std::string(buf, FormatUtcTimeInto(buf, seconds, format));
}

std::string SignatureDetails(const SignatureRecord& r) {
  std::string s;
  AppendSignatureDetails(s, r);
  return s;
}

void ReportBuilder::ClearReport() {
  // Field by field rather than a fresh ReportState, so that the texts keep
  // their room for the next report (qlcheck builds one per file).
  report.kind = ReportKind::None;
  report.headline.clear();
  report.body.clear();
  for (ActionButton& b : report.buttons) {
    b.shown = false;
    b.caption.clear();
    b.hitRect = {};
    b.drawnRect = {};
  }
  // The colour is the one flag carried over, so a checking report keeps the colour of the report
  // before it until one of the two AddActions methods sets it anew. currentEntry and webPageHint
  // are not touched either.
  const bool warning = report.flags.warningColour;
  report.flags = CommandFlags{};
  report.flags.warningColour = warning;
}

// The caption is copied, so callers may pass a string that they have just put together. Setting
// the flag along with the button keeps the command's state in step with what the report offers.
void ReportBuilder::Enable(ButtonId id, std::string_view caption) {
  report.buttons[id].shown = true;
  report.buttons[id].caption.assign(caption);
  FlagOf(report.flags, id) = true;
}

// Keeps the name and the three values that identify a signature. Each report that offers to add to
// or delete from the Trusted List calls this first; an error report does not, so the entry from
// before stays.
void ReportBuilder::SetEntry(const std::string& name, const SignatureRecord& record) {
  currentEntry.name = name;
  currentEntry.modulus = record.modulus;
  currentEntry.validFrom = record.validFrom;
  currentEntry.validTo = record.validTo;
}

bool ReportBuilder::Trusted(const SignatureRecord& r) const {
  // With no lookup function set, no signature counts as listed.
  return isTrusted && isTrusted(r.modulus, r.validFrom, r.validTo);
}

// For outcomes that give nothing to open, unzip or recover. Unlike the two AddActions methods it
// leaves warningColour as it is.
void ReportBuilder::CheckAnotherOnly() {
  Enable(CheckFileButton, "To check another file, drag and drop it here, or click: ");
}

void ReportBuilder::ShowOpeningReport(const std::string& autoCheckDir) {
  report.kind = ReportKind::Plain;
  report.body = "\r\n\r\n";
  Enable(CheckFileButton,
         "To check a file, drag and drop it into\r\n"
         "this area, or click this button to find it: ");
  // The Trusted List can be listed before any file has been checked.
  report.flags.canList = true;
  webPageHint = "To check a Web Page or an Image in a browser, save it \r\ninto folder: \"" + autoCheckDir + "\"";
}

void ReportBuilder::ShowCheckingReport(const std::string& path) {
  // Drops the buttons and flags of the last report, so that Abort is the only button shown while
  // the check runs.
  ClearReport();
  report.body = "Checking data integrity for file:\r\n\"";
  report.body += path;
  report.body += "\"\r\nPlease wait...";
  report.kind = ReportKind::Plain;
  Enable(AbortButton, "If you want to abort the operation, click: ");
}

void ReportBuilder::ShowErrorReport(const std::string& path, int code, const SignatureRecord& record) {
  const char* modified =
      "The file data may be corrupted or maliciously\r\n"
      "modified. This file should not be trusted.\r\n";
  std::string& b = report.body;
  b.clear();
  // Warning holds for all codes but 600: an abort by the user says nothing against the file and
  // becomes Plain below.
  report.kind = ReportKind::Warning;
  // Codes 500, 501 and -100 still offer to open, unzip or recover the file, under a warning; the
  // others only offer to check another one.
  switch (code) {
    case 500:
      b += "Signature verification has failed for file:\r\n";
      AppendQuotedPathLine(b, path);
      b += modified;
      AddActionsDespiteWarnings(record);
      break;
    case 501:
      b += "Notary certificate verification has failed for file:\r\n";
      AppendQuotedPathLine(b, path);
      b += modified;
      AddActionsDespiteWarnings(record);
      break;
    case 600:
      report.kind = ReportKind::Plain;
      b += "Operation aborted while checking file:\r\n";
      AppendQuotedPathLine(b, path);
      CheckAnotherOnly();
      break;
    case -200:
      b += "File: ";
      AppendQuotedPathLine(b, path);
      b += "requires at least version ";
      // The version is packed as major and minor byte: 0x0102 gives 1 and 2, shown as "1.2".
      AppendInt(b, (record.requiredVersion >> 8) & 255u);
      b += '.';
      AppendInt(b, record.requiredVersion & 255u);
      b += " of the program\r\nto check the signature and notary certificates.\r\n";
      CheckAnotherOnly();
      break;
    case -100:
      b += "File: ";
      AppendQuotedPathLine(b, path);
      b += "is not signed by a digital signature. It is also\r\n"
           "possible that the file is corrupted or maliciously\r\n"
           "modified after it has been signed.\r\n";
      AddActionsDespiteWarnings(record);
      break;
    case -1:
      b += "Some system I/O error has occurred while checking file:\r\n";
      AppendQuotedPathLine(b, path);
      b += "The signature verification can not be completed.\r\n"
           "The file may be locked by another program, or for some\r\n"
           "other reason, cannot be opend. If you used \"drag and drop\"\r\n"
           "you may have dropped a folder instead of a file.\r\n";
      CheckAnotherOnly();
      break;
    // Any code without a case of its own ends here, so a new one needs its case above to get a
    // fitting text.
    default:
      b += "Some STRANGE error has occurred while checking file:\r\n";
      AppendQuotedPathLine(b, path);
      b += "Please contact us if you see this message.\r\n";
      CheckAnotherOnly();
      break;
  }
  // Checking and listing are possible again after every outcome, whichever buttons the case has
  // set.
  report.flags.canCheck = true;
  report.flags.canList = true;
}

void ReportBuilder::ShowPlainReport(const std::string& path, int result, const SignatureRecord& record) {
  // The record carries no signer's name here, so this text stands in the entry instead.
  SetEntry("(Not Available)", record);
  report.flags.canCheck = true;
  report.flags.canList = true;
  std::string& b = report.body;
  b.clear();
  // The list is asked only for a result of 0: a listed signature that has expired still gets the
  // warning below.
  if (result == 0 && Trusted(record)) {
    report.kind = ReportKind::Trusted;
    SetTrustedHeadline(report.headline, path);
    b += kTrustedLine;
    b += kNoInfo;
    b += "\r\n";
    AppendSignatureDetails(b, record);
    b += "\r\n\r\n";
    Enable(DeleteTrustedButton, kDeleteCaption);
    AddActions(record);
  } else if (result == 0) {
    report.kind = ReportKind::Attention;
    AppendFileLine(b, path);
    b += "is signed by a VALID digital signature, but the signature\r\n"
         "is neither notarized nor found in the Trusted List.\r\n";
    AppendSignatureDetails(b, record);
    b += "\r\n";
    b += kNoInfo;
    b += "\r\n\r\n";
    b += kAdvice;
    Enable(AddTrustedButton, kAddCaption);
    Enable(LookUpButton, kLookUpCaption);
    // The signature is valid, but nobody vouches for it, so the actions carry the warning wording
    // and colour.
    AddActionsDespiteWarnings(record);
  } else {
    report.kind = ReportKind::Warning;
    AppendFileLine(b, path);
    b += ValidityLine(result);
    AppendSignatureDetails(b, record);
    b += "\r\n";
    b += kNoInfo;
    // An expired or not yet valid signature gets no button to add, delete or look up; the signer
    // and notarized reports keep to this as well.
    AddActionsDespiteWarnings(record);
  }
}

void ReportBuilder::ShowSignerReport(const std::string& path, int result, const SignatureRecord& record,
                                     const std::string& name, const std::string& text) {
  SetEntry(name, record);
  report.flags.canCheck = true;
  report.flags.canList = true;
  std::string& b = report.body;
  b.clear();
  // Shared by the two untrusted branches, which present name and text as mere claims. The trusted
  // branch gives the name plainly but still marks the other text as not notarized.
  const auto appendClaims = [&] {
    b += "The signer claims to be: ";
    b += name;
    b += "\r\nand has supplied the following information (Not notarized):\r\n";
    b += text;
  };
  if (result == 0 && Trusted(record)) {
    report.kind = ReportKind::Trusted;
    SetTrustedHeadline(report.headline, path);
    b += kTrustedLine;
    b += "Signer Name:\t";
    b += name;
    b += "\r\n";
    AppendSignatureDetails(b, record);
    b += "\r\nOther information supplied by the signer (Not notarized):\r\n";
    b += text;
    Enable(DeleteTrustedButton, kDeleteCaption);
    Enable(LookUpButton, kLookUpCaption);
    AddActions(record);
  } else if (result == 0) {
    report.kind = ReportKind::Attention;
    AppendFileLine(b, path);
    b += "is signed by a VALID digital signature, but it is\r\n"
         "neither notarized nor found in your Trusted List.\r\n";
    AppendSignatureDetails(b, record);
    b += "\r\n";
    appendClaims();
    b += "\r\n";
    b += kAdvice;
    Enable(AddTrustedButton, kAddCaption);
    Enable(LookUpButton, kLookUpCaption);
    AddActionsDespiteWarnings(record);
  } else {
    report.kind = ReportKind::Warning;
    AppendFileLine(b, path);
    b += ValidityLine(result);
    AppendSignatureDetails(b, record);
    b += "\r\n";
    appendClaims();
    AddActionsDespiteWarnings(record);
  }
}

void ReportBuilder::ShowNotarizedReport(const std::string& path, int result, const SignatureRecord& record,
                                        const std::string& name, int validCount, int expiredCount,
                                        int notYetValidCount, int trusted) {
  SetEntry(name, record);
  report.flags.canCheck = true;
  report.flags.canList = true;
  // Counts all attached certificates whatever their validity; the number of trusted ones comes
  // separately in `trusted`.
  const int total = validCount + expiredCount + notYetValidCount;
  std::string& b = report.body;
  b.clear();
  const auto appendSigner = [&] {
    b += "Signer Name:\t";
    b += name;
    b += "\r\n";
    AppendSignatureDetails(b, record);
    b += "\r\n";
  };
  const bool listed = Trusted(record);
  // Either is enough: a place in the Trusted List or one trusted notary.
  if (result == 0 && (listed || trusted >= 1)) {
    report.kind = ReportKind::Trusted;
    SetTrustedHeadline(report.headline, path);
    if (listed) {
      b += kTrustedLine;
      // A listed signature without a trusted notary matches neither test and gets no notary line.
      if (trusted == 1) {
        b += "The signature is notarized by one TRUSTED digital notary.\r\n";
      } else if (trusted > 1) {
        b += "The signature is notarized by ";
        AppendInt(b, trusted);
        b += " TRUSTED digital notaries.\r\n";
      }
    } else {
      b += "The above file is signed by a digital signature\r\n";
      // Not being listed, the signature came here through a trusted notary, so the count is at
      // least 1 and the plural starts at 2.
      if (trusted == 1) {
        b += "that is notarized by one TRUSTED digital notary.\r\n";
      } else {
        b += "that is notarized by ";
        AppendInt(b, trusted);
        b += " TRUSTED digital notaries.\r\n";
      }
    }
    appendSigner();
    Enable(ViewCertificatesButton, LongCertificatesCaption(total, trusted, true));
    // A signature trusted only through its notaries can still be added to the list, hence Add in
    // place of Delete.
    if (listed) {
      Enable(DeleteTrustedButton, kDeleteCaption);
    } else {
      Enable(AddTrustedButton, kAddCaption);
    }
    Enable(LookUpButton, kLookUpCaption);
    AddActions(record);
  } else if (result == 0) {
    report.kind = ReportKind::Attention;
    AppendFileLine(b, path);
    b += "is signed by a VALID digital signature, but the signature\r\n"
         "is NOT in your Trusted List or notarized by a TRUSTED\r\n"
         "digital notary.";
    // The sentence above has no line end of its own, so each of the three cases supplies it, the
    // one without certificates too.
    if (total > 1) {
      b += "(Although ";
      AppendInt(b, total);
      b += " notary certificates are attached.)\r\n";
    } else if (total == 1) {
      b += "(Although one notary certificate is attached.)\r\n";
    } else {
      b += "\r\n";
    }
    appendSigner();
    b += "\r\n";
    b += kAdvice;
    // Without a certificate there is nothing to view, so the button stays away.
    if (total >= 1) Enable(ViewCertificatesButton, "To view notary certificates, click: ");
    Enable(AddTrustedButton, kAddCaption);
    Enable(LookUpButton, kLookUpCaption);
    AddActionsDespiteWarnings(record);
  } else {
    report.kind = ReportKind::Warning;
    AppendFileLine(b, path);
    b += ValidityLine(result);
    appendSigner();
    // Passing false leaves out the remark on untrusted notaries, since the validity period is what
    // this report is about.
    if (total >= 1) Enable(ViewCertificatesButton, LongCertificatesCaption(total, trusted, false));
    AddActionsDespiteWarnings(record);
  }
}

void ReportBuilder::AddActions(const SignatureRecord& record) {
  // Sets the colour both ways between this method and the next, because ClearReport carries it
  // over.
  report.flags.warningColour = false;
  // A fileKind outside 0 to 2 gets no button here. Kind 1 is run; 0 and 2 are opened.
  if (fileKind >= 0 && fileKind <= 2) {
    Enable(OpenOrRunButton, fileKind == 1 ? "You may run the file by clicking this button:"
                                          : "You may open the file automatically\r\n"
                                            "(with the appropriate application) by clicking: ");
  }
  // The self-extracting mark comes from the record and not from fileKind, so a program of kind 1
  // that has it gets both the run and the unzip button. If both conditions hold, the ZIP wording
  // wins.
  if (fileKind == 2 || (record.typeFlags & kTypeSelfExtracting)) {
    Enable(UnzipButton, std::string(fileKind == 2 ? "The file is a ZIP archive.\r\n"
                                                  : "The file is a self-extracting archive.\r\n") +
                            "You may unzip it (extract files) by clicking: ");
  }
  // Recover depends on this result flag alone, whatever the kind of file.
  if (record.resultFlags & kResultOriginalWritten) {
    Enable(RecoverButton, "To recover the original file signed, click: ");
  }
  Enable(CheckFileButton, kCheckAnotherCaption);
}

// Mirrors AddActions with the same conditions and only other captions and the warning colour, so a
// change to a condition belongs in both methods.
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
  // Set without a condition, so each report that ends in either method offers the next check.
  Enable(CheckFileButton, kCheckAnotherCaption);
}

}  // namespace qlx
