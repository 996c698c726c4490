#include "platform/key_capture/key_capture.h"

#include <thread>

#include "base/log.h"
#include "os/input.h"
#include "os/system_errors.h"
#include "os/threads.h"
#include "os/win_events.h"
#include "os/window_constants.h"
#include "os/windows.h"
#include "platform/key_capture/capture_keyboard_proc.h"
#include "platform/key_capture/field_pick_timer.h"
#include "platform/key_capture/foreground_hook.h"
#include "platform/key_capture/key_capture_hooks.h"
#include "platform/key_capture/key_capture_worker.h"
#include "platform/key_capture/mouse_hook.h"
#include "platform/keyboard_hook/hook_thread_priority.h"

namespace qm::platform {

namespace {

constexpr std::uint32_t kWmTimerMessage = 0x0113;

log::Logger& key_capture_log() { return log::get(kKeyCaptureLogTarget); }

// The worker's hold of a typed trigger and its closing of a query, each under the state lock.
class StateAccessForWorker final : public KeyCaptureStateAccess {
 public:
  explicit StateAccessForWorker(std::shared_ptr<KeyCaptureState> state) : state_(std::move(state)) {}

  std::optional<std::uint64_t> hold_typed_trigger(std::uint64_t window, std::uint32_t key_time,
                                                  bool is_search_trigger) override {
    KeyCaptureState& s = *state_;
    std::lock_guard lock(s.lock);
    return s.hold_offer(window, key_time, is_search_trigger);
  }

  void close_field_query(std::uint64_t id) override {
    std::lock_guard lock(state_->lock);
    if (state_->query_state != kQueryNone && state_->query_id == id) state_->query_state = kQueryNone;
  }

  bool field_query_open(std::uint64_t id) override {
    std::lock_guard lock(state_->lock);
    return state_->query_state != kQueryNone && state_->query_id == id;
  }

 private:
  std::shared_ptr<KeyCaptureState> state_;
};

// What the hook thread installed.
struct InstalledHooks {
  std::expected<os::HookHandle, std::uint32_t> keyboard = std::unexpected(0u);
  os::Hwineventhook foreground = 0;
};

InstalledHooks install_capture_hooks(const KeyCaptureSystem& system, const std::shared_ptr<KeyCaptureHooks>& hooks) {
  raise_hook_thread_priority(system.threads);
  (void)system.windows.set_thread_dpi_awareness_context(os::kDpiAwarenessContextPerMonitorAwareV2);
  InstalledHooks installed;
  os::LowLevelKeyboardProc keyboard = [hooks](int code, std::uint64_t message, const os::KbdLlHookStruct& event) {
    return capture_keyboard_proc(*hooks, code, message, event);
  };
  installed.keyboard = system.input.set_windows_hook_ex(os::kWhKeyboardLl, std::move(keyboard), 0, 0);
  if (!installed.keyboard) return installed;
  os::WinEventProc foreground = [hooks](os::Hwineventhook, std::uint32_t event, os::Hwnd window, std::int32_t,
                                        std::int32_t, std::uint32_t, std::uint32_t) {
    if (event == os::kEventSystemForeground) capture_foreground_event(*hooks, window);
  };
  auto hook = system.win_events.set_win_event_hook(os::kEventSystemForeground, os::kEventSystemForeground,
                                                   std::move(foreground), 0, 0, os::kWinEventOutOfContext);
  if (hook)
    installed.foreground = *hook;
  else
    key_capture_log().warn("foreground changes go unreported; a click elsewhere waits for a key");
  return installed;
}

void join_worker(std::thread& worker) {
  if (!worker.joinable()) return;
  if (worker.get_id() == std::this_thread::get_id())
    worker.detach();
  else
    worker.join();
}

}  // namespace

void post_capture_wake(os::Windows& windows, const KeyCaptureState& state) {
  if (state.capture_window != 0) (void)windows.post_message(state.capture_window, kCaptureWakeMessage, 0, 0);
}

struct KeyCapture::Running {
  MessageThread hook_thread;
  std::shared_ptr<KeyCaptureHooks> hooks;
  std::unique_ptr<StateAccessForWorker> access;
  std::thread worker;
  os::HookHandle keyboard_hook = 0;
  os::Hwineventhook foreground_hook = 0;
};

KeyCapture::KeyCapture(KeyCaptureSystem system, KeyCaptureHandler handler)
    : KeyCapture(system, std::move(handler), standard_key_capture_worker(system)) {}

KeyCapture::KeyCapture(KeyCaptureSystem system, KeyCaptureHandler handler, KeyCaptureWorkerBody worker)
    : system_(system),
      handler_(std::move(handler)),
      worker_(std::move(worker)),
      state_(std::make_shared<KeyCaptureState>()) {}

KeyCapture::~KeyCapture() { stop(); }

std::optional<MessageThread> KeyCapture::start_key_capture() {
  auto started = ensure_running();
  if (!started) return std::nullopt;
  return started->thread;
}

std::optional<KeyCapture::Started> KeyCapture::ensure_running() {
  std::lock_guard lock(running_mutex_);
  if (!running_) running_ = start_running();
  if (!running_) return std::nullopt;
  return Started{running_->hook_thread, running_->hooks};
}

// Everything a failed start made is taken down again before it answers, so a start that cannot
// take the keys leaves no thread behind and the callers know the keys still go to the program
// in front.
std::unique_ptr<KeyCapture::Running> KeyCapture::start_running() {
  auto thread = spawn_message_thread(system_.threads, system_.windows, "quillmere-message-thread", false);
  if (!thread) {
    key_capture_log().warn("key capture has no thread to live on: {}", platform_error_text(thread.error()));
    return nullptr;
  }
  auto [sender, receiver] = make_capture_channel();
  auto running = std::make_unique<Running>(Running{*thread, nullptr, nullptr, {}, 0, 0});
  running->access = std::make_unique<StateAccessForWorker>(state_);
  auto worker = system_.threads.create_thread(
      kKeyCaptureWorkerName, [body = worker_, receiver = std::move(receiver), access = running->access.get(),
                              handler = handler_]() mutable { body(std::move(receiver), *access, handler); });
  if (!worker) {
    key_capture_log().warn("key capture worker not started: {}", worker.error());
    stop_message_thread(*thread);
    return nullptr;
  }
  running->worker = std::move(*worker);
  {
    std::lock_guard lock(state_->lock);
    state_->worker_sender = std::move(sender);
  }
  running->hooks =
      std::make_shared<KeyCaptureHooks>(system_.windows, system_.input, system_.threads.current_process_id(), state_);
  add_message_handler(*thread, kCaptureWakeMessage, [hooks = running->hooks](std::uint64_t, std::int64_t) {
    update_mouse_hook(*hooks);
  });
  add_message_handler(*thread, kWmTimerMessage,
                      [hooks = running->hooks, weak = MessageThread::Weak(*thread)](std::uint64_t id, std::int64_t) {
                        if (id != kPickTimerId) return;
                        if (auto self = weak.lock()) on_field_pick_timer(*hooks, *self);
                      });
  auto installed = call_and_wait(*thread, [&] { return install_capture_hooks(system_, running->hooks); });
  if (!installed || !installed->keyboard) {
    if (!installed)
      key_capture_log().warn("key capture not installed, its thread went away: {}",
                             platform_error_text(installed.error()));
    else
      key_capture_log().warn("SetWindowsHookExW failed: {}", os::system_error_text(installed->keyboard.error()));
    if (installed && installed->foreground != 0)
      (void)call_and_wait(*thread, [&] { system_.win_events.unhook_win_event(installed->foreground); });
    stop_message_thread(*thread);
    {
      std::lock_guard lock(state_->lock);
      state_->worker_sender.reset();
    }
    join_worker(running->worker);
    return nullptr;
  }
  running->keyboard_hook = *installed->keyboard;
  running->foreground_hook = installed->foreground;
  {
    std::lock_guard lock(state_->lock);
    state_->capture_window = thread->hwnd();
  }
  key_capture_log().info("key capture hook installed on its own thread");
  return running;
}

void KeyCapture::stop() {
  std::unique_ptr<Running> running;
  {
    std::lock_guard lock(running_mutex_);
    running = std::move(running_);
  }
  if (!running) return;
  {
    std::lock_guard lock(state_->lock);
    state_->capturing = false;
    hold_keyboard_while_capturing(system_.input, *state_);
    state_->capture_window = 0;
  }
  (void)call_and_wait(running->hook_thread, [&] {
    remove_mouse_hook(*running->hooks);
    if (running->foreground_hook != 0) system_.win_events.unhook_win_event(running->foreground_hook);
    if (auto removed = system_.input.unhook_windows_hook_ex(running->keyboard_hook); !removed)
      key_capture_log().warn("UnhookWindowsHookEx failed: {}", os::system_error_text(removed.error()));
  });
  stop_message_thread(running->hook_thread);
  {
    std::lock_guard lock(state_->lock);
    state_->worker_sender.reset();
  }
  join_worker(running->worker);
}

KeyCaptureWorkerBody standard_key_capture_worker(const KeyCaptureSystem& system) {
  return [&input = system.input, &windows = system.windows, &processes = system.processes](
             CaptureReceiver receiver, KeyCaptureStateAccess& state, const KeyCaptureHandler& handler) {
    run_key_capture_worker(std::move(receiver), KeyCaptureWorkerContext{input, windows, processes, state, handler});
  };
}

void post_overlay_mode(const MessageThread& overlay_thread, std::function<void(std::uint8_t)> apply,
                       std::uint8_t mode) {
  (void)post_to_message_thread(overlay_thread, [apply = std::move(apply), mode] {
    if (apply) apply(mode);
  });
}

}  // namespace qm::platform
