#pragma once

#include <cstdint>
#include <optional>

#include "os/win_events.h"

namespace qm::os {

class SimulatedWindows;

// WinEvent hooks of the simulated desktop. The windows facility raises the foreground event
// itself whenever another top-level window comes to the front; tests raise the others as the
// programs that own the windows would.
class SimulatedWinEvents final : public WinEvents {
 public:
  explicit SimulatedWinEvents(SimulatedWindows& windows) : windows_(windows) {}

  std::expected<Hwineventhook, std::uint32_t> set_win_event_hook(std::uint32_t event_min, std::uint32_t event_max,
                                                                 WinEventProc proc, std::uint32_t process_id,
                                                                 std::uint32_t thread_id,
                                                                 std::uint32_t flags) override;
  bool unhook_win_event(Hwineventhook hook) override;

  // The program owning `window` raises an event about it (NotifyWinEvent); the event's thread
  // and process are the window's, 0 for a window that is gone.
  void raise(std::uint32_t event, Hwnd window, std::int32_t id_object = kObjidWindow,
             std::int32_t id_child = kChildidSelf);
  // Makes every following SetWinEventHook fail with `error` until cleared.
  void set_hook_failure(std::optional<std::uint32_t> error);
  // While set, every event raised reaches no hook, as the system drops the events of a hook whose
  // thread answers too slowly.
  void lose_events(bool lost);
  std::size_t hook_count() const;

 private:
  SimulatedWindows& windows_;
  std::optional<std::uint32_t> failure_;
};

}  // namespace qm::os
