#include "platform/automation/urgent_reader.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <thread>

#include "base/log.h"
#include "os/automation.h"
#include "os/desktop_clock.h"
#include "os/threads.h"
#include "os/window_constants.h"
#include "os/windows.h"
#include "platform/browser_window/render_widgets.h"
#include "platform/foreground/foreground_apps.h"

namespace qm::platform {

namespace {

// The shell's desktop and folder windows, where a focused file or button takes no text.
constexpr std::array<std::string_view, 4> kShellRoots = {"Progman", "WorkerW", "CabinetWClass", "ExploreWClass"};
constexpr std::array<std::int32_t, 12> kNotTextControls = {
    os::kUiaButtonControlType,   os::kUiaCheckBoxControlType, os::kUiaHyperlinkControlType,
    os::kUiaListItemControlType, os::kUiaListControlType,     os::kUiaMenuControlType,
    os::kUiaMenuBarControlType,  os::kUiaMenuItemControlType, os::kUiaRadioButtonControlType,
    os::kUiaTreeControlType,     os::kUiaTreeItemControlType, os::kUiaSplitButtonControlType};

bool is_chromium_window(std::string_view root_class) {
  return root_class.size() >= 16 && root_class.starts_with("Chrome_WidgetWin");
}

bool contains(auto const& list, const auto& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

PasteFocus verdict_of(std::string_view root_class, const FocusSnapshot& snapshot) {
  if (is_chromium_window(root_class) && snapshot.control_type == os::kUiaDocumentControlType) return PasteFocus::Page;
  if (is_text_field(snapshot))
    return snapshot.class_name == "OmniboxViewViews" || snapshot.class_name == "Edit" ? PasteFocus::TextOnly
                                                                                      : PasteFocus::Text;
  if (contains(kShellRoots, root_class) && contains(kNotTextControls, snapshot.control_type))
    return PasteFocus::NotText;
  return PasteFocus::Unknown;
}

PasteFocus classify_paste_focus(AutomationContext& context) {
  if (!context.automation || !context.walker) return PasteFocus::Unknown;
  const os::Windows& windows = context.system.windows;
  const os::Hwnd foreground = windows.get_foreground_window();
  if (foreground == 0) return PasteFocus::Unknown;
  const os::Hwnd root = windows.get_ancestor(foreground, os::kGaRoot);
  if (root == 0 || !windows.is_window(root)) return PasteFocus::Unknown;
  const std::uint32_t root_process = windows.get_window_thread_process_id(root).process_id;
  if (root_process == 0) return PasteFocus::Unknown;
  const std::string root_class = window_class_name(windows, root);

  auto snapshot = read_focus_snapshot(*context.automation, context.focus_request);
  if (!snapshot) return PasteFocus::Unknown;
  if (!element_in_window(windows, context.ancestor_request, *context.walker, *snapshot, root, root_process))
    return PasteFocus::Unknown;
  if (is_chromium_window(root_class) && page_not_built(windows, *snapshot, root)) {
    field_reader_log().info("paste focus: unknown, the page is not built yet");
    return PasteFocus::Unknown;
  }
  const PasteFocus verdict = verdict_of(root_class, *snapshot);
  field_reader_log().info("paste focus: {} (control type {})", paste_focus_name(verdict), snapshot->control_type);
  return verdict;
}

}  // namespace

void ReplyWaits::wait(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds limit,
                      const std::function<bool()>& done) {
  wait_until(lock, clock_.steady_now() + limit, done);
}

std::chrono::steady_clock::time_point ReplyWaits::now() const { return clock_.steady_now(); }

void ReplyWaits::wait_until(std::unique_lock<std::mutex>& lock, std::chrono::steady_clock::time_point deadline,
                            const std::function<bool()>& done) {
  auto settled = [&] { return done() || clock_.steady_now() >= deadline; };
  // A clock that moves only when told wakes the waiters through `wake`.
  if (clock_.mode() == os::ClockMode::kManual)
    changed_.wait(lock, settled);
  else
    changed_.wait_until(lock, deadline, settled);
}

void ReplyWaits::wake() { changed_.notify_all(); }

bool ReplyWaits::spin_for_answer(const std::atomic<bool>& answered, std::chrono::steady_clock::time_point deadline) {
  // With one processor the reader cannot answer while its caller watches.
  static const bool one_processor = std::thread::hardware_concurrency() < 2;
  if (clock_.mode() == os::ClockMode::kManual || one_processor) return answered.load(std::memory_order_acquire);
  const auto budget = 2 * std::chrono::nanoseconds(recent_answer_ns_.load(std::memory_order_relaxed));
  if (budget > kMaxAnswerSpin) return answered.load(std::memory_order_acquire);
  const auto until = std::min(deadline, std::chrono::steady_clock::now() + std::max<std::chrono::nanoseconds>(
                                                                                budget, std::chrono::microseconds(5)));
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (answered.load(std::memory_order_acquire)) return true;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
    if (std::chrono::steady_clock::now() >= until) return answered.load(std::memory_order_acquire);
  }
}

void ReplyWaits::note_answer_time(std::chrono::nanoseconds took) {
  const std::int64_t sample = std::max<std::int64_t>(took.count(), 0);
  const std::int64_t mean = recent_answer_ns_.load(std::memory_order_relaxed);
  recent_answer_ns_.store(mean + (sample - mean) / 4, std::memory_order_relaxed);
}

UrgentReader::UrgentReader(AutomationSystem system)
    : system_(system), waits_(std::make_shared<ReplyWaits>(system.clock)) {
  if (system.clock.mode() == os::ClockMode::kManual)
    system.clock.add_advance_listener([weak = std::weak_ptr(waits_)] {
      if (auto waits = weak.lock()) {
        { std::lock_guard lock(waits->mutex); }
        waits->wake();
      }
    });
}

UrgentReader::~UrgentReader() {
  if (channel_) channel_->close();
  // The thread calls into the desktop until it ends, so it ends before the services that own
  // this reader (and the desktop) go.
  if (thread_.joinable()) thread_.join();
}

std::chrono::steady_clock::time_point UrgentReader::now() const { return system_.clock.steady_now(); }

void UrgentReader::sleep_for(std::chrono::milliseconds how_long) const { system_.clock.sleep_for(how_long); }

std::optional<UrgentSender> UrgentReader::urgent_reader() {
  std::call_once(once_, [this] {
    auto channel = std::make_shared<UnboundedChannel<UrgentJob>>();
    auto started = system_.threads.create_thread("quillmere-field-urgent", [system = system_, channel] {
      auto apps = std::make_shared<ForegroundApps>(system.processes, system.windows);
      std::unique_ptr<AutomationContext> context = init_ui_automation(system, apps);
      // Without UI Automation the thread still answers: every job its unknown value.
      if (!context) context = context_without_automation(system, apps);
      while (auto job = channel->receive()) (*job)(*context);
    });
    if (!started) {
      field_reader_log().warn("field reading thread not started: {}", started.error());
      return;
    }
    thread_ = std::move(*started);
    channel_ = channel;
    sender_.emplace(channel);
  });
  return sender_;
}

void read_paste_focus(AutomationContext& context, UrgentReply<PasteFocus>::Sender reply) {
  reply.send(classify_paste_focus(context));
}

std::optional<PasteFocus> ask_paste_focus(UrgentReader& reader, std::chrono::milliseconds limit) {
  return ask_urgent<PasteFocus>(reader, limit, [](AutomationContext& context) { return classify_paste_focus(context); });
}

}  // namespace qm::platform
