#include "testing/state_file.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qlx::testing {

std::string EscapeStateText(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out;
}

std::string UnescapeStateText(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    out += c == 'r' ? '\r' : c == 'n' ? '\n' : c == 't' ? '\t' : c;
  }
  return out;
}

void ReplaceStateFile(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".tmp";
  if (std::FILE* out = std::fopen(temporary.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
    std::rename(temporary.c_str(), path.c_str());
  }
}

namespace {

void AppendLogLine(const std::string& statePath, const std::string& line) {
  if (std::FILE* log = std::fopen((statePath + ".log").c_str(), "ab")) {
    std::fwrite(line.data(), 1, line.size(), log);
    std::fputc('\n', log);
    std::fclose(log);
  }
}

std::string ReadWhole(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return "";
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

std::filesystem::path LogOf(const std::filesystem::path& stateFile) { return stateFile.string() + ".log"; }

}  // namespace

void AppendReportLine(const std::string& statePath, int report, const std::string& kind,
                      const std::string& firstLine) {
  AppendLogLine(statePath, std::to_string(report) + " " + kind + " " + EscapeStateText(firstLine));
}

void AppendProgressLine(const std::string& statePath, int report, int percent) {
  AppendLogLine(statePath, std::to_string(report) + " progress " + std::to_string(percent));
}

std::vector<std::string> ReadReportLog(const std::filesystem::path& stateFile) {
  std::vector<std::string> out;
  const std::string text = ReadWhole(LogOf(stateFile));
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find('\n', pos);
    std::string line = text.substr(pos, end - pos);
    pos = end == std::string::npos ? text.size() : end + 1;
    line = line.substr(line.find(' ') + 1);
    if (line.rfind("progress ", 0) != 0) out.push_back(UnescapeStateText(line));
  }
  return out;
}

std::vector<int> ReadProgressLog(const std::filesystem::path& stateFile) {
  std::vector<int> out;
  const std::string text = ReadWhole(LogOf(stateFile));
  for (std::size_t at = text.find(" progress "); at != std::string::npos; at = text.find(" progress ", at + 1)) {
    out.push_back(std::atoi(text.c_str() + at + 10));
  }
  return out;
}

std::string StateFile::Raw(const std::string& key) const {
  auto it = values.find(key);
  return it == values.end() ? "" : it->second;
}

int StateFile::Int(const std::string& key) const {
  auto it = values.find(key);
  return it == values.end() ? -1 : std::atoi(it->second.c_str());
}

std::vector<std::string> StateFile::All(const std::string& key) const {
  std::vector<std::string> out;
  for (auto [it, end] = values.equal_range(key); it != end; ++it) out.push_back(it->second);
  return out;
}

StateFile ReadStateFile(const std::filesystem::path& file) {
  StateFile s;
  const std::string text = ReadWhole(file);
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find('\n', pos);
    const std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? text.size() : end + 1;
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos) s.values.emplace(line.substr(0, eq), line.substr(eq + 1));
  }
  return s;
}

std::vector<std::string> SplitStateFields(const std::string& s, char sep, std::size_t parts) {
  std::vector<std::string> out;
  std::size_t p = 0;
  while (out.size() + 1 < parts) {
    const std::size_t at = s.find(sep, p);
    if (at == std::string::npos) break;
    out.push_back(s.substr(p, at - p));
    p = at + 1;
  }
  out.push_back(s.substr(p));
  return out;
}

}  // namespace qlx::testing
