#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "os/simulated/simulated_windows.h"
#include "os/simulated/thread_queue.h"
#include "os/window_constants.h"
#include "os/simulated/window_table.h"

namespace qm::os {

// The system's limit of posted messages waiting in one queue.
inline constexpr std::size_t kPostedMessageQuota = 10000;

struct InputState {
  Hwnd active = 0;
  Hwnd focus = 0;
  Hwnd caret = 0;
  Rect caret_rect;  // client coordinates of `caret`
};

// A WinEvent hook: the events it asks for and the thread that runs its procedure.
struct WinEventHook {
  std::uint32_t event_min = 0, event_max = 0;
  std::uint32_t process_id = 0, thread_id = 0;  // 0: every process, every thread
  std::uint32_t flags = 0;
  std::uint32_t owner_thread = 0;
  std::shared_ptr<const WinEventProc> proc;
};

struct Timer {
  std::uint32_t thread_id = 0;
  std::uint32_t elapse = 0;
  std::uint64_t due = 0;
};

// The state behind SimulatedWindows, shared with the thread-exit hooks of the threads that have
// a queue (they hold it weakly, so a desktop may end before its threads). One lock guards it
// all; procedures run outside it.
struct SimulatedWindows::Core : std::enable_shared_from_this<SimulatedWindows::Core> {
  Core(std::uint32_t own_process, const DesktopClock& desktop_clock)
      : own_process_id(own_process), clock(desktop_clock) {}

  ThreadQueue* queue_of(std::uint32_t thread_id);
  const ThreadQueue* queue_of(std::uint32_t thread_id) const;
  // The calling thread's queue, made on first use; the thread's end takes it down again.
  ThreadQueue& own_queue(std::uint32_t thread_id);
  void thread_ended(std::uint32_t thread_id);
  void wake(ThreadQueue& queue);

  // Runs one message sent to the thread, if any, with the lock released meanwhile.
  bool run_one_sent(std::unique_lock<std::mutex>& lock, ThreadQueue& queue);
  // Runs one WinEvent queued for the thread, if any, with the lock released meanwhile.
  bool run_one_win_event(std::unique_lock<std::mutex>& lock, ThreadQueue& queue);
  // Queues the event for every hook that asks for it (out of context: on the hook's thread).
  void raise_win_event(std::uint32_t event, Hwnd hwnd, std::int32_t id_object, std::int32_t id_child,
                       std::uint32_t event_thread, std::uint32_t event_process);
  bool deliverable(const ThreadQueue& queue, std::uint64_t now) const;
  // A window of the thread with an update region that `wanted` takes, 0 when none.
  Hwnd to_paint(std::uint32_t thread_id, const std::function<bool(Hwnd)>& wanted) const;
  bool idle(std::uint64_t now) const;
  std::optional<std::uint64_t> next_due(std::uint32_t thread_id) const;

  bool known_thread(std::uint32_t thread_id) const;
  bool attached(std::uint32_t a, std::uint32_t b) const;
  // Foreground rules: whether the calling thread's process may take the foreground now.
  bool may_take_foreground(std::uint32_t thread_id, std::uint32_t process_id) const;
  void activate(Hwnd root, Hwnd focus);
  // Posts the system's own notice (activation, a DPI change) to a top-level window of the
  // program; other programs' windows and message-only ones get none.
  void notify_own(Hwnd window, std::uint32_t message, std::uint64_t wparam);
  bool activatable(const WindowRecord& w) const;
  Hwnd window_at(Point point) const;
  // After `lost` stopped being able to hold the foreground: the next window in z-order takes it.
  void foreground_lost(Hwnd lost);
  // Takes windows out of the books: their timers, the foreground and the focus they held.
  void remove_windows(const std::vector<Hwnd>& windows);

  const std::uint32_t own_process_id;
  const DesktopClock& clock;
  mutable std::mutex mutex;
  std::function<void(Hwnd)> own_window_watch;
  std::function<void(Hwnd)> program_foreground_watch;
  // A call of the program that made `root` the foreground: tells the watch. The caller holds the lock.
  void program_activates(Hwnd root, Hwnd focus);
  std::condition_variable changed;  // anything a waiter might look for: idle, replies, thread ends
  WindowTable table;
  std::map<std::string, WindowClass> classes;  // by name in lower case
  std::map<std::uint32_t, std::unique_ptr<ThreadQueue>> queues;
  std::set<std::uint32_t> foreign_threads;
  std::map<std::uint32_t, std::vector<Msg>> foreign_thread_messages;
  std::map<std::uint32_t, InputState> input;
  std::map<std::pair<Hwnd, std::uint64_t>, Timer> timers;
  std::set<std::pair<std::uint32_t, std::uint32_t>> attachments;
  std::set<Hwnd> hung;  // windows whose program the system calls hung
  Hwnd foreground = 0;
  Hwnd shell_window = 0;
  std::function<bool(const Msg&)> translator;  // the input facility's keyboard layouts
  std::uint32_t last_input_process = 0;
  std::size_t refusals = 0;
  std::size_t refuse_next = 0;  // SetForegroundWindow calls still to refuse whatever the rights
  std::map<Hwineventhook, WinEventHook> win_event_hooks;
  bool win_events_lost = false;
  Hwineventhook next_win_event_hook = 0x7E0001;
  std::map<std::uint64_t, WindowRegion> loose_regions;  // made, not yet owned or deleted
  std::uint64_t next_region = 0x4E001;
  bool region_creation_fails = false, region_assignment_fails = false;
  std::map<std::uint32_t, std::optional<std::uint32_t>> system_parameters{{kSpiGetClientAreaAnimation, 1u}};
  std::map<int, std::int32_t> system_metrics{{kSmCxIcon, 32}, {kSmCxSmIcon, 16}};
  std::uint32_t window_manager_build = 22631;
  std::map<std::uint32_t, std::int64_t> thread_dpi_contexts;
  std::optional<std::uint32_t> creation_failure;
  std::optional<std::uint32_t> timer_failure;
};

// The system menus' books: each window's greyed entries, the menus shown, the user's scripted
// choices, the move and size loops begun and whether cloaks are refused. One lock of its own.
struct SimulatedWindows::Menus {
  mutable std::mutex mutex;
  std::map<Hwnd, std::set<std::uint32_t>> greyed;
  std::vector<ShownMenu> shown;
  std::deque<std::uint32_t> choices;
  std::vector<std::pair<Hwnd, std::uint32_t>> loops;
  bool refuse_cloaks = false;
};

}  // namespace qm::os
