// qlcheck's two ways of printing a check: the report as a person reads it in
// a terminal, and one JSON object for scripts.
#pragma once

#include <string>

#include "verifier/check_session.h"

namespace qlx {

// The verifier command a report button runs, as its menu names it.
const char* ButtonCommandName(ButtonId id);
const char* ReportKindName(ReportKind kind);
const char* OutcomeReportName(OutcomeReport report);

// The banner word or headline, the body and the offered next steps, with
// LF line ends.
std::string ReportText(const CheckSession& session);
// One line of JSON (without its line end).
std::string ReportJson(const CheckSession& session);

// The exit status a report stands for: 0 Trusted, 1 Attention, 2 Warning,
// 3 a Plain error report (an aborted check).
int ExitStatusOf(ReportKind kind);

}  // namespace qlx
