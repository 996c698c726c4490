#include "os/simulated/simulated_win_events.h"

#include "os/desktop_clock.h"
#include "os/simulated/simulated_windows.h"
#include "os/simulated/simulated_windows_core.h"
#include "os/system_errors.h"
#include "os/simulated/thread_ids.h"

namespace qm::os {

namespace {

bool hook_wants(const WinEventHook& hook, std::uint32_t event, std::uint32_t event_thread,
                std::uint32_t event_process, std::uint32_t own_process) {
  if (event < hook.event_min || event > hook.event_max) return false;
  if (hook.process_id != 0 && hook.process_id != event_process) return false;
  if (hook.thread_id != 0 && hook.thread_id != event_thread) return false;
  if ((hook.flags & kWinEventSkipOwnThread) && event_thread == hook.owner_thread) return false;
  return !(hook.flags & kWinEventSkipOwnProcess) || event_process != own_process;
}

}  // namespace

void SimulatedWindows::Core::raise_win_event(std::uint32_t event, Hwnd hwnd, std::int32_t id_object,
                                             std::int32_t id_child, std::uint32_t event_thread,
                                             std::uint32_t event_process) {
  if (win_events_lost) return;
  const std::uint32_t time = clock.tick_count();
  for (const auto& [handle, hook] : win_event_hooks) {
    if (!hook_wants(hook, event, event_thread, event_process, own_process_id)) continue;
    ThreadQueue* queue = queue_of(hook.owner_thread);
    if (!queue) continue;
    queue->win_events.push_back({handle, event, hwnd, id_object, id_child, event_thread, time});
    wake(*queue);
  }
}

bool SimulatedWindows::Core::run_one_win_event(std::unique_lock<std::mutex>& lock, ThreadQueue& queue) {
  while (!queue.win_events.empty()) {
    PendingWinEvent pending = queue.win_events.front();
    queue.win_events.pop_front();
    auto hook = win_event_hooks.find(pending.hook);
    if (hook == win_event_hooks.end()) continue;  // unhooked while the event was on its way
    std::shared_ptr<const WinEventProc> proc = hook->second.proc;
    lock.unlock();
    try {
      (*proc)(pending.hook, pending.event, pending.hwnd, pending.id_object, pending.id_child, pending.event_thread,
              pending.time);
    } catch (...) {
      lock.lock();
      throw;
    }
    lock.lock();
    changed.notify_all();
    return true;
  }
  return false;
}

std::expected<Hwineventhook, std::uint32_t> SimulatedWinEvents::set_win_event_hook(
    std::uint32_t event_min, std::uint32_t event_max, WinEventProc proc, std::uint32_t process_id,
    std::uint32_t thread_id, std::uint32_t flags) {
  auto& core = *windows_.core_;
  const std::uint32_t self = current_thread_id();
  std::lock_guard lock(core.mutex);
  if (failure_) return std::unexpected(*failure_);
  if (event_min > event_max) return std::unexpected(kErrorInvalidHookFilter);
  if (!proc) return std::unexpected(kErrorInvalidFilterProc);
  if (flags & kWinEventInContext) return std::unexpected(kErrorHookNeedsHmod);
  // The hook's events come through the thread's message loop, so the thread counts as one that
  // takes messages from now on, as a window's thread does: waiting for the desktop to be idle
  // then waits for it to take them.
  core.own_queue(self).pumping = true;
  Hwineventhook handle = core.next_win_event_hook++;
  core.win_event_hooks.emplace(handle, WinEventHook{event_min, event_max, process_id, thread_id, flags, self,
                                                    std::make_shared<const WinEventProc>(std::move(proc))});
  return handle;
}

bool SimulatedWinEvents::unhook_win_event(Hwineventhook hook) {
  auto& core = *windows_.core_;
  std::lock_guard lock(core.mutex);
  auto it = core.win_event_hooks.find(hook);
  if (it == core.win_event_hooks.end() || it->second.owner_thread != current_thread_id()) return false;
  core.win_event_hooks.erase(it);
  return true;
}

void SimulatedWinEvents::raise(std::uint32_t event, Hwnd window, std::int32_t id_object, std::int32_t id_child) {
  auto& core = *windows_.core_;
  std::lock_guard lock(core.mutex);
  const WindowRecord* w = core.table.find(window);
  core.raise_win_event(event, window, id_object, id_child, w ? w->thread_id : 0, w ? w->process_id : 0);
}

void SimulatedWinEvents::set_hook_failure(std::optional<std::uint32_t> error) {
  std::lock_guard lock(windows_.core_->mutex);
  failure_ = error;
}

void SimulatedWinEvents::lose_events(bool lost) {
  std::lock_guard lock(windows_.core_->mutex);
  windows_.core_->win_events_lost = lost;
}

std::size_t SimulatedWinEvents::hook_count() const {
  std::lock_guard lock(windows_.core_->mutex);
  return windows_.core_->win_event_hooks.size();
}

}  // namespace qm::os
