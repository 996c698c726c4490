#include <algorithm>

#include "base/check.h"
#include "base/utf16.h"
#include "os/desktop_clock.h"
#include "os/simulated/simulated_monitors.h"
#include "os/simulated/simulated_windows.h"
#include "os/simulated/simulated_windows_core.h"
#include "os/system_errors.h"
#include "os/simulated/thread_ids.h"
#include "os/window_constants.h"

// The message queues of the simulated desktop: posting, sending, taking messages, timers, and
// what a thread's end takes down.
namespace qm::os {

namespace {

// Timers shorter than this run at this period (USER_TIMER_MINIMUM).
constexpr std::uint32_t kMinimumTimerPeriod = 10;
// How often a waiter for idleness looks again when only the real-time clock could change things.
constexpr auto kIdleRecheck = std::chrono::milliseconds(5);

}  // namespace

ThreadQueue* SimulatedWindows::Core::queue_of(std::uint32_t thread_id) {
  auto it = queues.find(thread_id);
  return it == queues.end() ? nullptr : it->second.get();
}

const ThreadQueue* SimulatedWindows::Core::queue_of(std::uint32_t thread_id) const {
  auto it = queues.find(thread_id);
  return it == queues.end() ? nullptr : it->second.get();
}

ThreadQueue& SimulatedWindows::Core::own_queue(std::uint32_t thread_id) {
  QM_CHECK(thread_id == current_thread_id(), "only a thread makes its own message queue");
  if (ThreadQueue* queue = queue_of(thread_id)) return *queue;
  auto [it, added] = queues.emplace(thread_id, std::make_unique<ThreadQueue>(thread_id));
  at_current_thread_exit([weak = weak_from_this(), thread_id] {
    if (auto core = weak.lock()) core->thread_ended(thread_id);
  });
  return *it->second;
}

// A thread that ends takes its windows and its queue with it; senders waiting for it are told.
void SimulatedWindows::Core::thread_ended(std::uint32_t thread_id) {
  std::lock_guard lock(mutex);
  remove_windows(table.of_thread(thread_id));
  if (auto it = queues.find(thread_id); it != queues.end()) {
    for (auto& sent : it->second->sent) sent->state = SentMessage::State::kFailed;
    std::erase_if(win_event_hooks, [&](const auto& entry) { return entry.second.owner_thread == thread_id; });
    queues.erase(it);
  }
  input.erase(thread_id);
  std::erase_if(attachments, [&](const auto& pair) { return pair.first == thread_id || pair.second == thread_id; });
  changed.notify_all();
}

void SimulatedWindows::Core::wake(ThreadQueue& queue) {
  queue.wake.notify_all();
  changed.notify_all();
}

bool SimulatedWindows::Core::run_one_sent(std::unique_lock<std::mutex>& lock, ThreadQueue& queue) {
  if (queue.sent.empty()) return false;
  auto item = queue.sent.front();
  queue.sent.pop_front();
  item->state = SentMessage::State::kRunning;
  WindowProc proc;
  if (const WindowRecord* w = table.find(item->hwnd)) proc = w->proc;
  lock.unlock();
  std::int64_t result = 0;
  try {
    if (item->call)
      result = item->call();
    else if (proc)
      result = proc(item->hwnd, item->message, item->wparam, item->lparam);
  } catch (...) {
    lock.lock();
    item->state = SentMessage::State::kFailed;
    changed.notify_all();
    throw;
  }
  lock.lock();
  item->result = result;
  item->state = SentMessage::State::kDone;
  changed.notify_all();
  return true;
}

std::optional<std::uint64_t> SimulatedWindows::Core::next_due(std::uint32_t thread_id) const {
  std::optional<std::uint64_t> due;
  for (const auto& [key, timer] : timers)
    if (timer.thread_id == thread_id && (!due || timer.due < *due)) due = timer.due;
  return due;
}

Hwnd SimulatedWindows::Core::to_paint(std::uint32_t thread_id, const std::function<bool(Hwnd)>& wanted) const {
  for (Hwnd window : table.of_thread(thread_id)) {
    const WindowRecord* w = table.find(window);
    if (w && w->update && !w->destroying && wanted(window)) return window;
  }
  return 0;
}

bool SimulatedWindows::Core::deliverable(const ThreadQueue& queue, std::uint64_t now) const {
  if (!queue.sent.empty() || !queue.win_events.empty() || !queue.posted.empty() || queue.quit) return true;
  if (to_paint(queue.thread_id, [](Hwnd) { return true; })) return true;
  auto due = next_due(queue.thread_id);
  return due && *due <= now;
}

bool SimulatedWindows::Core::idle(std::uint64_t now) const {
  for (const auto& [id, queue] : queues) {
    if (!queue->pumping) continue;
    if (!queue->waiting || deliverable(*queue, now)) return false;
  }
  return true;
}

bool SimulatedWindows::Core::known_thread(std::uint32_t thread_id) const {
  return queues.contains(thread_id) || foreign_threads.contains(thread_id);
}

std::expected<void, std::uint32_t> SimulatedWindows::post_message(Hwnd window, std::uint32_t message,
                                                                  std::uint64_t wparam, std::int64_t lparam) {
  if (window == 0) return post_thread_message(current_thread_id(), message, wparam, lparam);
  Msg msg{window, message, wparam, lparam, clock_.tick_count(), monitors_.cursor()};
  std::lock_guard lock(core_->mutex);
  WindowRecord* w = core_->table.find(window);
  if (!w) return std::unexpected(kErrorInvalidWindowHandle);
  if (w->foreign) {
    w->received.push_back(msg);
    return {};
  }
  ThreadQueue* queue = core_->queue_of(w->thread_id);
  if (!queue) return std::unexpected(kErrorInvalidWindowHandle);
  if (queue->posted.size() >= kPostedMessageQuota) return std::unexpected(kErrorNotEnoughQuota);
  queue->posted.push_back(msg);
  core_->wake(*queue);
  return {};
}

std::expected<void, std::uint32_t> SimulatedWindows::post_thread_message(std::uint32_t thread_id,
                                                                         std::uint32_t message, std::uint64_t wparam,
                                                                         std::int64_t lparam) {
  Msg msg{0, message, wparam, lparam, clock_.tick_count(), monitors_.cursor()};
  const std::uint32_t self = current_thread_id();
  std::lock_guard lock(core_->mutex);
  if (core_->foreign_threads.contains(thread_id)) {
    core_->foreign_thread_messages[thread_id].push_back(msg);
    return {};
  }
  ThreadQueue* queue = thread_id == self ? &core_->own_queue(self) : core_->queue_of(thread_id);
  if (!queue) return std::unexpected(kErrorInvalidThreadId);
  if (queue->posted.size() >= kPostedMessageQuota) return std::unexpected(kErrorNotEnoughQuota);
  queue->posted.push_back(msg);
  core_->wake(*queue);
  return {};
}

std::int64_t SimulatedWindows::send_message(Hwnd window, std::uint32_t message, std::uint64_t wparam,
                                            std::int64_t lparam) {
  return send(window, message, wparam, lparam, std::nullopt).value_or(0);
}

std::expected<std::int64_t, std::uint32_t> SimulatedWindows::send_message_timeout(Hwnd window, std::uint32_t message,
                                                                                std::uint64_t wparam,
                                                                                std::int64_t lparam, std::uint32_t flags,
                                                                                std::uint32_t timeout_ms) {
  if (!is_window(window)) return std::unexpected(kErrorInvalidWindowHandle);
  const bool hung = is_hung_app_window(window);
  if (hung && (flags & kSmtoAbortIfHung)) return std::unexpected(kErrorTimeout);
  bool foreign = false;
  std::int64_t text_length = 0;
  {
    std::lock_guard lock(core_->mutex);
    WindowRecord* w = core_->table.find(window);
    if (!w) return std::unexpected(kErrorInvalidWindowHandle);
    foreign = w->foreign;
    if (foreign && !hung) {
      w->received.push_back(Msg{window, message, wparam, lparam, clock_.tick_count(), monitors_.cursor()});
      text_length = static_cast<std::int64_t>(utf16_from_utf8(w->title).size());
    }
  }
  if (foreign) {
    if (hung) {
      clock_.sleep_for(std::chrono::milliseconds(timeout_ms));
      return std::unexpected(kErrorTimeout);
    }
    return message == kWmGetTextLength ? text_length : 0;
  }
  auto answer = send(window, message, wparam, lparam, std::chrono::milliseconds(timeout_ms));
  if (!answer) return std::unexpected(kErrorTimeout);
  return *answer;
}

std::optional<std::int64_t> SimulatedWindows::system_send(Hwnd window, std::uint32_t message, std::uint64_t wparam,
                                                          std::int64_t lparam, std::chrono::milliseconds timeout) {
  return send(window, message, wparam, lparam, timeout);
}

// A send to a window of the calling thread calls its procedure at once. A send to another
// thread waits in that thread's queue until the thread looks at its queue; meanwhile the sender
// handles what is sent to it, so two threads sending to each other do not lock up.
std::optional<std::int64_t> SimulatedWindows::send(Hwnd window, std::uint32_t message, std::uint64_t wparam,
                                                   std::int64_t lparam,
                                                   std::optional<std::chrono::milliseconds> timeout) {
  const std::uint32_t self = current_thread_id();
  Msg msg{window, message, wparam, lparam, clock_.tick_count(), monitors_.cursor()};
  std::unique_lock lock(core_->mutex);
  WindowRecord* w = core_->table.find(window);
  if (!w) return std::nullopt;
  if (w->foreign) {
    w->received.push_back(msg);
    return message == kWmQueryEndSession ? 1 : 0;
  }
  if (w->thread_id == self) {
    WindowProc proc = w->proc;
    lock.unlock();
    return proc ? proc(window, message, wparam, lparam) : 0;
  }
  const std::uint32_t owner = w->thread_id;
  ThreadQueue* target = core_->queue_of(owner);
  if (!target) return std::nullopt;
  auto item = std::make_shared<SentMessage>(SentMessage{window, message, wparam, lparam, 0, SentMessage::State::kQueued, {}});
  return await_sent(lock, owner, std::move(item), timeout);
}

void SimulatedWindows::broadcast_setting_change(std::string_view area, std::chrono::milliseconds timeout) {
  const std::string text(area);
  std::vector<Hwnd> top_level;
  {
    std::lock_guard lock(core_->mutex);
    top_level = core_->table.z_order();
  }
  for (Hwnd window : top_level)
    (void)send(window, kWmSettingChange, 0, reinterpret_cast<std::int64_t>(text.c_str()), timeout);
}

std::optional<std::int64_t> SimulatedWindows::system_call(std::uint32_t thread_id, std::function<std::int64_t()> call,
                                                          std::chrono::milliseconds timeout) {
  if (thread_id == current_thread_id()) return call();
  std::unique_lock lock(core_->mutex);
  if (!core_->queue_of(thread_id)) return std::nullopt;
  auto item = std::make_shared<SentMessage>();
  item->call = std::move(call);
  return await_sent(lock, thread_id, std::move(item), timeout);
}

bool SimulatedWindows::has_queue(std::uint32_t thread_id) const {
  std::lock_guard lock(core_->mutex);
  return core_->queue_of(thread_id) != nullptr;
}

std::optional<std::int64_t> SimulatedWindows::await_sent(std::unique_lock<std::mutex>& lock, std::uint32_t owner,
                                                         std::shared_ptr<SentMessage> item,
                                                         std::optional<std::chrono::milliseconds> timeout) {
  const std::uint32_t self = current_thread_id();
  ThreadQueue* target = core_->queue_of(owner);
  target->sent.push_back(item);
  core_->wake(*target);
  ThreadQueue* own = core_->queue_of(self);
  auto deadline = std::chrono::steady_clock::now() + timeout.value_or(std::chrono::milliseconds(0));
  auto pending = [&] {
    return item->state == SentMessage::State::kQueued || item->state == SentMessage::State::kRunning;
  };
  while (pending()) {
    if (own && core_->run_one_sent(lock, *own)) continue;
    if (!timeout) {
      core_->changed.wait(lock);
      continue;
    }
    if (core_->changed.wait_until(lock, deadline) == std::cv_status::timeout && pending()) {
      if (ThreadQueue* still = core_->queue_of(owner)) std::erase(still->sent, item);
      return std::nullopt;
    }
  }
  if (item->state != SentMessage::State::kDone) return std::nullopt;
  return item->result;
}

std::optional<Msg> SimulatedWindows::next_message(std::unique_lock<std::mutex>& lock, Hwnd filter,
                                                  std::uint32_t first, std::uint32_t last, bool remove) {
  ThreadQueue& queue = core_->own_queue(current_thread_id());
  while (core_->run_one_sent(lock, queue) || core_->run_one_win_event(lock, queue)) {
  }
  const std::uint64_t now = clock_.tick_count64();
  auto for_filter = [&](Hwnd hwnd) { return filter == 0 || (hwnd != 0 && core_->table.is_self_or_descendant(hwnd, filter)); };
  for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
    bool wanted = it->message == kWmQuit || in_range(it->message, first, last);
    if (!wanted || !for_filter(it->hwnd)) continue;
    Msg msg = *it;
    if (remove) queue.posted.erase(it);
    queue.last_message_time = msg.time;
    return msg;
  }
  if (queue.quit) {
    Msg msg{0, kWmQuit, static_cast<std::uint64_t>(static_cast<std::int64_t>(*queue.quit)), 0,
            static_cast<std::uint32_t>(now), monitors_.cursor()};
    if (remove) queue.quit.reset();
    return msg;
  }
  // WM_PAINT stays until the window is validated.
  if (in_range(kWmPaint, first, last)) {
    if (Hwnd window = core_->to_paint(queue.thread_id, for_filter))
      return Msg{window, kWmPaint, 0, 0, static_cast<std::uint32_t>(now), monitors_.cursor()};
  }
  if (!in_range(kWmTimer, first, last)) return std::nullopt;
  Timer* soonest = nullptr;
  Hwnd soonest_window = 0;
  std::uint64_t soonest_id = 0;
  for (auto& [key, timer] : core_->timers) {
    if (timer.thread_id != queue.thread_id || timer.due > now || !for_filter(key.first)) continue;
    if (!soonest || timer.due < soonest->due) soonest = &timer, soonest_window = key.first, soonest_id = key.second;
  }
  if (!soonest) return std::nullopt;
  if (remove) soonest->due = now + soonest->elapse;
  Msg msg{soonest_window, kWmTimer, soonest_id, 0, static_cast<std::uint32_t>(now), monitors_.cursor()};
  queue.last_message_time = msg.time;
  return msg;
}

int SimulatedWindows::get_message(Msg& msg, Hwnd filter, std::uint32_t first, std::uint32_t last) {
  std::unique_lock lock(core_->mutex);
  if (filter && !core_->table.find(filter)) return -1;
  ThreadQueue& queue = core_->own_queue(current_thread_id());
  queue.pumping = true;
  for (;;) {
    if (auto next = next_message(lock, filter, first, last, true)) {
      msg = *next;
      if (next->message != kWmQuit) return 1;
      queue.pumping = false;
      core_->changed.notify_all();
      return 0;
    }
    queue.waiting = true;
    core_->changed.notify_all();
    auto due = core_->next_due(queue.thread_id);
    if (clock_.mode() == ClockMode::kRealTime && due)
      queue.wake.wait_until(lock, clock_.steady_time_of(*due));
    else
      queue.wake.wait(lock);
    queue.waiting = false;
  }
}

bool SimulatedWindows::peek_message(Msg& msg, Hwnd filter, std::uint32_t first, std::uint32_t last,
                                    std::uint32_t remove) {
  std::unique_lock lock(core_->mutex);
  if (filter && !core_->table.find(filter)) return false;
  auto next = next_message(lock, filter, first, last, (remove & kPmRemove) != 0);
  if (!next) return false;
  msg = *next;
  return true;
}

bool SimulatedWindows::translate_message(const Msg& msg) {
  std::function<bool(const Msg&)> translator;
  {
    std::lock_guard lock(core_->mutex);
    translator = core_->translator;
  }
  return translator && translator(msg);
}

void SimulatedWindows::set_translator(std::function<bool(const Msg&)> translator) {
  std::lock_guard lock(core_->mutex);
  core_->translator = std::move(translator);
}

std::expected<std::int64_t, std::uint32_t> SimulatedWindows::dispatch_message(const Msg& msg) {
  if (msg.hwnd == 0) return 0;
  WindowProc proc;
  {
    std::lock_guard lock(core_->mutex);
    const WindowRecord* w = core_->table.find(msg.hwnd);
    if (!w) return std::unexpected(kErrorInvalidWindowHandle);
    if (w->thread_id != current_thread_id()) return std::unexpected(kErrorWindowOfOtherThread);
    proc = w->proc;
  }
  return proc ? proc(msg.hwnd, msg.message, msg.wparam, msg.lparam) : 0;
}

void SimulatedWindows::post_quit_message(int exit_code) {
  std::lock_guard lock(core_->mutex);
  ThreadQueue& queue = core_->own_queue(current_thread_id());
  queue.quit = exit_code;
  core_->wake(queue);
}

std::uint32_t SimulatedWindows::get_message_time() const {
  std::lock_guard lock(core_->mutex);
  const ThreadQueue* queue = core_->queue_of(current_thread_id());
  return queue ? queue->last_message_time : 0;
}

std::uint32_t SimulatedWindows::get_tick_count() const { return clock_.tick_count(); }

std::expected<void, std::uint32_t> SimulatedWindows::set_timer(Hwnd window, std::uint64_t id, std::uint32_t elapse_ms) {
  const std::uint64_t now = clock_.tick_count64();
  std::lock_guard lock(core_->mutex);
  const WindowRecord* w = core_->table.find(window);
  if (!w) return std::unexpected(kErrorInvalidWindowHandle);
  if (w->foreign || w->thread_id != current_thread_id()) return std::unexpected(kErrorAccessDenied);
  if (core_->timer_failure) return std::unexpected(*core_->timer_failure);
  std::uint32_t period = std::clamp<std::uint32_t>(elapse_ms, kMinimumTimerPeriod, 0x7FFFFFFF);
  core_->timers[{window, id}] = Timer{w->thread_id, period, now + period};
  return {};
}

std::expected<void, std::uint32_t> SimulatedWindows::kill_timer(Hwnd window, std::uint64_t id) {
  std::lock_guard lock(core_->mutex);
  const WindowRecord* w = core_->table.find(window);
  if (!w) return std::unexpected(kErrorInvalidWindowHandle);
  if (core_->timers.erase({window, id}) == 0) return std::unexpected(kErrorInvalidParameter);
  return {};
}

std::vector<Msg> SimulatedWindows::queued_messages(std::uint32_t thread_id) const {
  std::lock_guard lock(core_->mutex);
  const ThreadQueue* queue = core_->queue_of(thread_id);
  if (!queue) return {};
  return {queue->posted.begin(), queue->posted.end()};
}

bool SimulatedWindows::wait_until_idle(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(core_->mutex);
  while (!core_->idle(clock_.tick_count64())) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    core_->changed.wait_for(lock, kIdleRecheck);
  }
  return true;
}

bool SimulatedWindows::wait_for_thread_exit(std::uint32_t thread_id, std::chrono::milliseconds timeout) {
  std::unique_lock lock(core_->mutex);
  return core_->changed.wait_for(lock, timeout, [&] { return !core_->queues.contains(thread_id); });
}

}  // namespace qm::os
