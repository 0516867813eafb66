/*
 * Routes message boxes to a first-in, first-out queue of answers. Expect has to be called before
 * the box it is meant for comes; Answer then records the box and uses up one item. Failures are
 * non-fatal, so the code that showed the box still gets an answer.
 */
#include "platform/testing/scripted_messagebox.h"

#include <gtest/gtest.h>

namespace qlx::testing {

using platform::AnswerName;
using platform::DefaultAnswer;
using platform::SetMessageBoxImpl;

ScriptedMessageBoxes::ScriptedMessageBoxes() {
  // The lambda keeps this, so the object must outlive its time as the installed implementation.
  previous_ = SetMessageBoxImpl([this](const MessageBoxRequest& r) { return Answer(r); });
}

ScriptedMessageBoxes::~ScriptedMessageBoxes() {
  SetMessageBoxImpl(previous_);
  for (const Item& item : queue_) {
    ADD_FAILURE() << "an expected message box never came (answer " << AnswerName(item.answer)
                  << (item.title ? ", title \"" + *item.title + "\"" : std::string()) << ")";
  }
}

void ScriptedMessageBoxes::Expect(MbAnswer answer) { queue_.push_back({std::nullopt, answer}); }

void ScriptedMessageBoxes::Expect(const std::string& title, MbAnswer answer) {
  queue_.push_back({title, answer});
}

MbAnswer ScriptedMessageBoxes::Answer(const MessageBoxRequest& request) {
  shown_.push_back(request);
  if (queue_.empty()) {
    ADD_FAILURE() << "unexpected message box \"" << request.title << "\": " << request.text;
    return DefaultAnswer(request);
  }
  Item item = queue_.front();
  queue_.pop_front();
  // An item without a title fits any box; after a mismatch the item is still used up.
  if (item.title && *item.title != request.title) {
    ADD_FAILURE() << "message box \"" << request.title << "\" came where \"" << *item.title
                  << "\" was expected: " << request.text;
  }
  return item.answer;
}

}  // namespace qlx::testing
