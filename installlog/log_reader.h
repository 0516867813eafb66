// Internal to installlog/: the line reader with the one fact the removal
// engine needs beyond ReadLogLine's result.
#pragma once

#include <cstdio>

namespace qlx {

// What the removal engine needs to know of a piece beyond its text.
struct LogPiece {
  bool endsLine = true;  // the piece reaches its line's end (the buffer did not fill up)
  bool clean = true;     // no NUL byte, and no CR with more text after it
};

// As ReadLogLine, and fills *piece when given.
bool ReadLogPiece(char* buffer, int size, std::FILE* log, LogPiece* piece);

}  // namespace qlx
