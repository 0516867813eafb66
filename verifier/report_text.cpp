#include "verifier/report_text.h"

#include <algorithm>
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

// A button's caption as a step: without the line ends and blanks it ends
// with, each further line indented under the first. Straight from the
// caption, without a copy of it: CR LF, a lone CR and a lone LF are each
// one line end, so a caption's trailing CRs, LFs and blanks are what its
// LF text would end with.
void AppendCaption(std::string& out, std::string_view caption) {
  std::size_t end = caption.size();
  while (end > 0 && (caption[end - 1] == '\r' || caption[end - 1] == '\n' || caption[end - 1] == ' ')) --end;
  const char* p = caption.data();
  const char* const e = p + end;
  const auto next = [e](const char* from, char c) {
    const void* at = std::memchr(from, c, static_cast<std::size_t>(e - from));
    return at ? static_cast<const char*>(at) : e;
  };
  const char* cr = next(p, '\r');
  const char* lf = next(p, '\n');
  for (;;) {
    const char* eol = std::min(cr, lf);
    out.append(p, static_cast<std::size_t>(eol - p));
    if (eol == e) break;
    out += "\n    ";
    p = eol + (*eol == '\r' && eol + 1 < e && eol[1] == '\n' ? 2 : 1);
    if (cr < p) cr = next(p, '\r');
    if (lf < p) lf = next(p, '\n');
  }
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
