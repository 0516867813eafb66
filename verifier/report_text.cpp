#include "verifier/report_text.h"

#include "signing/signature_id.h"

namespace qlx {
namespace {

std::string WithLf(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t cr; (cr = text.find('\r', from)) != std::string::npos; from = cr + 1) {
    out.append(text, from, cr - from);
    if (cr + 1 >= text.size() || text[cr + 1] != '\n') out += '\n';
  }
  out.append(text, from, std::string::npos);
  return out;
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

std::string ReportText(const CheckSession& s, const TrustNote& note) {
  const ReportState& r = s.builder.report;
  std::string out;
  switch (r.kind) {
    case ReportKind::Attention: out += "Attention!\n\n"; break;
    case ReportKind::Warning: out += "WARNING!\n\n"; break;
    case ReportKind::Trusted: out += WithLf(r.headline) + "\n\n"; break;
    default: break;
  }
  out += WithLf(r.body);
  if (!out.empty() && out.back() != '\n') out += '\n';
  std::string steps;
  for (ButtonId id : kButtonDrawOrder) {
    if (!ButtonActive(r, id)) continue;
    std::string caption = WithLf(r.buttons[id].caption);
    while (!caption.empty() && (caption.back() == '\n' || caption.back() == ' ')) caption.pop_back();
    std::string indented;
    for (char c : caption) indented += c == '\n' ? std::string("\n    ") : std::string(1, c);
    steps += "  - " + indented + " [" + ButtonCommandName(id) + "]\n";
  }
  if (note.listFailed && note.reliesOnList) out += "\n" + std::string(kReliesOnFailedList) + "\n";
  if (!steps.empty()) out += "\nNext steps in the verifier:\n" + steps;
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
