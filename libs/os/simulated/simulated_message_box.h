#pragma once

#include <deque>
#include <functional>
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

// The real screen's message box, when the program runs with a display: it shows the box, waits
// for the person and gives the answer MessageBoxW would (0 when it could not show it).
using ScreenMessageBox = std::function<int(std::string_view text, std::string_view caption, std::uint32_t type)>;

// Records every box and answers as a test scripted it; without a script, the person at the real
// screen answers when there is one, else the user closes the box (No for Yes/No, Cancel where
// there is one, else OK), so nothing ever waits for a person who is not there.
class SimulatedMessageBox final : public MessageBox {
 public:
  int message_box(Hwnd owner, std::string_view text, std::string_view caption, std::uint32_t type) override;

  // The user's answer to the next box; 0 makes the system refuse to show it.
  void answer_next(int answer);
  // Shows later boxes on the real screen too (none: no longer).
  void show_on_screen(ScreenMessageBox screen);
  std::vector<ShownMessageBox> shown() const;

 private:
  mutable std::mutex mutex_;
  std::deque<int> answers_;
  ScreenMessageBox screen_;
  std::vector<ShownMessageBox> shown_;
};

}  // namespace qm::os
