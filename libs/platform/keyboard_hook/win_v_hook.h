#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/hotkey/hotkey_press.h"
#include "platform/message_thread/message_thread.h"

namespace qm::os {
class Input;
class Threads;
class Windows;
}  // namespace qm::os

namespace qm::platform {

inline constexpr const char* kWinVWorkerName = "quillmere-win-v-worker";

struct WinVHookState;

// The Win+V takeover while Explorer holds the chord: a low-level keyboard hook on a message
// thread of its own swallows V while a Windows key (and no other modifier) is held, and hands
// each press to the worker "quillmere-win-v-worker", which taps an unassigned key (so the
// Windows key's release opens no Start menu) and calls the callback. Installed exactly while
// wanted and not suspended; dropping it removes the hook and ends both threads.
class WinVHook {
 public:
  WinVHook(os::Threads& threads, os::Windows& windows, os::Input& input);
  ~WinVHook();
  WinVHook(const WinVHook&) = delete;
  WinVHook& operator=(const WinVHook&) = delete;

  // Takes effect from the next press; survives removal and reinstallation.
  void win_v_set_callback(HotkeyCallback callback);
  // False only when installing the hook failed.
  bool win_v_set_wanted(bool wanted);
  bool win_v_state() const;
  void win_v_suspend();
  void win_v_resume();

 private:
  bool apply_win_v_hook();
  bool install();
  void remove();
  void stop_win_v_worker(std::optional<std::thread> worker);

  os::Threads& threads_;
  os::Windows& windows_;
  os::Input& input_;
  std::shared_ptr<WinVHookState> state_;
  mutable std::mutex mutex_;
  bool installed_ = false;
  std::uint64_t hook_ = 0;
  std::optional<MessageThread> hook_thread_;
  std::optional<std::thread> worker_;
  bool wanted_ = false;
  bool suspended_ = false;
};

}  // namespace qm::platform
