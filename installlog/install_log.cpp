#include "installlog/install_log.h"

#include <cstring>

#include "installlog/log_reader.h"

namespace qlx {

bool ReadLogPiece(char* buffer, int size, std::FILE* log, bool* complete) {
  if (complete) *complete = true;
  if (!buffer || size < 1) return false;
  buffer[0] = '\0';
  // fgets needs room for at least one character besides the terminator.
  if (size < 2 || !log) return false;
  if (!std::fgets(buffer, size, log)) {
    buffer[0] = '\0';
    return false;
  }
  const std::size_t cut = std::strcspn(buffer, "\r\n");
  // A piece holding a line end has the whole text of its line. Otherwise the
  // buffer filled up: the line is still whole when its end (or the file's)
  // comes right after, as with a line end of CR LF split by the buffer.
  bool whole = buffer[cut] != '\0';
  if (!whole) {
    const int next = std::getc(log);
    if (next == EOF || next == '\r' || next == '\n') whole = true;
    if (next != EOF) std::ungetc(next, log);
  }
  if (complete) *complete = whole;
  buffer[cut] = '\0';
  return true;
}

bool ReadLogLine(char* buffer, int size, std::FILE* log) {
  return ReadLogPiece(buffer, size, log, nullptr);
}

int WriteLogLine(std::FILE* log, const char* tag, const std::string& argument) {
  if (!log || !tag) return -1;
  if (std::fputs(tag, log) == EOF) return -1;
  if (!argument.empty() &&
      std::fwrite(argument.data(), 1, argument.size(), log) != argument.size()) {
    return -1;
  }
  if (std::fputs("\r\n", log) == EOF) return -1;
  return 0;
}

}  // namespace qlx
