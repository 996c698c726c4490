#include "platform/field_reader/field_reader.h"

#include "base/log.h"
#include "os/desktop_clock.h"
#include "os/threads.h"
#include "os/window_constants.h"
#include "os/windows.h"
#include "platform/field_reader/described_field.h"
#include "platform/field_reader/field_text.h"
#include "platform/foreground/foreground_apps.h"

namespace qm::platform {

namespace {

using namespace std::chrono_literals;

constexpr auto kQuietPeriod = 60ms;
constexpr auto kNotBuiltRetry = 250ms;
constexpr auto kTimeoutRetry = 500ms;

// What handling a request came to.
enum class Outcome { Described, NoField, Gone, NotReady, TimedOut };

struct Handled {
  Outcome outcome = Outcome::Gone;
  std::unique_ptr<FocusedField> field;
};

Handled failed_automation(const FocusFailure& failure) {
  return {failure.timed_out ? Outcome::TimedOut : Outcome::Gone, nullptr};
}

bool root_of_foreground_is(const os::Windows& windows, os::Hwnd window) {
  const os::Hwnd foreground = windows.get_foreground_window();
  return foreground != 0 && windows.get_ancestor(foreground, os::kGaRoot) == window;
}

Handled handle_request(AutomationContext& context, const FieldReaderHooks& hooks, const FocusRequest& request) {
  const os::Windows& windows = context.system.windows;
  const os::Hwnd window = request.window;
  if (window == 0 || !windows.is_window(window)) return {};
  const std::uint32_t process_id = windows.get_window_thread_process_id(window).process_id;
  if (process_id == 0 || windows.is_hung_app_window(window)) return {};
  if (!root_of_foreground_is(windows, window)) return {};
  if (!context.automation || !context.walker) return {};

  auto snapshot = read_focus_snapshot(*context.automation, context.focus_request);
  if (!snapshot) return failed_automation(snapshot.error());
  if (!element_in_window(windows, context.ancestor_request, *context.walker, *snapshot, window, process_id) ||
      !root_of_foreground_is(windows, window))
    return {};
  if (is_password_field(windows, *snapshot)) return {Outcome::NoField, nullptr};
  if (page_not_built(windows, *snapshot, window))
    return {request.not_ready_retried ? Outcome::NoField : Outcome::NotReady, nullptr};
  const std::optional<ControlKind> kind = control_kind_of(*snapshot);
  if (!kind) return {Outcome::NoField, nullptr};
  const std::optional<ProcessFacts> app = hooks.apps ? hooks.apps->app_of_window(window) : std::nullopt;
  if (!app) return {};
  if (!hooks.accept_app || !hooks.accept_app(app->name, *kind)) return {Outcome::NoField, nullptr};

  auto described = describe_focused_field(context, *snapshot, window, *kind, false);
  if (!described) return failed_automation(described.error());
  if (!hooks.accept_field || !hooks.accept_field(described->field)) return {Outcome::NoField, nullptr};
  described->field.has_text = read_field_text(context, *snapshot, *kind);
  return {Outcome::Described, std::make_unique<FocusedField>(std::move(described->field))};
}

void deliver(const FieldReaderHooks& hooks, FieldWatchEvent event) {
  if (hooks.deliver) hooks.deliver(std::move(event));
}

}  // namespace

bool FocusRequestChannel::send(FocusRequest request) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    items_.push_back(request);
  }
  ready_.notify_one();
  return true;
}

void FocusRequestChannel::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  ready_.notify_all();
}

void FocusRequestChannel::clock_advanced() {
  {
    std::lock_guard lock(mutex_);
    ++advances_;
  }
  ready_.notify_all();
}

std::variant<FocusRequest, FocusRequestChannel::Closed, FocusRequestChannel::TimedOut>
FocusRequestChannel::receive_until(std::optional<std::chrono::steady_clock::time_point> deadline) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!items_.empty()) {
      FocusRequest request = items_.front();
      items_.pop_front();
      return request;
    }
    if (closed_) return Closed{};
    if (deadline && clock_.steady_now() >= *deadline) return TimedOut{};
    waiting_ = true;
    advances_seen_ = advances_;
    idle_.notify_all();
    // A manual clock wakes the wait through `clock_advanced`; the machine's clock by the deadline.
    if (deadline && clock_.mode() == os::ClockMode::kRealTime)
      ready_.wait_until(lock, *deadline);
    else
      ready_.wait(lock);
    waiting_ = false;
  }
}

void FocusRequestChannel::wait_until_receiver_waits() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return ended_ || (waiting_ && items_.empty() && advances_seen_ == advances_); });
}

void FocusRequestChannel::receiver_ended() {
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  idle_.notify_all();
}

FocusRequestSender::~FocusRequestSender() {
  if (channel_) channel_->close();
  if (thread_.joinable()) thread_.join();
}

void field_reader_loop(const AutomationSystem& system, FocusRequestChannel& requests, const FieldReaderHooks& hooks) {
  std::unique_ptr<AutomationContext> context = init_ui_automation(system, hooks.apps);
  if (!context) return;
  FocusRequest pending;
  std::optional<std::chrono::steady_clock::time_point> deadline;
  for (;;) {
    auto next = requests.receive_until(deadline);
    if (std::holds_alternative<FocusRequestChannel::Closed>(next)) return;
    if (auto* request = std::get_if<FocusRequest>(&next)) {
      // A newer request replaces the pending one, retry flags and all, and waits its own quiet.
      pending = *request;
      deadline = system.clock.steady_now() + kQuietPeriod;
      continue;
    }
    deadline.reset();
    if (!hooks.generation || pending.generation != hooks.generation->load()) continue;
    Handled handled = handle_request(*context, hooks, pending);
    switch (handled.outcome) {
      case Outcome::Described:
        deliver(hooks, {FieldWatchEvent::Found{pending.generation, pending.window, std::move(handled.field)}});
        break;
      case Outcome::NoField: deliver(hooks, {FieldWatchEvent::NoField{pending.generation}}); break;
      case Outcome::Gone: break;
      case Outcome::NotReady:
        pending.not_ready_retried = true;
        deadline = system.clock.steady_now() + kNotBuiltRetry;
        break;
      case Outcome::TimedOut:
        if (pending.timeout_retried) break;
        pending.timeout_retried = true;
        deadline = system.clock.steady_now() + kTimeoutRetry;
        break;
    }
  }
}

std::optional<FocusRequestSender> start_field_reader(const AutomationSystem& system, FieldReaderHooks hooks) {
  auto channel = std::make_shared<FocusRequestChannel>(system.clock);
  if (system.clock.mode() == os::ClockMode::kManual)
    system.clock.add_advance_listener([weak = std::weak_ptr(channel)] {
      if (auto alive = weak.lock()) alive->clock_advanced();
    });
  auto started = system.threads.create_thread("quillmere-field-reader", [system, channel, hooks = std::move(hooks)] {
    field_reader_loop(system, *channel, hooks);
    channel->close();
    channel->receiver_ended();
  });
  if (!started) {
    field_reader_log().warn("field reader not started: {}", started.error());
    return std::nullopt;
  }
  return FocusRequestSender(std::move(channel), std::move(*started));
}

}  // namespace qm::platform
