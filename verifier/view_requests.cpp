#include "verifier/view_requests.h"

#include <utility>

namespace qlx {

ViewRequests::Step ViewRequests::Request(const std::string& path, bool checkInProgress) {
  if (shutDown_ || closing_) return Step::Ignore;
  if (checkInProgress) {
    waiting_ = path;
    return Step::Wait;
  }
  // As the open-document message: the check starts after the current message.
  return Step::Post;
}

ViewRequests::Step ViewRequests::PostedRequest(const std::string& path, bool checkInProgress) {
  if (checkInProgress) {
    // A check began between the post and now (a dialog's file, the
    // auto-check folder's): this request waits for it.
    waiting_ = path;
    return Step::Wait;
  }
  return MayStartNow(checkInProgress) ? Step::Start : Step::Ignore;
}

void ViewRequests::HandOver(const std::string& path) { handedOver_ = path; }

std::optional<std::string> ViewRequests::DeliverHandOver(bool dialogOpen) {
  if (!handedOver_ || dialogOpen) return std::nullopt;
  return std::exchange(handedOver_, std::nullopt);
}

ViewRequests::TickStep ViewRequests::AutoCheckTick(bool dialogOpen) const {
  if (shutDown_) return TickStep::Stop;
  // While a dialog is open the folder waits; the file is taken after it closes.
  return dialogOpen ? TickStep::Skip : TickStep::Poll;
}

ViewRequests::AfterCheck ViewRequests::CheckReturned() {
  AfterCheck after;
  if (endSession_) {
    // The session ended during the check: now the view can go.
    closing_ = true;
    after.closeForEndSession = true;
    return after;
  }
  if (waiting_ && !closing_) after.request = std::exchange(waiting_, std::nullopt);
  return after;
}

ViewRequests::CloseStep ViewRequests::QueryClose(bool busy) const {
  if (!busy) return CloseStep::Close;
  return closing_ ? CloseStep::Refuse : CloseStep::AskAbort;
}

bool ViewRequests::EndSession(bool checkInProgress) {
  if (!checkInProgress) return true;
  endSession_ = true;
  return false;
}

bool ViewRequests::ShutDown() {
  if (shutDown_) return false;
  shutDown_ = true;
  return true;
}

}  // namespace qlx
