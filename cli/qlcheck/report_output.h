// qlcheck's JSON object for scripts (the report as a person reads it, which
// the window copies too, is verifier/report_text.h) and its exit status.
#pragma once

#include <string>

#include "verifier/check_session.h"
#include "verifier/report_text.h"

namespace qlx {

const char* ReportKindName(ReportKind kind);
const char* OutcomeReportName(OutcomeReport report);

// One line of JSON (without its line end).
std::string ReportJson(const CheckSession& session, const TrustNote& note = {});
// The same, appended to `out`.
void AppendReportJson(std::string& out, const CheckSession& session, const TrustNote& note = {});

// The exit status a report stands for: 0 Trusted, 1 Attention, 2 Warning,
// 3 a Plain error report (an aborted check).
int ExitStatusOf(ReportKind kind);

}  // namespace qlx
