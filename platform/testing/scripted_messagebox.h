// A message-box implementation for tests: while an instance lives, every box
// is recorded and answered from a queue of expected answers. A box that comes
// when the queue is empty, a box whose title differs from the expected one,
// and answers still queued when the instance ends each fail the running test.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/messagebox.h"

namespace qlx::testing {

using platform::MbAnswer;
using platform::MessageBoxImpl;
using platform::MessageBoxRequest;

class ScriptedMessageBoxes {
 public:
  ScriptedMessageBoxes();   // installs itself
  ~ScriptedMessageBoxes();  // puts the previous implementation back
  ScriptedMessageBoxes(const ScriptedMessageBoxes&) = delete;
  ScriptedMessageBoxes& operator=(const ScriptedMessageBoxes&) = delete;

  // The next box is answered with `answer`.
  void Expect(MbAnswer answer);
  // The next box must have the title `title`, and is answered with `answer`.
  void Expect(const std::string& title, MbAnswer answer);

  // Every box shown so far, in order.
  const std::vector<MessageBoxRequest>& Shown() const { return shown_; }
  // Answers not yet used.
  std::size_t Pending() const { return queue_.size(); }

 private:
  struct Item {
    std::optional<std::string> title;
    MbAnswer answer;
  };
  MbAnswer Answer(const MessageBoxRequest& request);

  std::deque<Item> queue_;
  std::vector<MessageBoxRequest> shown_;
  MessageBoxImpl previous_;
};

}  // namespace qlx::testing
