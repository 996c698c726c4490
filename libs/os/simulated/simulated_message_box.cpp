#include "os/simulated/simulated_message_box.h"

#include <optional>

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
  std::optional<int> scripted;
  ScreenMessageBox screen;
  {
    std::lock_guard lock(mutex_);
    if (!answers_.empty()) {
      scripted = answers_.front();
      answers_.pop_front();
    }
    screen = screen_;
  }
  int answer = closing_answer(type);
  if (scripted) {
    answer = *scripted;
  } else if (screen) {
    // The person answers without the lock held: other threads' boxes are not held up meanwhile.
    if (const int on_screen = screen(text, caption, type); on_screen != 0) answer = on_screen;
  }
  std::lock_guard lock(mutex_);
  shown_.push_back({owner, std::string(text), std::string(caption), type, current_thread_id(), answer});
  return answer;
}

void SimulatedMessageBox::show_on_screen(ScreenMessageBox screen) {
  std::lock_guard lock(mutex_);
  screen_ = std::move(screen);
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
