// Looking a signature up in the Signature ID Server: the query URL and the
// user's web browser started with it. The verifier itself sends nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/command_template.h"

#include "signing/certificate.h"
#include "verifier/check_session.h"

namespace qlx {

// The settings value that overrides the built-in server base.
inline constexpr const char* kIdServerUrlValue = "IDServerURL";

// The server base, ending in "/": the string value "IDServerURL" of the
// verifier's settings section when it is set and not empty (a "/" is added
// when it lacks one), else the build's QLX_ID_SERVER_URL; "" when neither
// names a server.
std::string IdServerBase();

// base + "cgi-bin/idsearch.cgi?ID=" + id + "&S=" + the serial number in
// upper-case hexadecimal without leading zeros.
std::string IdServerQueryUrl(const std::string& base, const std::string& id, std::uint32_t serialNumber);

// The browser's command template: the open command of ".html", else of
// ".htm", else the desktop's handler of https (then http) addresses, else
// xdg-open; empty when there is none. The URL goes into its places with
// CommandTemplate::Expand (every "%1", left to right, not scanned again;
// without one, as one more argument), so it is always one argument.
platform::CommandTemplate FindBrowserTemplate();

enum class LookupResult {
  NotEnabled,   // LookUpSignature only: canLookUp is clear
  NoServer,     // no server is set up: "No Signature ID Server..." was shown
  NoBrowser,    // "Cannot find your default web browser..." was shown
  Started,
  StartFailed,  // the browser did not start (not reported to the user)
};

struct LookupOutcome {
  LookupResult result = LookupResult::NotEnabled;
  std::string url;
  std::vector<std::string> command;  // the browser's program and arguments
};

inline constexpr const char* kNoBrowserTitle = "Cannot find default web browser";
extern const char* const kNoBrowserText;
inline constexpr const char* kNoServerTitle = "No Signature ID Server";
extern const char* const kNoServerText;

// Opens the query for the checked file's signature: the ID of the record's
// key and period, and its serial number. Does nothing unless canLookUp.
LookupOutcome LookUpSignature(const CheckSession& session);
// Opens the query for a notary certificate's issuer: its notaryId and serial number.
LookupOutcome LookUpIssuer(const NotaryCertificate& certificate);

}  // namespace qlx
