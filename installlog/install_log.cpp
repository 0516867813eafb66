#include "installlog/install_log.h"

#include <cstring>

#include "installlog/log_reader.h"
#include "platform/files.h"

namespace qlx {

bool ReadLogPiece(char* buffer, int size, std::FILE* log, LogPiece* piece) {
  if (piece) *piece = LogPiece{};
  if (!buffer || size < 1) return false;
  buffer[0] = '\0';
  if (size < 2 || !log) return false;
  // Read by hand rather than with fgets, so that the count of bytes read is
  // known: a NUL byte inside the line must not pass for its end.
  int n = 0;
  int c = EOF;
  while (n < size - 1 && (c = std::getc(log)) != EOF) {
    buffer[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  if (n == 0) return false;
  buffer[n] = '\0';
  // The piece reaches its line's end when it holds the LF, or when the LF
  // (or the end of the file) comes right after it.
  bool endsLine = buffer[n - 1] == '\n';
  int text = endsLine ? n - 1 : n;
  if (!endsLine) {
    const int next = std::getc(log);
    if (next == EOF || next == '\n') endsLine = true;
    if (next != EOF) std::ungetc(next, log);
  }
  // A whole line is its text, then only CRs before its end. A NUL byte, or a
  // CR with more text after it, makes it a line that is not what it reads
  // as: its cut-off first part would be taken for the whole argument.
  while (text > 0 && buffer[text - 1] == '\r') --text;
  const bool clean = std::memchr(buffer, '\0', static_cast<std::size_t>(text)) == nullptr &&
                     std::memchr(buffer, '\r', static_cast<std::size_t>(text)) == nullptr;
  if (piece) *piece = LogPiece{endsLine, clean};
  buffer[std::strcspn(buffer, "\r\n")] = '\0';
  return true;
}

bool ReadLogLine(char* buffer, int size, std::FILE* log) {
  return ReadLogPiece(buffer, size, log, nullptr);
}

std::vector<std::string> ReadWholeLines(std::FILE* log) {
  std::vector<std::string> lines;
  if (!log || std::fseek(log, 0, SEEK_SET) != 0) return lines;
  char line[InstallLog::kLineBufferSize];
  bool inLongLine = false;
  LogPiece piece;
  while (ReadLogPiece(line, InstallLog::kLineReadSize, log, &piece)) {
    if (!inLongLine && piece.endsLine && piece.clean) lines.emplace_back(line);
    inLongLine = !piece.endsLine;
  }
  return lines;
}

std::string KeptCopyPath(const std::string& path) {
  const std::size_t cut = path.rfind(platform::kSep);
  const std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  return folder + InstallLog::kKeptFolder + platform::kSep + name;
}

bool IsLogArgument(const std::string& text) {
  return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

int WriteLogLine(std::FILE* log, const char* tag, const std::string& argument) {
  if (!log || !tag) return -1;
  // A line end or a NUL inside the argument would make the reader see
  // another line (or a shorter argument) than the one written.
  if (!IsLogArgument(argument) || !IsLogArgument(tag)) return -1;
  if (std::fputs(tag, log) == EOF) return -1;
  if (!argument.empty() &&
      std::fwrite(argument.data(), 1, argument.size(), log) != argument.size()) {
    return -1;
  }
  if (std::fputs("\r\n", log) == EOF) return -1;
  return 0;
}

}  // namespace qlx
