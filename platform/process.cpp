// The Windows rules for splitting and joining a command line, which both
// sides share (on Windows the child's runtime applies them itself).
#include "platform/process.h"

namespace qlx::platform {
namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

namespace detail {

// Each pass of the outer loop yields one argument, ended by a blank outside quotes or by the end
// of the text. An unclosed quote therefore runs to the end, and "" still yields an empty argument.
std::vector<std::string> SplitArguments(const std::string& s) {
  std::vector<std::string> args;
  std::size_t i = 0;
  for (;;) {
    while (i < s.size() && Blank(s[i])) ++i;
    if (i >= s.size()) return args;
    std::string arg;
    bool quoted = false;
    while (i < s.size()) {
      const char c = s[i];
      if (c == '\\') {
        std::size_t n = 0;
        while (i < s.size() && s[i] == '\\') ++n, ++i;
        // A run of backslashes is counted whole, because its meaning depends on what follows.
        // Three before a quote give one backslash and a literal quote; four give two, and the
        // quote is left for the next pass to open or close a group.
        if (i < s.size() && s[i] == '"') {
          arg.append(n / 2, '\\');
          if (n % 2 == 1) {
            arg += '"';
            ++i;
          }
        } else {
          arg.append(n, '\\');
        }
      } else if (c == '"') {
        if (quoted && i + 1 < s.size() && s[i + 1] == '"') {
          arg += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else if (Blank(c) && !quoted) {
        break;
      } else {
        arg += c;
        ++i;
      }
    }
    args.push_back(std::move(arg));
  }
}

std::string QuoteArgument(const std::string& a, bool always) {
  // An empty argument must be quoted, or it would vanish between the blanks.
  if (!always && !a.empty() && a.find_first_of(" \t\"") == std::string::npos) return a;
  std::string out = "\"";
  // Backslashes are held back until the next character shows whether they must be doubled.
  std::size_t backslashes = 0;
  for (char c : a) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled and the quote escaped.
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');  // before the closing quote
  out += '"';
  return out;
}

std::string QuoteProgram(const std::string& p) {
  // The program's quotes only group; it cannot hold a quote itself.
  const bool needs = p.empty() || p.find_first_of(" \t") != std::string::npos;
  return needs ? "\"" + p + "\"" : p;
}

}  // namespace detail

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
  std::size_t i = 0;
  while (i < commandLine.size() && Blank(commandLine[i])) ++i;
  if (i >= commandLine.size()) return {};
  std::string program;
  // Only quotes are special in the program, so "C:\dir\" keeps its last backslash and still
  // closes.
  bool quoted = false;
  for (; i < commandLine.size(); ++i) {
    const char c = commandLine[i];
    if (c == '"') quoted = !quoted;
    else if (Blank(c) && !quoted) break;
    else program += c;
  }
  std::vector<std::string> args{program};
  // When the program ends the line, i equals its size and substr gives an empty string, so no
  // arguments follow.
  for (std::string& a : detail::SplitArguments(commandLine.substr(i))) args.push_back(std::move(a));
  return args;
}

std::string JoinCommandLine(const std::vector<std::string>& args) {
  std::string out;
  for (std::size_t k = 0; k < args.size(); ++k) {
    if (k > 0) out += ' ';
    out += k == 0 ? detail::QuoteProgram(args[k]) : detail::QuoteArgument(args[k], false);
  }
  return out;
}

}  // namespace qlx::platform
