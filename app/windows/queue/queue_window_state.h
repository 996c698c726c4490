#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>

#include "core/placement/screen_geometry.h"

namespace qm::app {

// The queue window's record, as far as the popup reads it: whether the queue window is cloaked,
// and under its main lock the motion that decides what the queue window covers on the screen.
// The queue window's own code keeps the rest of its state here as it comes.
struct QueueWindowState {
  static constexpr std::string_view kStateName = "the queue window state";

  std::atomic<bool> cloaked{false};  // cloaked while positioning mode holds it
  std::atomic<bool> pinned{false};   // pinned by the user: it stays where the user works

  // The main lock: every member below is read and written under it, and only briefly.
  std::mutex lock;
  std::optional<std::chrono::steady_clock::time_point> fade_out_since;  // fading out since
  bool gliding = false;       // moving to `last_target`
  bool fading_across = false;  // fading out to reappear at `last_target`
  std::optional<core::ScreenRect> last_target;
  std::optional<std::uint32_t> list_margin;  // DIP above and below the card while placing
  bool queue_list_open = false;  // the list of places is open in positioning mode
};

}  // namespace qm::app
