// The report the verifier's window shows: its banner kind, headline, body,
// the action buttons drawn into the text, and the command flags that enable
// both the buttons and the menu and toolbar commands. Toolkit-free: the view
// draws what this holds.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "crypto/bignum.h"
#include "signing/signed_file.h"
#include "trust/trust_item.h"

namespace qlx {

enum class ReportKind { None = 0, Plain = 1, Attention = 2, Warning = 3, Trusted = 4 };

// Rectangle in the view's logical units (0.01 inch, y upward).
struct LogicalRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

struct ActionButton {
  bool shown = false;
  std::string caption;  // may span lines (CR LF)
  LogicalRect hitRect;  // written when the button is drawn
  LogicalRect drawnRect;  // caption and picture together (the keyboard focus ring), written with hitRect
};

// The buttons in the order the report draws them.
enum ButtonId {
  ViewCertificatesButton,
  LookUpButton,
  AddTrustedButton,
  DeleteTrustedButton,
  AbortButton,
  CheckFileButton,
  UnzipButton,
  OpenOrRunButton,
  RecoverButton,
  kButtonCount
};

// The order in which the report draws its buttons after the body.
inline constexpr ButtonId kButtonDrawOrder[kButtonCount] = {
    LookUpButton, ViewCertificatesButton, DeleteTrustedButton, AddTrustedButton, AbortButton,
    UnzipButton,  OpenOrRunButton,        RecoverButton,       CheckFileButton};

// What the commands may do now; verifier/commands.h ties each flag to its
// command and its button.
struct CommandFlags {
  bool canUnzip = false;
  bool canCheck = false;
  bool canAdd = false;
  bool canDelete = false;
  bool canList = false;
  bool canViewCertificates = false;
  bool canRecover = false;
  bool canOpenOrRun = false;
  bool canAbort = false;
  bool canLookUp = false;
  bool warningColour = false;  // unzip, open-or-run and recover captions in red
};

// ReportBuilder::ClearReport resets each member by hand (to keep the texts'
// room): a member added here is added there too.
struct ReportState {
  ReportKind kind = ReportKind::None;
  std::string headline;  // drawn only for Trusted
  std::string body;      // lines separated by CR LF
  std::array<ActionButton, kButtonCount> buttons{};
  CommandFlags flags;
};

// A button is drawn and clickable only while it is shown and its command is enabled.
bool ButtonActive(const ReportState& report, ButtonId id);

// A time in seconds since 1970-01-01 UTC formatted in UTC with English names;
// the format knows %b %d %Y %H %M %S and %%. A negative time, or a result of
// more than 127 characters, gives "".
std::string FormatUtcTime(std::int32_t seconds, const char* format);

// Builds the reports. It only formats and sets flags; the view repaints after
// each operation.
class ReportBuilder {
 public:
  // The Trusted List's test: is this key with this period in the list?
  using TrustTest = std::function<bool(const BigNum& key, std::int32_t from, std::int32_t to)>;

  ReportState report;
  TrustItem currentEntry;      // what Add and Delete act on
  int fileKind = 0;            // FileKindOf(currentFile), set by the caller before a report
  std::string webPageHint;     // drawn under the check button of the opening report
  TrustTest isTrusted;

  // Empties the report: kind 0, no text, all ten command flags and every
  // button cleared (the warning colour is kept).
  void ClearReport();
  // `autoCheckDir` ends with the separator.
  void ShowOpeningReport(const std::string& autoCheckDir);
  void ShowCheckingReport(const std::string& path);
  void ShowErrorReport(const std::string& path, int errorCode, const SignatureRecord& record);
  void ShowPlainReport(const std::string& path, int result, const SignatureRecord& record);
  void ShowSignerReport(const std::string& path, int result, const SignatureRecord& record,
                        const std::string& signerName, const std::string& signerText);
  void ShowNotarizedReport(const std::string& path, int result, const SignatureRecord& record,
                           const std::string& name, int validCount, int expiredCount, int notYetValidCount,
                           int trustedNotaryCount);
  void AddActions(const SignatureRecord& record);
  void AddActionsDespiteWarnings(const SignatureRecord& record);

 private:
  void Enable(ButtonId id, std::string_view caption);
  void SetEntry(const std::string& name, const SignatureRecord& record);
  bool Trusted(const SignatureRecord& record) const;
  void CheckAnotherOnly();
};

// The signature details paragraph (ID, period, signing time, serial number).
std::string SignatureDetails(const SignatureRecord& record);

}  // namespace qlx
