/*
 * Writes the state of the verifier's window to a file that another program can read, and does
 * nothing unless QLX_TEST_STATE_FILE names that file. Each report shown adds a line to a log
 * beside the file and then rewrites the whole state, and each painting of the report rewrites the
 * state again. Progress goes to the log alone. The state is text, one "key=value" per line, with
 * the recent files and active buttons as repeated keys.
 */
#include "verifier/gui/test_state.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "verifier/gui/main_frame.h"
#include "verifier/gui/msg_view.h"
#include "verifier/gui/qlver_app.h"
#include "verifier/layout/report_layout.h"

namespace qlx {
namespace {

const char* StatePath() {
  const char* p = std::getenv("QLX_TEST_STATE_FILE");
  // A variable set to an empty string counts as unset.
  return p && *p ? p : nullptr;
}

// Keeps a value on one line of the state or log. The backslash is doubled so that the text can be
// turned back without doubt: a real line feed becomes \n, while a backslash followed by n becomes
// \\n.
std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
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

const char* KindName(ReportKind k) {
  switch (k) {
    case ReportKind::None: return "None";
    case ReportKind::Plain: return "Plain";
    case ReportKind::Attention: return "Attention";
    case ReportKind::Warning: return "Warning";
    case ReportKind::Trusted: return "Trusted";
  }
  return "?";
}

// Number of the report last painted, 0 before the first painting. When "painted" equals "report"
// in the state, the current report has been drawn.
int g_painted = 0;

void Write(CQlverMSGView& view) {
  const char* path = StatePath();
  if (!path) return;
  const ReportState& r = view.report();
  const wxSize ppi = ScreenPpi();
  wxPoint scroll(0, 0), origin(0, 0);
  // Without a window both points stay 0,0.
  if (ReportWindow* w = view.window()) {
    scroll = w->CalcUnscrolledPosition(wxPoint(0, 0));
    origin = w->ClientToScreen(wxPoint(0, 0));
  }
  std::string s;
  s += "report=" + std::to_string(view.reportNumber()) + "\n";
  s += "painted=" + std::to_string(g_painted) + "\n";
  s += "title=" + Escape(view.frame() ? std::string(view.frame()->GetTitle().utf8_str()) : "") + "\n";
  s += std::string("kind=") + KindName(r.kind) + "\n";
  s += "headline=" + Escape(r.headline) + "\n";
  s += "body=" + Escape(r.body) + "\n";
  s += std::string("busy=") + (view.busy() ? "1" : "0") + "\n";
  s += "checkMillis=" + std::to_string(view.lastCheckMillis()) + "\n";
  s += "ppi=" + std::to_string(ppi.x) + "," + std::to_string(ppi.y) + "\n";
  s += "lineHeight=" + std::to_string(view.layout().lineHeight()) + "\n";
  s += "scroll=" + std::to_string(scroll.x) + "," + std::to_string(scroll.y) + "\n";
  s += "origin=" + std::to_string(origin.x) + "," + std::to_string(origin.y) + "\n";
  const CommandFlags& f = r.flags;
  const std::pair<const char*, bool> flags[] = {
      {"canUnzip", f.canUnzip}, {"canCheck", f.canCheck}, {"canAdd", f.canAdd},
      {"canDelete", f.canDelete}, {"canList", f.canList}, {"canViewCertificates", f.canViewCertificates},
      {"canRecover", f.canRecover}, {"canOpenOrRun", f.canOpenOrRun}, {"canAbort", f.canAbort},
      {"canLookUp", f.canLookUp}, {"warningColour", f.warningColour}};
  std::string on;
  for (const auto& [name, set] : flags) {
    if (!set) continue;
    if (!on.empty()) on += ",";
    on += name;
  }
  s += "flags=" + on + "\n";
  const DeviceMapping m{ppi.x, ppi.y, scroll.x, scroll.y};
  for (ButtonId id : kButtonDrawOrder) {
    if (!ButtonActive(r, id)) continue;
    // Scrolling moves the buttons, so the rectangle is worked out with the current scroll position
    // at each write.
    const WindowRect w = m.ToWindow(r.buttons[id].hitRect);
    // The caption comes last because Escape leaves commas alone: whatever follows the fifth comma
    // is caption.
    s += std::string("button=") + ButtonName(id) + "," + std::to_string(w.left) + "," + std::to_string(w.top) + "," +
         std::to_string(w.right) + "," + std::to_string(w.bottom) + "," + Escape(r.buttons[id].caption) + "\n";
  }
  for (const std::string& p : TheApp().recentFiles().entries()) s += "recent=" + Escape(p) + "\n";
  s += "trusted=" + std::to_string(view.Trusted().Count()) + "\n";

  // Written under a temporary name and then renamed, so that a reader polling the target doesn't
  // meet a half-written state.
  const std::string target = path, temporary = target + ".tmp";
  if (std::FILE* out = std::fopen(temporary.c_str(), "wb")) {
    std::fwrite(s.data(), 1, s.size(), out);
    std::fclose(out);
    std::rename(temporary.c_str(), target.c_str());
  }
}

// Callers must have checked StatePath() first: a null path can't be made into a string.
void AppendToLog(const std::string& line) {
  if (std::FILE* log = std::fopen((std::string(StatePath()) + ".log").c_str(), "ab")) {
    std::fwrite(line.data(), 1, line.size(), log);
    std::fclose(log);
  }
}

}  // namespace

void TestState::ReportShown(CQlverMSGView& view) {
  if (!StatePath()) return;
  // The log first: a reader that sees the state finds its log line too.
  const ReportState& r = view.report();
  // With no line break find_first_of gives npos, and substr then takes the whole body.
  const std::string firstLine = r.body.substr(0, r.body.find_first_of("\r\n"));
  AppendToLog(std::to_string(view.reportNumber()) + " " + KindName(r.kind) + " " + Escape(firstLine) + "\n");
  Write(view);
}

void TestState::ProgressShown(CQlverMSGView& view, int percent) {
  if (!StatePath()) return;
  AppendToLog(std::to_string(view.reportNumber()) + " progress " + std::to_string(percent) + "\n");
}

void TestState::ReportPainted(CQlverMSGView& view) {
  if (!StatePath()) return;
  // Set before Write, which puts it in the state.
  g_painted = view.reportNumber();
  Write(view);
}

}  // namespace qlx
