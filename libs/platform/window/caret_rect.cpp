#include "platform/window/caret_rect.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <variant>

#include "os/automation.h"
#include "os/com.h"
#include "os/desktop_clock.h"
#include "os/threads.h"
#include "os/windows.h"

namespace qm::platform {

namespace {

using namespace std::chrono_literals;

constexpr auto kAnswerWait = 50ms;

struct Answer {
  enum class Mark : std::uint8_t { Visible, Invisible, Absent };
  os::AccessibleLocation location;
  Mark mark = Mark::Absent;
};

// VariantToInt32: numbers that fit, and texts that read as one.
std::optional<std::int32_t> variant_to_int32(const os::PropertyValue& value) {
  if (const auto* n = std::get_if<std::int32_t>(&value)) return *n;
  if (const auto* n = std::get_if<std::uint64_t>(&value)) {
    if (*n > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
    return static_cast<std::int32_t>(*n);
  }
  const auto* text_value = std::get_if<std::string>(&value);
  if (text_value == nullptr) return std::nullopt;
  const std::string& text = *text_value;
  std::int32_t n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return n;
}

Answer ask_program(os::Automation& automation, os::Hwnd window) {
  Answer answer;
  auto object = automation.accessible_object_from_window(window, os::kObjidCaret);
  if (!object || *object == 0) return answer;
  if (auto location = automation.acc_location(*object, os::kChildidSelf)) {
    answer.location = *location;
    answer.mark = Answer::Mark::Visible;
    // A state that cannot be read leaves the caret counted as shown.
    if (auto state = automation.acc_state(*object, os::kChildidSelf))
      if (auto bits = variant_to_int32(*state); bits && (*bits & os::kStateSystemInvisible))
        answer.mark = Answer::Mark::Invisible;
  }
  automation.release_accessible(*object);
  return answer;
}

}  // namespace

// One lock for the question channel, the answers and the thread's start. The waiters and the
// thread share one condition: a question came, an answer came, the clock moved, the end began.
struct AccessibleCaret::Core {
  explicit Core(System s) : system(s) {}

  System system;
  std::mutex mutex;
  std::condition_variable changed;
  enum class Start : std::uint8_t { NotYet, Running, Failed } start = Start::NotYet;
  bool stopping = false;
  std::thread thread;
  struct Question {
    os::Hwnd window = 0;
    std::uint64_t serial = 0;
  };
  std::deque<Question> questions;
  std::uint64_t last_serial = 0;
  std::set<std::uint64_t> waiting;      // questions whose caller still waits
  std::map<std::uint64_t, Answer> answers;  // answered, for a caller that still waits
  // Set while a question is out; cleared by the thread when it has its answer, waited for or not.
  std::atomic<bool> in_flight{false};

  void run() {
    const std::int32_t joined = system.com.co_initialize_ex(os::kCoinitMultithreaded);
    for (;;) {
      Question question;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return stopping || !questions.empty(); });
        if (questions.empty()) break;
        question = questions.front();
        questions.pop_front();
      }
      const Answer answer = ask_program(system.automation, question.window);
      in_flight.store(false, std::memory_order_release);
      {
        std::lock_guard lock(mutex);
        if (waiting.contains(question.serial)) answers[question.serial] = answer;
      }
      changed.notify_all();
    }
    if (joined >= 0) system.com.co_uninitialize();
  }

  // Under `mutex`: the thread runs, started here on first use.
  bool started(const std::shared_ptr<Core>& self) {
    if (start == Start::NotYet) {
      auto made = system.threads.create_thread("accessible-caret", [self] { self->run(); });
      start = made ? Start::Running : Start::Failed;
      if (made) thread = std::move(*made);
    }
    return start == Start::Running && !stopping;
  }
};

AccessibleCaret::AccessibleCaret(System system) : core_(std::make_shared<Core>(system)) {
  // A clock that moves only when told wakes the waiters to look at it again.
  if (system.clock.mode() == os::ClockMode::kManual)
    system.clock.add_advance_listener([weak = std::weak_ptr(core_)] {
      if (auto core = weak.lock()) {
        { std::lock_guard lock(core->mutex); }
        core->changed.notify_all();
      }
    });
}

AccessibleCaret::~AccessibleCaret() { stop(); }

void AccessibleCaret::stop() {
  std::thread thread;
  {
    std::lock_guard lock(core_->mutex);
    core_->stopping = true;
    thread = std::move(core_->thread);
  }
  core_->changed.notify_all();
  if (thread.joinable()) thread.join();
}

bool AccessibleCaret::wait_until_answered(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(core_->mutex);
  return core_->changed.wait_for(lock, timeout, [&] { return !core_->in_flight.load(std::memory_order_acquire); });
}

bool AccessibleCaret::of_calling_thread(const os::Windows& windows, std::uint64_t window) const {
  return windows.get_window_thread_process_id(window).thread_id == core_->system.threads.current_thread_id();
}

std::optional<core::ScreenRect> AccessibleCaret::ask(std::uint64_t window) {
  Core& c = *core_;
  std::unique_lock lock(c.mutex);
  if (!c.started(core_)) return std::nullopt;
  // One question at a time: a caller that finds one out gets nothing rather than waiting.
  if (c.in_flight.exchange(true)) return std::nullopt;
  const std::uint64_t serial = ++c.last_serial;
  c.questions.push_back({window, serial});
  c.waiting.insert(serial);
  c.changed.notify_all();

  os::DesktopClock& clock = c.system.clock;
  const auto deadline = clock.steady_now() + kAnswerWait;
  auto settled = [&] { return c.answers.contains(serial) || c.stopping || clock.steady_now() >= deadline; };
  if (clock.mode() == os::ClockMode::kManual)
    c.changed.wait(lock, settled);
  else
    c.changed.wait_until(lock, deadline, settled);
  c.waiting.erase(serial);
  auto found = c.answers.find(serial);
  if (found == c.answers.end()) return std::nullopt;  // a late answer is dropped by the thread
  const Answer answer = found->second;
  c.answers.erase(found);
  lock.unlock();

  if (answer.mark != Answer::Mark::Visible || answer.location.width <= 0 || answer.location.height <= 0)
    return std::nullopt;
  return core::ScreenRect{answer.location.left, answer.location.top, answer.location.width, answer.location.height};
}

std::optional<core::ScreenRect> caret_rect_of_window(const os::Windows& windows, AccessibleCaret* accessible,
                                                     std::optional<std::uint64_t> window) {
  if (!window || *window == 0) return std::nullopt;
  std::uint64_t asked = *window;
  if (const std::uint32_t thread = windows.get_window_thread_process_id(*window).thread_id; thread != 0) {
    if (auto info = windows.get_gui_thread_info(thread)) {
      if (info->caret != 0 && info->caret_rect.bottom > info->caret_rect.top) {
        auto top_left = windows.client_to_screen(info->caret, {info->caret_rect.left, info->caret_rect.top});
        auto bottom_right = windows.client_to_screen(info->caret, {info->caret_rect.right, info->caret_rect.bottom});
        if (top_left && bottom_right)
          return core::saturated_rect(top_left->x, top_left->y, std::int64_t{bottom_right->x} - top_left->x,
                                      std::int64_t{bottom_right->y} - top_left->y);
      }
      if (info->focus != 0) asked = info->focus;
    }
  }
  // The window's rectangle bounds an answer when it can be read and has an area.
  std::optional<os::Rect> bounds;
  if (auto rect = windows.get_window_rect(*window); rect && rect->width() > 0 && rect->height() > 0) bounds = *rect;
  if (!accessible || accessible->of_calling_thread(windows, asked) || windows.is_hung_app_window(asked))
    return std::nullopt;
  auto caret = accessible->ask(asked);
  if (!caret) return std::nullopt;
  // A stale caret of a hidden control stands outside the window.
  const std::int64_t x = std::int64_t{caret->x} + caret->width / 2;
  const std::int64_t y = std::int64_t{caret->y} + caret->height / 2;
  if (bounds && !(x >= bounds->left && x < bounds->right && y >= bounds->top && y < bounds->bottom)) return std::nullopt;
  return caret;
}

}  // namespace qm::platform
