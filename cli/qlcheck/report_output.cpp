/*
 * Turns a checked session into one JSON object, and a report kind into its name or exit status.
 * ReportJson makes a string with room in it and hands it to AppendReportJson, which writes through
 * a JsonWriter onto that string: the file and result first, then the signature record, the outcome
 * with its certificates, and the report with its buttons and flags. Texts in Windows-1252 go
 * through FromFile on the way. The session is only read.
 */
#include "cli/qlcheck/report_output.h"

#include "cli/qlcheck/json_writer.h"
#include "platform/display_text.h"
#include "verifier/commands.h"

namespace qlx {
namespace {

// A text of the signed file (Windows-1252) as UTF-8: ASCII, the most of
// them, is both already; any other is decoded into `scratch`.
std::string_view FromFile(std::string_view windows1252, std::string& scratch) {
  for (const char c : windows1252) {
    // Where char is signed, the byte 0xEB of "Zoë" is -21 and would pass for ASCII without the
    // cast. One such byte sends the whole text through the decoder.
    if (static_cast<unsigned char>(c) >= 0x80) {
      scratch = platform::Utf8FromWindows1252(windows1252);
      return scratch;
    }
  }
  // The view returned here points into the argument, the one above into `scratch`, so it holds
  // only until the string behind it changes.
  return windows1252;
}

}  // namespace

const char* ReportKindName(ReportKind kind) {
  switch (kind) {
    case ReportKind::Plain: return "Plain";
    case ReportKind::Attention: return "Attention";
    case ReportKind::Warning: return "Warning";
    case ReportKind::Trusted: return "Trusted";
    case ReportKind::None: break;
  }
  // Reached for None and for a value outside the enumeration, so a caller gets an empty string and
  // not a null pointer.
  return "";
}

const char* OutcomeReportName(OutcomeReport report) {
  switch (report) {
    case OutcomeReport::ErrorReport: return "ErrorReport";
    case OutcomeReport::PlainReport: return "PlainReport";
    case OutcomeReport::SignerReport: return "SignerReport";
    case OutcomeReport::NotarizedReport: return "NotarizedReport";
  }
  return "";
}

int ExitStatusOf(ReportKind kind) {
  switch (kind) {
    case ReportKind::Trusted: return 0;
    case ReportKind::Attention: return 1;
    case ReportKind::Warning: return 2;
    case ReportKind::Plain:
    // No report at all ends in 3 as well, so a check that produced nothing cannot pass for a
    // Trusted one.
    case ReportKind::None: break;
  }
  return 3;
}

std::string ReportJson(const CheckSession& s, const TrustNote& note) {
  std::string out;
  // Room for the texts of the report, about as many bytes again for the
  // rest: one allocation instead of one for each doubling.
  std::size_t room = 1024 + s.builder.report.body.size() + s.builder.report.headline.size();
  for (const ActionButton& b : s.builder.report.buttons) room += b.caption.size();
  // A body of 3000 bytes and a headline of 40, without captions, make room 4064 and reserve 5080.
  // A longer result still fits, since the string grows by itself.
  out.reserve(room + room / 4);
  AppendReportJson(out, s, note);
  return out;
}

// Appends without clearing, so what `out` already holds stays in front. Each Begin call needs its
// End call, in the nesting the output is to have.
void AppendReportJson(std::string& out, const CheckSession& s, const TrustNote& note) {
  const SignatureRecord& rec = s.record;
  const CheckOutcome& o = s.lastOutcome;
  const ReportState& r = s.builder.report;
  JsonWriter j(out);
  std::string scratch;  // FromFile's, each value written before the next
  j.BeginObject();
  j.String("file", s.currentFile);
  j.Int("result", s.lastResult);
  j.Bool("trustedListFailedCheck", note.listFailed);
  j.Bool("reliesOnTrustedList", note.reliesOnList);

  j.BeginObject("record");
  j.UInt("requiredVersion", rec.requiredVersion);
  j.UInt("certLength", rec.certLength);
  // The extra char is for the terminating zero, as the id is passed on as a C string.
  char id[kSignatureIdLength + 1];
  MakeRecordSignatureId(rec, id);
  j.String("signatureId", id);
  j.Int("validFrom", rec.validFrom);
  j.Int("validTo", rec.validTo);
  j.UInt("signedOn", rec.signedOn);
  j.UInt("serialNumber", rec.serialNumber);
  j.UInt("typeFlags", rec.typeFlags);
  j.UInt("resultFlags", rec.resultFlags);
  j.UInt("fileAttributes", rec.fileAttributes);
  j.String("originalName", FromFile(rec.originalName, scratch));
  j.EndObject();

  j.BeginObject("outcome");
  j.String("report", OutcomeReportName(o.report));
  j.Int("errorCode", o.errorCode);
  j.Int("signatureResult", o.signatureResult);
  // A SignerReport has its name in o.signer, the other reports in o.signerName.
  j.String("signerName", FromFile(o.report == OutcomeReport::SignerReport ? o.signer.name : o.signerName, scratch));
  j.String("signerText", FromFile(o.signer.text, scratch));
  j.Int("validCount", o.validCount);
  j.Int("expiredCount", o.expiredCount);
  j.Int("notYetValidCount", o.notYetValidCount);
  j.Int("trustedNotaryCount", o.trustedNotaryCount);
  j.BeginArray("certificates");
  for (const CheckedCertificate& c : s.certificates) {
    const NotaryCertificate& cert = c.certificate;
    j.BeginObject();
    j.Int("status", c.status);
    j.String("issuedBy", FromFile(cert.issuedBy, scratch));
    j.String("issuedTo", FromFile(cert.issuedTo, scratch));
    j.UInt("serialNumber", cert.serialNumber);
    j.UInt("issueDate", cert.issueDate);
    j.String("notaryId", cert.notaryId);
    j.String("subjectId", cert.subjectId);
    // Keep this in one statement: for ASCII, FromFile returns a view of its argument, and a string
    // returned by value lasts only until the statement ends.
    j.String("formattedText", FromFile(FormatCertificateText(cert), scratch));
    j.EndObject();
  }
  j.EndArray();
  j.EndObject();

  j.BeginObject("report");
  j.String("kind", ReportKindName(r.kind));
  // Headline and body skip FromFile, so they must be UTF-8 already.
  j.String("headline", r.headline);
  j.String("body", r.body);
  j.BeginArray("buttons");
  // The array follows the drawing order, and is empty when no button is active.
  for (ButtonId id : kButtonDrawOrder) {
    if (!ButtonActive(r, id)) continue;
    j.BeginObject().String("name", ButtonName(id)).String("caption", r.buttons[id].caption).EndObject();
  }
  j.EndArray();
  const CommandFlags& f = r.flags;
  j.BeginObject("flags");
  j.Bool("canUnzip", f.canUnzip).Bool("canCheck", f.canCheck).Bool("canAdd", f.canAdd);
  j.Bool("canDelete", f.canDelete).Bool("canList", f.canList).Bool("canViewCertificates", f.canViewCertificates);
  j.Bool("canRecover", f.canRecover).Bool("canOpenOrRun", f.canOpenOrRun).Bool("canAbort", f.canAbort);
  j.Bool("canLookUp", f.canLookUp).Bool("warningColour", f.warningColour);
  j.EndObject();
  j.EndObject();
  j.EndObject();
}

}  // namespace qlx
