// The report as text, the way qlcheck prints it and the window copies it:
// the banner word or headline, the body and the offered next steps, with LF
// line ends.
#pragma once

#include <string>

#include "signing/signature_id.h"
#include "verifier/check_session.h"

namespace qlx {

// The verifier command a report button runs, as its menu names it.
const char* ButtonCommandName(ButtonId id);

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

// The texts that came from the file or its path are expected to be escaped
// already (CheckSession::shownPath, shownFileText).
std::string ReportText(const CheckSession& session, const TrustNote& note = {});
// The same, appended to `out`.
void AppendReportText(std::string& out, const CheckSession& session, const TrustNote& note = {});

// The record's Signature ID; "" when it holds no key (nothing was read).
std::string RecordSignatureId(const SignatureRecord& record);
// The same into `out` (32 characters and a NUL, or only the NUL).
void MakeRecordSignatureId(const SignatureRecord& record, char out[kSignatureIdLength + 1]);

// The Signature ID that the shown report prints ("Signature ID:\t..."), or ""
// when it prints none (the opening, checking and error reports).
std::string ShownSignatureId(const CheckSession& session);

}  // namespace qlx
