/*
 * Plays short text scripts of window events against a ViewRequests and compares the resulting log
 * with the expected one. Play cuts a script into events and hands them to a View, which asks the
 * ViewRequests before it acts and stands in for the message loop with a queue. A request for a
 * file thus takes two steps: it is posted first, and a later "run" asks again and may start the
 * check. The script decides when a check ends, so other events can be placed inside it.
 */
#include "verifier/view_requests.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace qlx {
namespace {

// The view around the machine as the window drives it: posted messages wait
// in a queue until "run" dispatches them (also during a check, as the
// digest's progress hook does), a started check holds the check-in-progress
// flag until "end", and what the view does is written to a log.
class View {
 public:
  // A started check stays open across the following events until "end", which is how a script puts
  // a drop or a close in the middle of one.
  void Do(const std::string& event, const std::string& arg) {
    if (event == "drop" || event == "document") {
      Request(arg);
    } else if (event == "handover") {
      // The path is stored first and then asked for at once; with a dialog open it stays stored,
      // and a later "deliver" stands for the next look.
      requests_.HandOver(arg);
      Deliver();
    } else if (event == "deliver") {
      Deliver();
    } else if (event == "dialog") {
      dialogOpen_ = arg == "open";
    } else if (event == "run") {
      // Runs until the queue is empty, including messages posted by the ones being run. A request
      // that waited needs this: its first message calls Request, which posts the second one that
      // starts the check.
      while (!posted_.empty()) {
        auto message = std::move(posted_.front());
        posted_.pop_front();
        message();
      }
    } else if (event == "end") {
      EndCheck();
    } else if (event == "check-command") {
      // Starts without going through the queue, so it can overtake a drop that is posted but not
      // yet run.
      if (requests_.MayOpenCheckDialog(true, checking_)) Start(arg);
    } else if (event == "tick") {
      switch (requests_.AutoCheckTick(dialogOpen_)) {
        case ViewRequests::TickStep::Stop: log_.push_back("timer stops"); break;
        case ViewRequests::TickStep::Skip: log_.push_back("folder waits"); break;
        case ViewRequests::TickStep::Poll: log_.push_back("folder polled"); break;
      }
    } else if (event == "auto-message") {
      if (requests_.AutoCheckMessageMayRun(checking_, dialogOpen_)) Start("auto");
    } else if (event == "close") {
      switch (requests_.QueryClose(busy_)) {
        case ViewRequests::CloseStep::Close: log_.push_back("closes"); break;
        case ViewRequests::CloseStep::Refuse: log_.push_back("refused"); break;
        case ViewRequests::CloseStep::AskAbort: log_.push_back("asks abort"); break;
      }
    } else if (event == "close-confirmed") {
      requests_.Closing();
    } else if (event == "end-session") {
      // With a check running, nothing is shut down here; the close comes out of CheckReturned at
      // "end".
      log_.push_back(requests_.EndSession(checking_) ? "shuts down" : "aborts");
      if (!checking_) requests_.ShutDown();
    } else if (event == "shutdown") {
      requests_.ShutDown();
    } else {
      ADD_FAILURE() << "no event " << event;
    }
  }
  const std::vector<std::string>& log() const { return log_; }

 private:
  void Request(const std::string& path) {
    switch (requests_.Request(path, checking_)) {
      case ViewRequests::Step::Post:
        posted_.push_back([this, path] {
          // The path is copied into the message, but checking_ is read when the message runs, so a
          // check begun since the post is noticed.
          if (requests_.PostedRequest(path, checking_) == ViewRequests::Step::Start) Start(path);
        });
        break;
      case ViewRequests::Step::Start: Start(path); break;
      // Nothing to do for a waiting path: requests_ keeps it and gives it back through
      // CheckReturned.
      case ViewRequests::Step::Wait:
      case ViewRequests::Step::Ignore: break;
    }
  }
  void Deliver() {
    // DeliverHandOver empties its store as it returns the path, so one hand-over is requested
    // once.
    if (auto path = requests_.DeliverHandOver(dialogOpen_)) Request(*path);
  }
  void Start(const std::string& path) {
    // The Check Signature event asks only about a running check beforehand, so this is what stops
    // it after a shutdown.
    if (!requests_.MayStartNow(checking_)) return;
    checking_ = busy_ = true;
    log_.push_back("check " + path);
  }
  void EndCheck() {
    // On failure this leaves EndCheck alone; the script goes on with its next step.
    ASSERT_TRUE(checking_) << "no check runs";
    checking_ = busy_ = false;
    const ViewRequests::AfterCheck after = requests_.CheckReturned();
    if (after.closeForEndSession) log_.push_back("closes unasked");
    // Posted as a fresh Request rather than a start, so the path passes the same questions again
    // if something happened in between.
    if (after.request) posted_.push_back([this, path = *after.request] { Request(path); });
  }

  ViewRequests requests_;
  bool checking_ = false, busy_ = false, dialogOpen_ = false;
  std::deque<std::function<void()>> posted_;
  std::vector<std::string> log_;
};

// "event [arg]; event [arg]; ...".
std::vector<std::string> Play(const std::string& script) {
  View view;
  std::stringstream steps(script);
  std::string step;
  while (std::getline(steps, step, ';')) {
    std::stringstream words(step);
    std::string event, arg;
    words >> event >> arg;
    // A step without an argument leaves arg empty, and a blank step is skipped.
    if (!event.empty()) view.Do(event, arg);
  }
  return view.log();
}

// In the third case b and c both arrive while a is checked, and c replaces b as the waiting path.
// The "run" before "end" finds an empty queue; the one after it requests c, posts it and starts
// it, giving "check a", "check c".
TEST(ViewRequests, EventSequences) {
  struct Case {
    const char* what;
    const char* script;
    std::vector<std::string> log;
  } cases[] = {
      {"a drop is checked after the current message", "drop a; run; end; run", {"check a"}},
      {"the command line's file likewise", "document a; run; end", {"check a"}},
      {"drops during a check: only the latest waits, and is checked after it",
       "drop a; run; drop b; drop c; run; end; run; end; run", {"check a", "check c"}},
      {"a posted drop overtaken by the Check Signature dialog's file waits for that check",
       "drop a; check-command x; run; end; run; end", {"check x", "check a"}},
      {"Check Signature is refused during a check", "drop a; run; check-command x; end; run", {"check a"}},
      {"a hand-over during a check waits for it", "drop a; run; handover h; end; run; end", {"check a", "check h"}},
      {"a hand-over waits while a dialog is open, and comes once it has closed",
       "dialog open; handover h; run; deliver; run; dialog closed; deliver; run; end", {"check h"}},
      {"a drop is not held back by a dialog", "dialog open; drop a; run", {"check a"}},
      {"the auto-check folder waits while a dialog is open",
       "dialog open; tick; dialog closed; tick", {"folder waits", "folder polled"}},
      {"the auto-check message is refused during a check and while a dialog is open",
       "drop a; run; auto-message; end; dialog open; auto-message; dialog closed; auto-message",
       {"check a", "check auto"}},
      {"a close during a check asks; once confirmed, a second close is refused and the waiting drop dropped",
       "drop a; run; drop b; close; close-confirmed; close; drop c; end; run", {"check a", "asks abort", "refused"}},
      {"after a confirmed close no new check starts", "drop a; run; close; close-confirmed; end; drop b; run",
       {"check a", "asks abort"}},
      {"a close while idle closes", "close", {"closes"}},
      {"the end of the session during a check aborts it and closes after it, checking nothing waiting",
       "drop a; run; drop b; end-session; end; run", {"check a", "aborts", "closes unasked"}},
      {"the end of the session while idle shuts down: no check, no poll after it",
       "drop a; end-session; run; drop b; run; handover h; run; auto-message; tick",
       {"shuts down", "timer stops"}},
  };
  // Each case gets a new View, and the whole log must match, so an extra check fails as well as a
  // missing one.
  for (const Case& c : cases) EXPECT_EQ(Play(c.script), c.log) << c.what << ": " << c.script;
}

}  // namespace
}  // namespace qlx
