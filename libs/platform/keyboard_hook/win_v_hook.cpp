#include "platform/keyboard_hook/win_v_hook.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "base/log.h"
#include "base/unbounded_channel.h"
#include "os/input.h"
#include "os/system_errors.h"
#include "os/threads.h"
#include "os/virtual_keys.h"
#include "os/windows.h"
#include "platform/keyboard_hook/hook_thread_priority.h"
#include "platform/keyboard_hook/own_input_marker.h"
#include "platform/keyboard_hook/repeat_wait.h"
#include "platform/keyboard_hook/unassigned_key_tap.h"
#include "base/expected_macros.h"

namespace qm::platform {

namespace {

constexpr std::string_view kWinVLogTarget = "quillmere_platform_windows::keyboard_hook";
constexpr std::uint32_t kFirstRepeatWaitMs = 1150;

log::Logger& win_v_log() { return log::get(kWinVLogTarget); }

bool win_v_down(const os::Input& input, std::uint32_t vk) {
  return (static_cast<std::uint16_t>(input.get_async_key_state(static_cast<int>(vk))) & 0x8000) != 0;
}

}  // namespace

// One press, as the hook hands it to the worker: the callback as it was then, and the instant.
struct WinVPress {
  HotkeyCallback callback;
  std::chrono::steady_clock::time_point pressed_at;
};
using WinVChannel = UnboundedChannel<WinVPress>;

// Shared by the hook procedure (which only ever tries its lock), the operations and the install.
struct WinVHookState {
  std::mutex mutex;
  std::shared_ptr<WinVChannel> sender;  // none: no worker listens
  HotkeyCallback callback;
  std::uint32_t last_v_time = 0;
  std::uint32_t repeat_wait_ms = kFirstRepeatWaitMs;
  bool v_down = false;
};

namespace {

// What the hook decides for one key event: true takes it.
bool win_v_takes(WinVHookState& state, const os::Input& input, std::uint64_t message, const os::KbdLlHookStruct& e) {
  const bool key_down = message == os::kWmKeyDown || message == os::kWmSysKeyDown;
  const bool win = win_v_down(input, os::kVkLWin) || win_v_down(input, os::kVkRWin);
  const bool ctrl = win_v_down(input, os::kVkControl);
  const bool alt = win_v_down(input, os::kVkMenu);
  const bool shift = win_v_down(input, os::kVkShift);
  if (e.extra_info == kOwnInputMarker) return false;
  if (e.vk_code == os::kVkLWin || e.vk_code == os::kVkRWin) {
    if (key_down) state.v_down = false;
    return false;
  }
  if (e.vk_code != os::kVkV) return false;
  if (!key_down) {
    if (!state.v_down) return false;
    state.v_down = false;
    return true;
  }
  if (!win || ctrl || alt || shift) return false;
  if (state.v_down) {
    const std::uint32_t elapsed = e.time - state.last_v_time;
    state.last_v_time = e.time;
    if (elapsed <= state.repeat_wait_ms) return true;  // auto-repeat
  } else {
    state.v_down = true;
    state.last_v_time = e.time;
  }
  if (state.sender) (void)state.sender->send({state.callback, std::chrono::steady_clock::now()});
  return true;
}

void win_v_worker_loop(os::Threads& threads, os::Input& input, std::shared_ptr<WinVChannel> channel) {
  raise_hook_thread_priority(threads);
  while (auto press = channel->receive()) {
    tap_unassigned_key(input);
    if (press->callback) (*press->callback)(HotkeyPress{press->pressed_at, true});
  }
}

}  // namespace

WinVHook::WinVHook(os::Threads& threads, os::Windows& windows, os::Input& input)
    : threads_(threads), windows_(windows), input_(input), state_(std::make_shared<WinVHookState>()) {}

WinVHook::~WinVHook() {
  std::lock_guard lock(mutex_);
  wanted_ = false;
  apply_win_v_hook();
}

void WinVHook::win_v_set_callback(HotkeyCallback callback) {
  HotkeyCallback old;
  std::lock_guard lock(state_->mutex);
  old = std::exchange(state_->callback, std::move(callback));
}

bool WinVHook::win_v_set_wanted(bool wanted) {
  std::lock_guard lock(mutex_);
  wanted_ = wanted;
  return apply_win_v_hook();
}

bool WinVHook::win_v_state() const {
  std::lock_guard lock(mutex_);
  return installed_;
}

void WinVHook::win_v_suspend() {
  std::lock_guard lock(mutex_);
  suspended_ = true;
  apply_win_v_hook();
}

void WinVHook::win_v_resume() {
  std::lock_guard lock(mutex_);
  suspended_ = false;
  apply_win_v_hook();
}

bool WinVHook::apply_win_v_hook() {
  if (wanted_ && !suspended_) return installed_ || install();
  remove();
  return true;
}

bool WinVHook::install() {
  auto thread = spawn_message_thread(threads_, windows_, "quillmere-message-thread", false);
  if (!thread) {
    win_v_log().warn("Win+V hook has no thread to live on: {}", platform_error_text(thread.error()));
    return false;
  }
  auto channel = std::make_shared<WinVChannel>();
  auto worker = threads_.create_thread(kWinVWorkerName, [&threads = threads_, &input = input_, channel] {
    win_v_worker_loop(threads, input, channel);
  });
  if (!worker) {
    win_v_log().warn("Win+V worker not started: {}", worker.error());
    stop_message_thread(*thread);
    return false;
  }
  {
    std::lock_guard lock(state_->mutex);
    state_->repeat_wait_ms = current_repeat_wait(input_);
    state_->last_v_time = 0;
    state_->v_down = false;
    state_->sender = channel;
  }
  auto installed = call_and_wait(*thread, [&]() -> std::expected<os::HookHandle, std::string> {
    raise_hook_thread_priority(threads_);
    os::LowLevelKeyboardProc proc = [state = state_, &input = input_](int code, std::uint64_t message,
                                                                     const os::KbdLlHookStruct& event) {
      const bool key_message = message == os::kWmKeyDown || message == os::kWmKeyUp ||
                               message == os::kWmSysKeyDown || message == os::kWmSysKeyUp;
      if (code < 0 || !key_message) return input.call_next_hook_ex(0, code, message);
      std::unique_lock lock(state->mutex, std::try_to_lock);
      if (!lock.owns_lock()) return input.call_next_hook_ex(0, code, message);
      if (win_v_takes(*state, input, message, event)) return std::int64_t{1};
      lock.unlock();
      return input.call_next_hook_ex(0, code, message);
    };
    QM_ASSIGN_OR_RETURN(auto hook,
                        input_.set_windows_hook_ex(os::kWhKeyboardLl, std::move(proc), 0, 0),
                        os::system_error_text);
    return hook;
  });
  if (!installed || !*installed) {
    if (!installed)
      win_v_log().warn("Win+V hook not installed, its thread went away: {}", platform_error_text(installed.error()));
    else
      win_v_log().warn("SetWindowsHookExW failed: {}", installed->error());
    stop_win_v_worker(std::move(*worker));
    stop_message_thread(*thread);
    return false;
  }
  installed_ = true;
  hook_ = **installed;
  hook_thread_ = std::move(*thread);
  if (worker_ && worker_->joinable()) worker_->detach();
  worker_ = std::move(*worker);
  win_v_log().info("Win+V keyboard hook installed on its own thread");
  return true;
}

// The hook is removed on its own thread (inline when that is the caller). The thread's handle
// is then let go: called on the hook thread itself, that does not wait for the thread.
void WinVHook::remove() {
  if (!installed_) return;
  installed_ = false;
  const os::HookHandle hook = std::exchange(hook_, 0);
  std::optional<MessageThread> thread = std::move(hook_thread_);
  hook_thread_.reset();
  auto removed = call_and_wait(*thread, [&] { return input_.unhook_windows_hook_ex(hook); });
  if (!removed)
    win_v_log().debug("hook not removed, its thread is gone: {}", platform_error_text(removed.error()));
  else if (!*removed)
    win_v_log().warn("UnhookWindowsHookEx failed: {}", os::system_error_text(removed->error()));
  else
    win_v_log().info("Win+V keyboard hook removed");
  thread.reset();
  if (worker_) {
    std::optional<std::thread> worker = std::move(worker_);
    worker_.reset();
    stop_win_v_worker(std::move(worker));
  }
}

// Closing the channel ends the worker once it handled what was sent. A worker that removes the
// hook itself (from the callback) is left to end on its own rather than joining itself.
void WinVHook::stop_win_v_worker(std::optional<std::thread> worker) {
  std::shared_ptr<WinVChannel> sender;
  {
    std::lock_guard lock(state_->mutex);
    sender = std::move(state_->sender);
    state_->sender.reset();
  }
  if (sender) sender->close();
  if (!worker || !worker->joinable()) return;
  if (worker->get_id() == std::this_thread::get_id())
    worker->detach();
  else
    worker->join();
}

}  // namespace qm::platform
