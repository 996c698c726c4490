#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "os/message_box.h"

namespace qm::os {

// One box the program asked for, with the answer it got.
struct ShownMessageBox {
  Hwnd owner = 0;
  std::string text;
  std::string caption;
  std::uint32_t type = 0;
  std::uint32_t thread_id = 0;
  int answer = 0;
};

// Records every box and answers as a test scripted it; without a script the user closes the
// box (No for Yes/No, Cancel where there is one, else OK), so nothing ever waits for a person.
class SimulatedMessageBox final : public MessageBox {
 public:
  int message_box(Hwnd owner, std::string_view text, std::string_view caption, std::uint32_t type) override;

  // The user's answer to the next box; 0 makes the system refuse to show it.
  void answer_next(int answer);
  std::vector<ShownMessageBox> shown() const;

 private:
  mutable std::mutex mutex_;
  std::deque<int> answers_;
  std::vector<ShownMessageBox> shown_;
};

}  // namespace qm::os
