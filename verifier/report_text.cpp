#include "verifier/report_text.h"

#include "signing/signature_id.h"

namespace qlx {
namespace {

// `text` with each CR LF and each lone CR as LF, appended to `out`.
void AppendWithLf(std::string& out, std::string_view text) {
  std::size_t from = 0;
  for (std::size_t cr; (cr = text.find('\r', from)) != std::string_view::npos; from = cr + 1) {
    out.append(text, from, cr - from);
    if (cr + 1 >= text.size() || text[cr + 1] != '\n') out += '\n';
  }
  out.append(text, from, std::string_view::npos);
}

}  // namespace

std::string RecordSignatureId(const SignatureRecord& record) {
  for (std::uint32_t w : record.modulus.w) {
    if (w != 0) return SignatureIdOf(record.modulus, record.validFrom, record.validTo);
  }
  return "";
}

const char* ButtonCommandName(ButtonId id) {
  switch (id) {
    case ViewCertificatesButton: return "View Notary Certificates";
    case LookUpButton: return "Look up Signature in ID Server";
    case AddTrustedButton: return "Add Signature to Trusted List";
    case DeleteTrustedButton: return "Delete Signature from Trusted List";
    case AbortButton: return "Abort the Operation";
    case CheckFileButton: return "Check Signature";
    case UnzipButton: return "Unzip";
    case OpenOrRunButton: return "Open or Run";
    case RecoverButton: return "Recover";
    case kButtonCount: break;
  }
  return "";
}

void AppendReportText(std::string& out, const CheckSession& s, const TrustNote& note) {
  const ReportState& r = s.builder.report;
  const std::size_t start = out.size();
  switch (r.kind) {
    case ReportKind::Attention: out += "Attention!\n\n"; break;
    case ReportKind::Warning: out += "WARNING!\n\n"; break;
    case ReportKind::Trusted:
      AppendWithLf(out, r.headline);
      out += "\n\n";
      break;
    default: break;
  }
  AppendWithLf(out, r.body);
  if (out.size() > start && out.back() != '\n') out += '\n';
  if (note.listFailed && note.reliesOnList) {
    out += '\n';
    out += kReliesOnFailedList;
    out += '\n';
  }
  bool anyStep = false;
  std::string caption;
  for (ButtonId id : kButtonDrawOrder) {
    if (!ButtonActive(r, id)) continue;
    if (!anyStep) out += "\nNext steps in the verifier:\n";
    anyStep = true;
    caption.clear();
    AppendWithLf(caption, r.buttons[id].caption);
    while (!caption.empty() && (caption.back() == '\n' || caption.back() == ' ')) caption.pop_back();
    out += "  - ";
    for (std::size_t from = 0;;) {
      const std::size_t nl = caption.find('\n', from);
      out.append(caption, from, nl == std::string::npos ? std::string::npos : nl - from);
      if (nl == std::string::npos) break;
      out += "\n    ";
      from = nl + 1;
    }
    out += " [";
    out += ButtonCommandName(id);
    out += "]\n";
  }
}

std::string ReportText(const CheckSession& s, const TrustNote& note) {
  std::string out;
  AppendReportText(out, s, note);
  return out;
}

std::string ShownSignatureId(const CheckSession& s) {
  const ReportState& r = s.builder.report;
  const std::string id = RecordSignatureId(s.record);
  // Only a report that prints the signature's details names its ID: the
  // record of an error report (or of the check before) is not shown.
  if (r.kind == ReportKind::None || id.empty()) return "";
  return r.body.find("Signature ID:\t" + id + "\r\n") == std::string::npos ? std::string() : id;
}

}  // namespace qlx
