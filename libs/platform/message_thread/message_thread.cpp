#include "platform/message_thread/message_thread.h"

#include <atomic>
#include <deque>
#include <exception>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "base/expected_macros.h"
#include "base/log.h"
#include "base/random.h"
#include "os/system_errors.h"
#include "os/threads.h"
#include "os/window_constants.h"
#include "os/windows.h"
#include "platform/message_thread/one_shot.h"
#include "platform/message_thread/panic_text.h"

namespace qm::platform {

namespace {

constexpr std::string_view kLogTarget = "quillmere_platform_windows::message_thread";

log::Logger& logger() { return log::get(kLogTarget); }

PlatformError win32(const char* call, std::uint32_t last_error) {
  return PlatformError::win32(call, hresult_from_last_error(static_cast<std::int32_t>(last_error)));
}

std::int64_t new_wake_token() {
  std::int64_t token = 0;
  while (token == 0) fill_random({reinterpret_cast<std::uint8_t*>(&token), sizeof token});
  return token;
}

}  // namespace

// What the handle and the running thread share. The thread holds it for its whole life, so the
// window's user data may point at it while the window exists.
struct MessageThread::Core {
  Core(os::Windows& w, os::Threads& t, std::string n) : windows(w), threads(t), name(std::move(n)) {}

  os::Windows& windows;
  os::Threads& threads;
  const std::string name;
  // The job message's lparam: only the loop and its posters know it.
  const std::int64_t wake_token = new_wake_token();
  // Set by the thread before it reports; fixed afterwards.
  os::Hwnd hwnd = 0;
  std::uint32_t thread_id = 0;

  std::shared_mutex handlers_mutex;
  std::unordered_map<std::uint32_t, std::vector<std::shared_ptr<const MessageHandler>>> handlers;

  // One lock covers the queue, "stopping" and whether a wake is on its way, so that a post either
  // lands in the queue before the stop or is refused.
  std::mutex jobs_mutex;
  std::deque<Job> jobs;
  bool wake_pending = false;
  std::atomic<bool> stopping{false};

  // The message thread's own.
  std::set<std::uint64_t> timers;
  bool quit_posted = false;
  bool panicked = false;
};

struct MessageThread::Handle {
  Handle(std::shared_ptr<Core> c, std::thread t) : core(std::move(c)), join(std::move(t)) {}
  ~Handle() { stop(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  void stop();

  std::shared_ptr<Core> core;
  std::mutex join_mutex;
  std::optional<std::thread> join;
};

MessageThread::MessageThread(std::shared_ptr<Handle> handle) : handle_(std::move(handle)) {}

std::optional<MessageThread> MessageThread::Weak::lock() const {
  auto handle = handle_.lock();
  if (!handle) return std::nullopt;
  return MessageThread(std::move(handle));
}
std::uint64_t MessageThread::hwnd() const { return handle_->core->hwnd; }
std::uint32_t MessageThread::thread_id() const { return handle_->core->thread_id; }
MessageThread::Core& MessageThread::core() const { return *handle_->core; }
MessageThread::Handle& MessageThread::handle() const { return *handle_; }

namespace {

using Core = MessageThread::Core;

// The jobs queued when the loop woke run in order; what is posted meanwhile wakes the loop
// again, so window messages are not starved. A job that throws ends the thread: the rest of the
// batch is dropped unrun, which answers their callers.
void run_jobs(Core& core) {
  std::deque<Job> batch;
  {
    std::lock_guard lock(core.jobs_mutex);
    core.wake_pending = false;
    batch.swap(core.jobs);
  }
  while (!batch.empty()) {
    Job job = std::move(batch.front());
    batch.pop_front();
    try {
      job();
    } catch (...) {
      logger().error("a job panicked on message thread \"{}\" and ended it: {}", core.name,
                     panic_text(std::current_exception()));
      core.panicked = true;
      return;
    }
  }
}

std::vector<std::shared_ptr<const MessageHandler>> handlers_for(Core& core, std::uint32_t message) {
  std::shared_lock lock(core.handlers_mutex);
  auto it = core.handlers.find(message);
  if (it == core.handlers.end()) return {};
  return it->second;
}

// The window procedure of every message window. The handlers run on a copy of their list, so
// a handler may add handlers; WM_CLOSE closes the window only when the program is stopping it.
std::int64_t message_window_proc(os::Windows& windows, os::Hwnd hwnd, std::uint32_t message, std::uint64_t wparam,
                                 std::int64_t lparam) {
  auto data = windows.get_window_long(hwnd, os::kGwlpUserData);
  Core* core = data && *data ? reinterpret_cast<Core*>(*data) : nullptr;
  auto handlers = core ? handlers_for(*core, message) : std::vector<std::shared_ptr<const MessageHandler>>{};
  for (const auto& handler : handlers) {
    try {
      (*handler)(wparam, lparam);
    } catch (...) {
      logger().error("a handler of message {:#x} panicked on message thread \"{}\" and ended it: {}", message,
                     core->name, panic_text(std::current_exception()));
      core->panicked = true;
      return 0;
    }
  }
  switch (message) {
    case os::kWmDestroy:
      (void)windows.set_window_long(hwnd, os::kGwlpUserData, 0);
      if (core) core->quit_posted = true;
      windows.post_quit_message(0);
      return 0;
    case os::kWmQueryEndSession:
      return 1;
    case os::kWmClose:
      if (core && !core->stopping) {
        logger().debug("ignored a close request the program did not make");
        return 0;
      }
      (void)windows.destroy_window(hwnd);
      return 0;
    default:
      return handlers.empty() ? windows.def_window_proc(hwnd, message, wparam, lparam) : 0;
  }
}

using Report = std::expected<std::pair<os::Hwnd, std::uint32_t>, PlatformError>;

std::expected<os::Hwnd, PlatformError> create_message_window(os::Windows& windows, bool top_level) {
  auto registered = windows.register_class(
      {kMessageWindowClass, 0, [&windows](os::Hwnd hwnd, std::uint32_t message, std::uint64_t wparam, std::int64_t lparam) {
         return message_window_proc(windows, hwnd, message, wparam, lparam);
       }});
  if (!registered && registered.error() != os::kErrorClassAlreadyExists)
    return std::unexpected(win32("RegisterClassW", registered.error()));
  os::WindowRequest wanted;
  wanted.class_name = kMessageWindowClass;
  wanted.title = kMessageWindowClass;
  if (top_level) {
    wanted.style = os::kWsPopup;
    wanted.ex_style = os::kWsExNoActivate | os::kWsExToolWindow;
  } else {
    wanted.parent = os::kHwndMessage;
  }
  QM_ASSIGN_OR_RETURN(auto window, windows.create_window(wanted),
                      [](std::uint32_t code) { return win32("CreateWindowExW", code); });
  return window;
}

// One message that is neither a job message nor the quit: a timer the program did not set and
// a message for a window that died are logged and dropped.
void handle_message(Core& core, const os::Msg& msg) {
  if (msg.hwnd == 0 && msg.message == kJobMessage) {
    if (msg.wparam == 0 && msg.lparam == core.wake_token) return run_jobs(core);
    logger().debug("ignored a job message the program did not post (wparam {:#x}, lparam {:#x})", msg.wparam,
                   static_cast<std::uint64_t>(msg.lparam));
    return;
  }
  if (msg.message == os::kWmTimer && msg.hwnd == core.hwnd && !core.timers.contains(msg.wparam)) {
    logger().debug("ignored a timer message for timer {} that the program did not set", msg.wparam);
    return;
  }
  core.windows.translate_message(msg);
  if (!core.windows.dispatch_message(msg))
    logger().debug("ignored message {:#x} for window {:#x}, which no longer exists", msg.message, msg.hwnd);
}

void run_loop(Core& core) {
  os::Msg msg;
  for (;;) {
    int got = core.windows.get_message(msg, 0, 0, 0);
    if (got < 0) return;
    if (got == 0) {
      if (core.quit_posted) return;
      logger().debug("ignored a quit message the program did not post");
      continue;
    }
    handle_message(core, msg);
    if (core.panicked) return;
  }
}

// After the loop: the queue closes first, then what is still in it is dropped unrun (only a
// panic leaves jobs behind), and the window goes if a panic left it.
void end_thread(Core& core) {
  std::deque<Job> dropped;
  {
    std::lock_guard lock(core.jobs_mutex);
    core.stopping = true;
    dropped.swap(core.jobs);
  }
  dropped.clear();
  if (core.windows.is_window(core.hwnd)) {
    (void)core.windows.set_window_long(core.hwnd, os::kGwlpUserData, 0);
    (void)core.windows.destroy_window(core.hwnd);
  }
  os::Msg msg;
  while (core.windows.peek_message(msg, 0, kJobMessage, kJobMessage, os::kPmRemove)) {
  }
}

void run_message_thread_body(std::shared_ptr<Core> core, OneShot<Report>::Sender report, bool top_level) {
  auto window = create_message_window(core->windows, top_level);
  if (!window) return report.send(std::unexpected(std::move(window.error())));
  core->hwnd = *window;
  core->thread_id = core->threads.current_thread_id();
  (void)core->windows.set_window_long(core->hwnd, os::kGwlpUserData, reinterpret_cast<std::int64_t>(core.get()));
  report.send(std::pair{core->hwnd, core->thread_id});
  run_loop(*core);
  end_thread(*core);
}

}  // namespace

std::expected<MessageThread, PlatformError> spawn_message_thread(os::Threads& threads, os::Windows& windows,
                                                                 std::string name, bool top_level) {
  auto core = std::make_shared<Core>(windows, threads, name);
  OneShot<Report> channel;
  auto thread = threads.create_thread(std::move(name), [core, sender = channel.sender(), top_level]() mutable {
    run_message_thread_body(core, std::move(sender), top_level);
  });
  if (!thread) return std::unexpected(PlatformError::other(fmt::format("message thread could not be spawned: {}", thread.error())));
  auto report = channel.receive();
  if (!report || !*report) {
    thread->join();
    if (!report) return std::unexpected(PlatformError::other("message thread ended before creating its window"));
    return std::unexpected(std::move(report->error()));
  }
  return MessageThread(std::make_shared<MessageThread::Handle>(std::move(core), std::move(*thread)));
}

std::expected<void, PlatformError> post_to_message_thread(const MessageThread& thread, Job job) {
  Core& core = thread.core();
  std::unique_lock lock(core.jobs_mutex);
  if (core.stopping) {
    lock.unlock();
    job = nullptr;
    return std::unexpected(PlatformError::other("message thread is stopping"));
  }
  core.jobs.push_back(std::move(job));
  if (core.wake_pending) return {};
  auto posted = core.windows.post_thread_message(core.thread_id, kJobMessage, 0, core.wake_token);
  if (!posted) {
    Job back = std::move(core.jobs.back());
    core.jobs.pop_back();
    lock.unlock();
    back = nullptr;
    return std::unexpected(win32("PostThreadMessageW", posted.error()));
  }
  core.wake_pending = true;
  return {};
}

namespace {

// Tells the waiting caller, when the job is destroyed, whether it ran. Destroyed last of the
// job's parts, so the caller returns only when nothing of the job touches its frame any more.
struct Completion {
  explicit Completion(OneShot<bool>::Sender s) : sender(std::move(s)) {}
  Completion(Completion&&) noexcept = default;
  ~Completion() {
    if (ran) sender.send(true);
  }
  OneShot<bool>::Sender sender;
  bool ran = false;
};

struct CallJob {
  Completion completion;
  std::move_only_function<void()> work;
  void operator()() {
    work();
    completion.ran = true;
  }
};

}  // namespace

std::expected<void, PlatformError> run_on_message_thread(const MessageThread& thread,
                                                         std::move_only_function<void()> work) {
  if (on_message_thread(thread)) {
    work();
    return {};
  }
  OneShot<bool> reply;
  auto posted = post_to_message_thread(thread, CallJob{Completion(reply.sender()), std::move(work)});
  if (!posted) return posted;
  if (!reply.receive()) return std::unexpected(PlatformError::other("message thread stopped before completing the call"));
  return {};
}

void add_message_handler(const MessageThread& thread, std::uint32_t message, MessageHandler handler) {
  Core& core = thread.core();
  std::unique_lock lock(core.handlers_mutex);
  core.handlers[message].push_back(std::make_shared<const MessageHandler>(std::move(handler)));
}

std::expected<void, PlatformError> set_message_timer(const MessageThread& thread, std::uint64_t id,
                                                     std::uint32_t elapse_ms) {
  Core& core = thread.core();
  auto set = call_and_wait(thread, [&]() -> std::expected<void, std::uint32_t> {
    auto done = core.windows.set_timer(core.hwnd, id, elapse_ms);
    if (done) core.timers.insert(id);
    return done;
  });
  QM_TRY(set);
  // The timer calls report the last error itself, not its HRESULT form.
  if (!*set) return std::unexpected(PlatformError::win32("SetTimer", static_cast<std::int32_t>(set->error())));
  return {};
}

std::expected<void, PlatformError> kill_message_timer(const MessageThread& thread, std::uint64_t id) {
  Core& core = thread.core();
  auto killed = call_and_wait(thread, [&]() -> std::expected<void, std::uint32_t> {
    core.timers.erase(id);
    return core.windows.kill_timer(core.hwnd, id);
  });
  QM_TRY(killed);
  if (!*killed) return std::unexpected(PlatformError::win32("KillTimer", static_cast<std::int32_t>(killed->error())));
  return {};
}

bool on_message_thread(const MessageThread& thread) {
  const Core& core = thread.core();
  return core.threads.current_thread_id() == core.thread_id;
}

void MessageThread::Handle::stop() {
  {
    std::lock_guard lock(core->jobs_mutex);
    core->stopping = true;
  }
  std::optional<std::thread> thread;
  {
    std::lock_guard lock(join_mutex);
    thread.swap(join);
  }
  if (!thread) return;
  if (auto closed = core->windows.post_message(core->hwnd, os::kWmClose, 0, 0); !closed)
    logger().warn("message window could not be closed: {}", platform_error_text(win32("PostMessageW", closed.error())));
  // The last handle may go on the message thread itself (a job that drops it): the thread
  // cannot wait for itself, so it is left to end on its own.
  if (thread->get_id() == std::this_thread::get_id()) return thread->detach();
  thread->join();
}

void stop_message_thread(const MessageThread& thread) { thread.handle().stop(); }

}  // namespace qm::platform
