#include "verifier/report_text.h"

#include <cstring>

#include "signing/signature_id.h"

namespace qlx {
namespace {

// `text` with each CR LF and each lone CR as LF, appended to `out`. The
// text goes over whole and its line ends are mended in place, where it can
// only shrink: one copy of a report's body instead of one per line.
void AppendWithLf(std::string& out, std::string_view text) {
  const std::size_t at = out.size();
  out.append(text);
  char* const begin = out.data() + at;
  char* const end = begin + text.size();
  char* r = static_cast<char*>(std::memchr(begin, '\r', text.size()));
  if (!r) return;
  char* w = r;
  while (r) {
    *w++ = '\n';
    ++r;
    if (r < end && *r == '\n') ++r;
    char* const next = static_cast<char*>(std::memchr(r, '\r', static_cast<std::size_t>(end - r)));
    const auto n = static_cast<std::size_t>((next ? next : end) - r);
    std::memmove(w, r, n);
    w += n;
    r = next;
  }
  out.resize(static_cast<std::size_t>(w - out.data()));
}

// A button's caption as a step: its LF text without the line ends and
// blanks it ends with, each further line indented under the first.
void AppendCaption(std::string& out, std::string_view caption) {
  const std::size_t at = out.size();
  AppendWithLf(out, caption);
  while (out.size() > at && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  for (std::size_t nl = out.find('\n', at); nl != std::string::npos; nl = out.find('\n', nl + 5)) {
    out.insert(nl + 1, "    ");
  }
}

}  // namespace

void MakeRecordSignatureId(const SignatureRecord& record, char out[kSignatureIdLength + 1]) {
  out[0] = '\0';
  for (std::uint32_t w : record.modulus.w) {
    if (w != 0) {
      MakeSignatureId(record.modulus, record.validFrom, record.validTo, out);
      return;
    }
  }
}

std::string RecordSignatureId(const SignatureRecord& record) {
  char id[kSignatureIdLength + 1];
  MakeRecordSignatureId(record, id);
  return id;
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
  for (ButtonId id : kButtonDrawOrder) {
    if (!ButtonActive(r, id)) continue;
    if (!anyStep) out += "\nNext steps in the verifier:\n";
    anyStep = true;
    out += "  - ";
    AppendCaption(out, r.buttons[id].caption);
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
