#include "signing/certificate.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "crypto/digest.h"
#include "platform/byte_order.h"
#include "platform/file_io.h"
#include "platform/files.h"
#include "signing/signature_id.h"
#include "signing/text_scan.h"

namespace qlx {
namespace {

constexpr std::string_view kHeader = "-----Quillseal: Digital Certificate-----";
constexpr std::string_view kHeaderV10 = "-----Quillseal: Digital Certificate-----V.1.0";
constexpr std::string_view kHeaderVersion = "-----Quillseal: Digital Certificate-----V.";
constexpr std::string_view kEnd = "-----End of Digital Certificate-----";
constexpr std::string_view kIssuedBy = "Issued by:";
constexpr std::string_view kIssuedTo = "Issued to:";
constexpr std::string_view kEndText = "-----End Certificate Text-----";
constexpr std::string_view kKeyMarker = "-----Public Key Notarized-----";
constexpr std::string_view kNotaryKeyMarker = "-----Notary Public Key-----";
constexpr std::string_view kSignedAbove = "-----Signed Above-----";
// One read of the line reader: at most 499 characters and the terminator.
constexpr int kPieceBuffer = 500;
constexpr std::string_view kCrLf = "\r\n";

bool BeginsWith(const std::string& s, std::string_view prefix) {
  return s.size() >= prefix.size() && std::memcmp(s.data(), prefix.data(), prefix.size()) == 0;
}

// Where the line reader takes its characters: a stream, or bytes in memory.
struct StreamChars {
  std::FILE* file;
  int Get() { return std::fgetc(file); }
  void Unget(int c) { std::ungetc(c, file); }
  bool Failed() const { return std::ferror(file) != 0; }
};

struct MemoryChars {
  std::string_view data;
  std::size_t* pos;
  int Get() { return *pos < data.size() ? static_cast<unsigned char>(data[(*pos)++]) : EOF; }
  void Unget(int) { --*pos; }
  bool Failed() const { return false; }
};

// One piece of a line: up to 499 characters, as a 500-byte line buffer
// holds them. A line ends in CR LF, LF CR, LF or CR; the line end is
// consumed and not kept (the caller writes CR LF for it). The piece is the
// text up to a NUL, as the C string it lands in. *endsLine is false only
// when the read stopped at its 499 characters with more of the line to
// come. False at end of data or on a read error before any character.
template <typename Chars>
bool ReadPiece(Chars& stream, std::string& piece, bool* endsLine) {
  piece.clear();
  *endsLine = true;
  bool any = false;
  bool cut = false;
  for (int n = 0;; ++n) {
    if (n == kPieceBuffer - 1) {
      *endsLine = false;
      break;
    }
    const int c = stream.Get();
    if (c == EOF) {
      if (stream.Failed()) return false;
      break;
    }
    any = true;
    if (c == '\r' || c == '\n') {
      // A CR LF or LF CR pair is one line end.
      const int d = stream.Get();
      if (d != EOF && !(d != c && (d == '\r' || d == '\n'))) stream.Unget(d);
      break;
    }
    if (c == '\0') cut = true;
    if (!cut) piece.push_back(static_cast<char>(c));
  }
  return any;
}

// The same read over bytes in memory, a line at a time instead of a
// character at a time: a certificate's lines come from every notarized
// file checked.
bool ReadPiece(MemoryChars& chars, std::string& piece, bool* endsLine) {
  piece.clear();
  *endsLine = true;
  const std::string_view data = chars.data;
  const std::size_t from = *chars.pos;
  if (from >= data.size()) return false;
  // The characters a read may take before it stops at its 499.
  const std::size_t span = std::min(data.size() - from, static_cast<std::size_t>(kPieceBuffer - 1));
  const char* const start = data.data() + from;
  std::size_t lineEnd = span;
  if (const void* lf = std::memchr(start, '\n', span)) lineEnd = static_cast<std::size_t>(static_cast<const char*>(lf) - start);
  if (const void* cr = std::memchr(start, '\r', lineEnd)) lineEnd = static_cast<std::size_t>(static_cast<const char*>(cr) - start);
  const void* nul = std::memchr(start, '\0', lineEnd);
  piece.assign(start, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - start) : lineEnd);
  std::size_t next = from + lineEnd;
  if (lineEnd < span) {
    // A CR LF or LF CR pair is one line end.
    const char c = data[next++];
    if (next < data.size() && data[next] != c && (data[next] == '\r' || data[next] == '\n')) ++next;
  } else if (span == static_cast<std::size_t>(kPieceBuffer - 1)) {
    *endsLine = false;
  }
  *chars.pos = next;
  return true;
}

bool LineBeginsWith(const std::string& out, std::size_t lineStart, std::string_view prefix) {
  return out.size() - lineStart >= prefix.size() && out.compare(lineStart, prefix.size(), prefix) == 0;
}


// The name after a label, up to its line end less up to two trailing CR or
// LF characters. Returns the offset just past the line end, or a negative
// ParseCertificate code.
std::ptrdiff_t ReadLabelledName(std::string_view t, std::ptrdiff_t from, std::string_view label, std::string& name) {
  const std::ptrdiff_t at = FindBytes(t.data(), static_cast<std::ptrdiff_t>(t.size()), from, label);
  if (at < 0) return kCertNoNames;
  const std::ptrdiff_t start = at + static_cast<std::ptrdiff_t>(label.size());
  const std::ptrdiff_t le = FindLineEnd(t.data() + start, static_cast<std::ptrdiff_t>(t.size()) - start);
  if (le < 0) return kCertNoLineEnd;
  std::ptrdiff_t len = le;
  for (int i = 0; i < 2 && len > 0 && (t[start + len - 1] == '\r' || t[start + len - 1] == '\n'); ++i) --len;
  name.assign(t.data() + start, static_cast<std::size_t>(len));
  return start + le;
}

// Offset just past the line end of the line that starts at `at`, or -1.
std::ptrdiff_t PastLineEnd(std::string_view t, std::ptrdiff_t at) {
  const std::ptrdiff_t le = FindLineEnd(t.data() + at, static_cast<std::ptrdiff_t>(t.size()) - at);
  return le < 0 ? -1 : at + le;
}

}  // namespace

// Lines are read whole (in pieces of at most 499 characters, joined without
// a line end between them), so that a long line of a certificate keeps its
// text and its signature still checks.
namespace {

template <typename Chars>
int ReadNextCertificateFrom(Chars& stream, std::string& out) {
  out.clear();
  std::string piece;
  bool endsLine = true;
  // Skip lines up to the header; only the first piece of a line is needed
  // to judge it (the header is far shorter than a piece).
  for (;;) {
    if (!ReadPiece(stream, piece, &endsLine)) return stream.Failed() ? kCertReadError : kCertEndOfData;
    if (BeginsWith(piece, kHeader)) break;
    while (!endsLine) {
      if (!ReadPiece(stream, piece, &endsLine)) return stream.Failed() ? kCertReadError : kCertEndOfData;
    }
  }
  out = piece;
  std::size_t lineStart = 0;
  bool lineOpen = !endsLine;
  if (!lineOpen) out += kCrLf;
  for (;;) {
    if (!ReadPiece(stream, piece, &endsLine)) {
      // The data ends; a line still open ends with it.
      if (lineOpen) {
        out += kCrLf;
        if (LineBeginsWith(out, lineStart, kEnd)) return kCertRead;
      }
      return kCertUnterminated;
    }
    if (out.size() >= kMaxCertificateText) return kCertTooLong;
    if (!lineOpen) lineStart = out.size();
    out += piece;
    lineOpen = !endsLine;
    if (!lineOpen) {
      out += kCrLf;
      if (LineBeginsWith(out, lineStart, kEnd)) return kCertRead;
    }
  }
}

}  // namespace

int ReadNextCertificate(std::FILE* stream, std::string& out) {
  StreamChars chars{stream};
  return ReadNextCertificateFrom(chars, out);
}

int ReadNextCertificate(std::string_view data, std::size_t* pos, std::string& out) {
  MemoryChars chars{data, pos};
  return ReadNextCertificateFrom(chars, out);
}

int ParseCertificate(std::string_view text, NotaryCertificate& cert) {
  cert = NotaryCertificate{};
  const std::string_view t = text.substr(0, static_cast<std::size_t>(BoundedStrlen(text.data(), static_cast<std::ptrdiff_t>(text.size()))));
  const char* s = t.data();
  const auto n = static_cast<std::ptrdiff_t>(t.size());

  // Header and format.
  const std::ptrdiff_t header = FindBytes(s, n, 0, kHeader);
  if (header < 0) return kCertNoHeader;
  if (FindBytes(s, n, 0, kHeaderV10) >= 0) {
    cert.formatVersion = 1;
  } else if (FindBytes(s, n, 0, kHeaderVersion) >= 0) {
    cert.formatVersion = -1;
  } else {
    cert.formatVersion = 0;
  }

  // The names.
  const std::ptrdiff_t afterHeader = PastLineEnd(t, header);
  if (afterHeader < 0) return kCertNoLineEnd;
  const std::ptrdiff_t afterBy = ReadLabelledName(t, afterHeader, kIssuedBy, cert.issuedBy);
  if (afterBy < 0) return static_cast<int>(afterBy);
  const std::ptrdiff_t afterTo = ReadLabelledName(t, afterBy, kIssuedTo, cert.issuedTo);
  if (afterTo < 0) return static_cast<int>(afterTo);

  // The free text and the key marker.
  std::ptrdiff_t keyMarker;
  if (cert.formatVersion != 0) {
    const std::ptrdiff_t endText = FindBytes(s, n, afterTo, kEndText);
    if (endText < 0) return kCertNoMarker;
    cert.certificateText.assign(s + afterTo, static_cast<std::size_t>(endText - afterTo));
    keyMarker = FindBytes(s, n, afterTo, kKeyMarker);
    if (keyMarker < 0) return kCertNoLineEnd;
  } else {
    keyMarker = FindBytes(s, n, afterTo, kKeyMarker);
    if (keyMarker < 0) return kCertNoMarker;
    cert.certificateText.assign(s + afterTo, static_cast<std::size_t>(keyMarker - afterTo));
  }

  // The notarized key and the periods.
  std::ptrdiff_t pos = PastLineEnd(t, keyMarker);
  if (pos < 0) return kCertNoLineEnd;
  if (!ScanWordRun(s, n, &pos, &cert.subjectKey)) return kCertBadKeyWords;
  const std::ptrdiff_t periodsLine = pos;
  std::uint32_t w[4] = {};
  const int periodWords = cert.formatVersion != 0 ? 4 : 2;
  for (int i = 0; i < periodWords; ++i) {
    if (!ScanHexWord(s, n, &pos, &w[i])) return kCertBadKeyWords;
  }
  cert.subjectValidFrom = static_cast<std::int32_t>(w[0]);
  cert.subjectValidTo = static_cast<std::int32_t>(w[1]);
  if (periodWords == 4) {
    cert.certValidFrom = static_cast<std::int32_t>(w[2]);
    cert.certValidTo = static_cast<std::int32_t>(w[3]);
  } else {
    cert.certValidFrom = cert.subjectValidFrom;
    cert.certValidTo = cert.subjectValidTo;
  }

  // The notary's key and period.
  const std::ptrdiff_t notaryMarker = FindBytes(s, n, periodsLine, kNotaryKeyMarker);
  if (notaryMarker < 0) return kCertNoMarker;
  pos = PastLineEnd(t, notaryMarker);
  if (pos < 0) return kCertNoLineEnd;
  if (!ScanWordRun(s, n, &pos, &cert.notaryKey)) return kCertBadKeyWords;
  const std::ptrdiff_t notaryPeriodLine = pos;
  std::uint32_t nf = 0, nt = 0;
  if (!ScanHexWord(s, n, &pos, &nf) || !ScanHexWord(s, n, &pos, &nt)) return kCertBadKeyWords;
  cert.notaryValidFrom = static_cast<std::int32_t>(nf);
  cert.notaryValidTo = static_cast<std::int32_t>(nt);

  // The notary's signature.
  const std::ptrdiff_t signedAbove = FindBytes(s, n, notaryPeriodLine, kSignedAbove);
  if (signedAbove < 0) return kCertNoMarker;
  const std::ptrdiff_t signedEnd = PastLineEnd(t, signedAbove);
  if (signedEnd < 0) return kCertNoLineEnd;
  pos = signedEnd;
  BigNum signature{};
  if (!ScanWordRun(s, n, &pos, &signature)) return kCertBadSignatureWords;

  // The IDs and the notary's signature over the signed text.
  cert.subjectId = SignatureIdOf(cert.subjectKey, cert.subjectValidFrom, cert.subjectValidTo);
  cert.notaryId = SignatureIdOf(cert.notaryKey, cert.notaryValidFrom, cert.notaryValidTo);
  const std::string signedText(s + header, static_cast<std::size_t>(signedEnd - header));
  const int r = VerifyTextSignature(cert.notaryKey, {cert.notaryValidFrom, cert.notaryValidTo}, signature, signedText,
                                    &cert.issueDate, &cert.serialNumber);
  return r < 0 ? kCertBadSignature : r;
}

int VerifyTextSignature(const BigNum& key, SignaturePeriod period, const BigNum& signature, const std::string& text,
                        std::uint32_t* issueDateOut, std::uint32_t* serialOut) {
  unsigned char digest[16];
  DigestText(text.c_str(), digest);
  unsigned char message[64] = {};
  int bits = 0;
  if (PublicOperation(key, signature, &bits, message) != 0) return kTextSigOperationFailed;
  if (bits != 256) return kTextSigBadLength;
  if (std::memcmp(message, digest, 16) != 0) return kTextSigDigestDiffers;
  if (LoadBE32(message + 16) != static_cast<std::uint32_t>(period.from) ||
      LoadBE32(message + 20) != static_cast<std::uint32_t>(period.to)) {
    return kTextSigPeriodDiffers;
  }
  if (issueDateOut) *issueDateOut = LoadBE32(message + 24);
  if (serialOut) *serialOut = LoadBE32(message + 28);
  const std::int64_t now = platform::CurrentTime();
  if (period.from > now) return 2;
  if (period.to < now) return 1;
  return 0;
}

std::string FormatCertificateTime(std::int64_t seconds) {
  static constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (seconds < 0) return "";
  std::tm tm{};
  if (!platform::UtcCalendar(seconds, &tm) || tm.tm_mon < 0 || tm.tm_mon > 11) return "";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s %02d, %04d %02d:%02d:%02d GMT", kMonths[tm.tm_mon], tm.tm_mday,
                tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::string FormatCertificateText(const NotaryCertificate& cert) {
  struct Placeholder {
    std::string_view name;
    std::string value;
  };
  const Placeholder fills[] = {
      {"<SERIALNUM>", std::to_string(static_cast<std::int32_t>(cert.serialNumber))},
      {"<ISSUEDATE>", FormatCertificateTime(cert.issueDate)},
      {"<SIGNATUREID>", cert.subjectId},
      {"<VALIDFROM>", FormatCertificateTime(cert.subjectValidFrom)},
      {"<VALIDTO>", FormatCertificateTime(cert.subjectValidTo)},
  };
  const std::string& in = cert.certificateText;
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size();) {
    bool replaced = false;
    for (const auto& f : fills) {
      if (in.compare(i, f.name.size(), f.name) == 0) {
        out += f.value;
        i += f.name.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out.push_back(in[i++]);
  }
  return out;
}

}  // namespace qlx
