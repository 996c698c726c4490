#include "os/simulated/simulated_message_box.h"

#include "os/simulated/thread_ids.h"

namespace qm::os {

namespace {

constexpr std::uint32_t kButtonsMask = 0xF;

// What closing the box answers, by its buttons.
int closing_answer(std::uint32_t type) {
  switch (type & kButtonsMask) {
    case kMbYesNo:
      return kIdNo;
    case kMbOk:
      return kIdOk;
    default:
      return kIdCancel;
  }
}

}  // namespace

int SimulatedMessageBox::message_box(Hwnd owner, std::string_view text, std::string_view caption, std::uint32_t type) {
  std::lock_guard lock(mutex_);
  int answer = closing_answer(type);
  if (!answers_.empty()) {
    answer = answers_.front();
    answers_.pop_front();
  }
  shown_.push_back({owner, std::string(text), std::string(caption), type, current_thread_id(), answer});
  return answer;
}

void SimulatedMessageBox::answer_next(int answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(answer);
}

std::vector<ShownMessageBox> SimulatedMessageBox::shown() const {
  std::lock_guard lock(mutex_);
  return shown_;
}

}  // namespace qm::os
