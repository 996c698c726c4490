#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "base/platform_error.h"

namespace qm::os {
class FrozenScreens;
class Gdi;
class Input;
class Monitors;
class Threads;
class Windows;
}  // namespace qm::os

namespace qm::platform {

inline constexpr const char* kPickWindowClass = "Quillmere.Pipette";
inline constexpr const char* kPickWindowTitle = "Quillmere";
// A pick the user leaves alone ends after two minutes.
inline constexpr std::uint32_t kPickTimeoutMs = 120'000;

// What the screen colour pick uses of the system.
struct ScreenPickSystem {
  os::Windows& windows;
  os::Monitors& monitors;
  os::Input& input;
  os::Gdi& gdi;
  // The real screen, where there is one: the pick freezes that instead of drawing with `gdi`.
  std::shared_ptr<os::FrozenScreens> frozen_screens = {};
};

// One screen colour pick, run on a thread of its own (it pumps all of that thread's messages
// until it ends): the screen is copied once, a topmost window shows the copy with a magnifier
// beside the cursor, and the user's input decides. Answers the colour (0xRRGGBB) under the
// cursor, none when the pick was cancelled or timed out, or the error that kept it from
// starting; every object the pick made is released either way. Over a real screen the pick
// freezes that and the same rules decide.
using PickAnswer = std::expected<std::optional<std::uint32_t>, PlatformError>;
PickAnswer screen_pick_window(const ScreenPickSystem& system);

// One pick over a real screen: frozen, the box drawn beside the pointer as it moves, the user's
// input deciding as in `screen_pick_window`; losing the focus or the display is a cancel. A
// screen that cannot be frozen is that error.
PickAnswer frozen_screen_pick(os::FrozenScreens& screens);

inline constexpr const char* kPickThreadName = "quillmere-pipette";

// What the pick's thread ended with: the pick's answer, or why it gave none ("pipette thread
// panicked", "pipette thread: " and the system's reason it could not start).
using PickThreadAnswer = std::expected<PickAnswer, std::string>;

// The pick thread's body: one pick, its answer (or "pipette thread panicked") left in `answer`
// for the thread that waits for this one.
void screen_pick_run(const ScreenPickSystem& system, PickThreadAnswer& answer);

// Runs each pick on a thread of its own ("quillmere-pipette", since the pick pumps all of its
// thread's messages until it ends) and waits for that thread's end.
class ScreenPicker {
 public:
  ScreenPicker(os::Threads& threads, ScreenPickSystem system) : threads_(threads), system_(system) {}
  PickThreadAnswer pick() const;

 private:
  os::Threads& threads_;
  ScreenPickSystem system_;
};

}  // namespace qm::platform
