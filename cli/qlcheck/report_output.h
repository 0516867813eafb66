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

// What a report owes to the user's Trusted List when that list failed its
// authentication check: the trust it shows may come from a changed list.
struct TrustNote {
  bool listFailed = false;    // the list's authentication code did not match (or it could not be read)
  bool reliesOnList = false;  // the report counted one of its entries (the signer or a notary)
};
inline constexpr char kReliesOnFailedList[] =
    "Note: this report counts an entry of your Trusted List, which failed its\n"
    "authentication check (see the warning above). The trust it shows may come\n"
    "from a list that another program has changed.";

// The banner word or headline, the body and the offered next steps, with
// LF line ends. The texts that came from the file or its path are expected
// to be escaped already (CheckSession::shownPath, shownFileText).
std::string ReportText(const CheckSession& session, const TrustNote& note = {});
// One line of JSON (without its line end).
std::string ReportJson(const CheckSession& session, const TrustNote& note = {});

// The exit status a report stands for: 0 Trusted, 1 Attention, 2 Warning,
// 3 a Plain error report (an aborted check).
int ExitStatusOf(ReportKind kind);

}  // namespace qlx
