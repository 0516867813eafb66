// "Quillseal Digital Certificate", the notary certificate viewer, without its
// toolkit: the texts of every control for the certificate shown, the caption,
// Previous / Next with the focus and default button, the enable rules,
// trustState with its bitmap, text and the Add / Delete buttons, the clock,
// Add and Delete of the issuer on the Trusted List, and what Lookup sends.
// The window class shows what this holds after each call, draws
// trustBitmap() at the top left corner of control 1011 in its own size, and
// runs a one-shot timer: first after kClockFirstTickMs, then re-armed with
// what ClockTick returns.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "signing/outcome.h"
#include "trust/trusted_list.h"
#include "verifier/help_contexts.h"

namespace qlx {

inline constexpr int kCertificateViewerResource = 140;
inline constexpr const char* kCertificateViewerTitle = "Quillseal Digital Certificate";
inline constexpr unsigned kCertificateViewerHelpContext = HelpContextOfResource(kCertificateViewerResource);

// Text controls.
inline constexpr int kIdIssuedBy = 1000;
inline constexpr int kIdSerialNo = 1001;
inline constexpr int kIdOnDate = 1003;
inline constexpr int kIdIssuerIdValidity = 1004;
inline constexpr int kIdCertValidity = 1005;
inline constexpr int kIdStatement = 1006;  // read-only multi-line edit box
inline constexpr int kIdTrustIcon = 1011;  // the trust bitmap is drawn into it
inline constexpr int kIdTrustLine = 1012;
inline constexpr int kIdCertificateNumber = 1014;
inline constexpr int kIdPresentTime = 1015;
// Buttons.
inline constexpr int kIdViewerExit = 2;
inline constexpr int kIdViewerHelp = 3;
inline constexpr int kIdDeleteIssuer = 1008;
inline constexpr int kIdPrevious = 1009;
inline constexpr int kIdNext = 1010;
inline constexpr int kIdAddIssuer = 1013;
inline constexpr int kIdLookup = 1037;

struct ViewerCaption {
  int id;
  const char* text;
};
inline constexpr ViewerCaption kViewerButtonCaptions[] = {
    {kIdAddIssuer, "&Add to Trusted List"}, {kIdDeleteIssuer, "&Delete from Trusted List"},
    {kIdViewerHelp, "&Help (F1)"},          {kIdPrevious, "<&< Previous"},
    {kIdNext, "Next &>>"},                  {kIdViewerExit, "&Exit"},
    {kIdLookup, "Lookup"},
};
// The labels beside the text controls, in the order of the dialog.
inline constexpr const char* kViewerLabels[] = {
    "Issued by:",
    "Serial No:",
    "On Date:",
    "Certificate Validity:",
    "Issuer's Digital Signature ID and Validity:",
    "The Exact Statement Made by the Issuer:",
    "Present Time:",
    "To look up issuer's signature in the ID Server, click:",
};

inline constexpr int kClockFirstTickMs = 1000;
inline constexpr int kClockTickMs = 200;

// trustState values.
inline constexpr int kIssuerTrusted = 0;
inline constexpr int kCertificateExpired = 1;
inline constexpr int kCertificateNotYetValid = 2;
inline constexpr int kIssuerNotTrusted = 3;
inline constexpr int kTrustStateOther = -1;

struct TrustStateLook {
  int trustState;
  int bitmap;        // resource number (verifier/res/pictures.h); 0: none
  const char* text;  // control 1012
  bool addEnabled;
  bool deleteEnabled;
};
inline constexpr TrustStateLook kTrustStateLooks[] = {
    {kIssuerTrusted, 141, "Issuer is in the Trusted List.", false, true},
    {kIssuerNotTrusted, 142, "Issuer is NOT in the Trusted List.", true, false},
    {kCertificateExpired, 158, "This certificate has expired.", false, false},
    {kCertificateNotYetValid, 159, "This certificate is not yet valid.", false, false},
    // A status the check never gives: nothing to show, nothing to change.
    {kTrustStateOther, 0, "", false, false},
};
const TrustStateLook& LookOfTrustState(int trustState);

// What the issuer lookup sends to the ID server.
struct IssuerLookup {
  std::string id;  // the certificate's notaryId
  std::uint32_t serialNumber = 0;
};

class CertificateViewerLogic {
 public:
  using Clock = std::function<std::int64_t()>;  // seconds since 1970-01-01 UTC

  // `certificates` (the last check's, with their status) and `list` are
  // borrowed for the dialog's life. `now` defaults to the system clock.
  CertificateViewerLogic(const std::vector<CheckedCertificate>& certificates, TrustedList& list, Clock now = {});

  // Dialog initialisation: the first certificate, the focus and default
  // button. The window then starts the clock (kClockFirstTickMs).
  void Open();
  // Shows certificate n (0-based); nothing for an n out of range.
  void Show(int n);
  void Next();
  void Previous();
  // Adds the issuer of the certificate shown to the Trusted List (or
  // removes it) and shows the new trust state. Nothing while the button is
  // disabled.
  void AddIssuer();
  void DeleteIssuer();
  // Sets the present time; returns the delay in ms to re-arm the timer with.
  int ClockTick();
  // The issuer lookup of the certificate shown (for the ID-server lookup).
  IssuerLookup Lookup() const;

  int count() const { return static_cast<int>(certificates_.size()); }
  int current() const { return current_; }
  int trustState() const { return trustState_; }
  // The working copy of the certificate shown.
  const NotaryCertificate& shown() const { return shown_; }
  // The issuer's Trusted List entry as Add and Delete use it.
  TrustItem IssuerItem() const;

  const std::string& caption() const { return caption_; }
  // The text of a text control (kIdIssuedBy ... kIdPresentTime); "" for others.
  std::string TextOf(int controlId) const;
  // The bitmap for control 1011 (0: none).
  int trustBitmap() const { return LookOfTrustState(trustState_).bitmap; }
  bool Enabled(int buttonId) const;
  int focusControl() const { return focus_; }
  int defaultButton() const { return defaultButton_; }

 private:
  void UpdateTrust();
  void PlaceFocus();

  const std::vector<CheckedCertificate>& certificates_;
  TrustedList& list_;
  Clock now_;
  int current_ = 0;
  int trustState_ = kTrustStateOther;
  NotaryCertificate shown_;
  int shownStatus_ = -1;
  std::string caption_;
  std::string issuedBy_, serialNo_, onDate_, certValidity_, issuerIdValidity_, statement_, certificateNumber_,
      presentTime_;
  bool previousEnabled_ = false;
  bool nextEnabled_ = false;
  int focus_ = kIdViewerExit;
  int defaultButton_ = kIdViewerExit;
};

}  // namespace qlx
