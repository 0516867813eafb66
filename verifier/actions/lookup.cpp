/*
 * Builds a query address from an ID and a serial number and starts the user's web browser with it.
 * Both look-ups end in OpenQuery, which settles the server base, then the browser's command
 * template, then starts the command, and stops at the first of these that is missing. The outcome
 * returned holds what was worked out up to that point. Nothing is remembered between calls, so a
 * changed setting or file association is asked for again at the next look-up.
 */
#include "verifier/actions/lookup.h"

#include <cstdio>

#include "platform/associations.h"
#include "platform/files.h"
#include "platform/messagebox.h"
#include "platform/process.h"
#include "qlx_settings.h"
#include "signing/signature_id.h"
#include "verifier/app_folders.h"

namespace qlx {

const char* const kNoBrowserText =
    "Cannot find your default web browser. You must have a browser, such Netscape Navigator or Microsoft Internet "
    "Explorer, installed to connect to the Signature ID Server.";

const char* const kNoServerText =
    "No Signature ID Server is set up for this verifier, so the signature cannot be looked up.\n\n"
    "The server's address (http:// or https://) can be given as the string value \"IDServerURL\" of the "
    "verifier's settings; the help page on the Signature ID Server tells how.";

namespace {

// The query of `id` and `serialNumber`, opened in the browser; told when no
// server is set up (then nothing is started).
LookupOutcome OpenQuery(const std::string& id, std::uint32_t serialNumber) {
  LookupOutcome out;
  const std::string base = IdServerBase();
  // Comes before the browser search, so a user with neither server nor browser sees one message,
  // the one about the server.
  if (base.empty()) {
    platform::MessageBox(kNoServerText, kNoServerTitle, platform::MbButtons::Ok, platform::MbIcon::Warning);
    out.result = LookupResult::NoServer;
    return out;
  }
  const std::string url = IdServerQueryUrl(base, id, serialNumber);
  // Set before the browser search, so a NoBrowser outcome still carries the address.
  out.url = url;
  const platform::CommandTemplate tmpl = FindBrowserTemplate();
  if (tmpl.empty()) {
    platform::MessageBox(kNoBrowserText, kNoBrowserTitle, platform::MbButtons::Ok, platform::MbIcon::Warning);
    out.result = LookupResult::NoBrowser;
    return out;
  }
  out.command = tmpl.Expand(url);
  // In the verifier's own current folder: the browser is no document's program.
  out.result = platform::StartCommand(out.command, platform::CurrentFolder()) ? LookupResult::Started
                                                                              : LookupResult::StartFailed;
  return out;
}

}  // namespace

std::string IdServerBase() {
  std::string base = VerifierProfile().GetProfileString(kSettingsSection, kIdServerUrlValue, "");
  if (base.empty()) base = QLX_ID_SERVER_URL;
  // The empty test guards back(), which is undefined on an empty string, and keeps "" as the sign
  // that no server is set up.
  if (!base.empty() && base.back() != '/') base += '/';
  return base;
}

std::string IdServerQueryUrl(const std::string& base, const std::string& id, std::uint32_t serialNumber) {
  // A 32-bit number has at most eight hexadecimal digits, so nine bytes with the terminator are
  // enough.
  char serial[16];
  std::snprintf(serial, sizeof serial, "%X", static_cast<unsigned>(serialNumber));
  return base + "cgi-bin/idsearch.cgi?ID=" + id + "&S=" + serial;
}

platform::CommandTemplate FindBrowserTemplate() {
  platform::CommandTemplate tmpl = platform::FindTypeOpenCommand(".html");
  if (tmpl.empty()) tmpl = platform::FindTypeOpenCommand(".htm");
  if (tmpl.empty()) tmpl = platform::SchemeHandlerTemplate("https");
  if (tmpl.empty()) tmpl = platform::SchemeHandlerTemplate("http");
  // As Open or Run does: the desktop's own opener, which knows the browser.
  if (tmpl.empty()) tmpl = platform::XdgOpenTemplate();
  return tmpl;
}

LookupOutcome LookUpSignature(const CheckSession& session) {
  // The default outcome is NotEnabled with no address; the record is not read in that case.
  if (!session.builder.report.flags.canLookUp) return {};
  const SignatureRecord& r = session.record;
  return OpenQuery(SignatureIdOf(r.modulus, r.validFrom, r.validTo), r.serialNumber);
}

LookupOutcome LookUpIssuer(const NotaryCertificate& certificate) {
  return OpenQuery(certificate.notaryId, certificate.serialNumber);
}

}  // namespace qlx
