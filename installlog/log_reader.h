// Internal to installlog/: the line reader with the one fact the removal
// engine needs beyond ReadLogLine's result.
#pragma once

#include <cstdio>

namespace qlx {

// As ReadLogLine; *complete (when given) tells whether the piece read reaches
// its line's end, i.e. the line was not cut because the buffer filled up.
bool ReadLogPiece(char* buffer, int size, std::FILE* log, bool* complete);

}  // namespace qlx
