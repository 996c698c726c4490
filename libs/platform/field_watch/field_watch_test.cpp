#include "platform/field_watch/field_watch.h"

#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_automation.h"
#include "os/simulated/simulated_com.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_win_events.h"
#include "os/simulated/simulated_windows.h"
#include "os/window_constants.h"
#include "platform/foreground/foreground_apps.h"
#include "platform/window/caret_rect.h"
#include "testing/log_capture.h"
#include "testing/temp_env.h"

namespace qm::platform::field_watch_test {
namespace {

using namespace std::chrono_literals;
using Found = FieldWatchEvent::Found;
using NoField = FieldWatchEvent::NoField;
using TargetMoved = FieldWatchEvent::TargetMoved;
using CaretMoved = FieldWatchEvent::CaretMoved;
using ForegroundChanged = FieldWatchEvent::ForegroundChanged;

constexpr std::uint64_t kToken = 77;

// What `deliver` was handed, comparable: the kind and its number (generation, token or window).
struct Seen {
  std::string kind;
  std::uint64_t value = 0;
  std::uint64_t window = 0;  // Found's
  friend bool operator==(const Seen&, const Seen&) = default;
};
void PrintTo(const Seen& seen, std::ostream* out) { *out << seen.kind << "(" << seen.value << ")"; }

Seen seen_of(const FieldWatchEvent& event) {
  return std::visit(
      [](const auto& e) -> Seen {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, Found>) return {"Found", e.generation, e.window};
        if constexpr (std::is_same_v<E, NoField>) return {"NoField", e.generation, 0};
        if constexpr (std::is_same_v<E, TargetMoved>) return {"TargetMoved", e.token, 0};
        if constexpr (std::is_same_v<E, CaretMoved>) return {"CaretMoved", e.token, 0};
        if constexpr (std::is_same_v<E, ForegroundChanged>) return {"ForegroundChanged", e.window, 0};
      },
      event.what);
}

os::AutomationNode edit_field(std::string name) {
  os::AutomationNode n;
  n.control_type = os::kUiaEditControlType;
  n.name = std::move(name);
  n.value = "";
  n.text = "";
  n.rect = os::Rect{300, 200, 500, 230};
  return n;
}

// A watch over a desktop whose clock moves only when the test says, in the process-wide slot.
class FieldWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    apps_ = std::make_shared<ForegroundApps>(desktop_.processes(), desktop_.windows(),
                                             [this] { return desktop_.clock().steady_now(); });
    watch_ = std::make_shared<FieldWatch>(
        FieldWatchSystem{{desktop_.automation(), desktop_.com(), desktop_.windows(), desktop_.processes(),
                          desktop_.threads(), desktop_.clock()},
                         desktop_.win_events(),
                         nullptr},
        apps_);
    watch_->allowed = [this] { return allowed_.load(); };
    watch_->accept_app = [](const std::string&, ControlKind) { return true; };
    watch_->accept_field = [](const FocusedField&) { return true; };
    watch_->deliver = [this](FieldWatchEvent event) {
      const Seen seen = seen_of(event);
      if (on_deliver_) on_deliver_(seen);
      std::lock_guard lock(mutex_);
      seen_.push_back(seen);
    };
    watch_->extension_connected = [this](std::uint32_t pid) {
      std::lock_guard lock(mutex_);
      return served_.contains(pid);
    };
    set_field_watch_slot(watch_);
  }
  void TearDown() override {
    set_field_watch_slot(nullptr);
    watch_.reset();
  }

  // A program's top-level window in front, with an edit field focused in its tree.
  os::Hwnd open(std::string image, std::string class_name = "Notepad", std::uint32_t integrity = os::kIntegrityMedium,
                std::optional<std::uint32_t> pid = std::nullopt) {
    os::ProgramStart start;
    start.image_path = std::move(image);
    start.integrity = integrity;
    start.process_id = pid;
    const std::uint32_t process = desktop_.processes().start_program(start);
    const os::Hwnd window = desktop_.windows().create_foreign_window(
        {.process_id = process, .class_name = std::move(class_name), .title = "", .rect = {100, 100, 900, 700}});
    os::AutomationNode root;
    root.control_type = os::kUiaWindowControlType;
    root.children = {edit_field("Text")};
    desktop_.automation().set_window_tree(window, std::move(root));
    return window;
  }
  std::uint32_t pid_of(os::Hwnd window) { return desktop_.windows().get_window_thread_process_id(window).process_id; }
  // The user clicks into the field: the window comes to the front and the focus moves there.
  void focus(os::Hwnd window) {
    desktop_.automation().focus_element(window, "Text");
    settle();
  }
  void settle() {
    ASSERT_TRUE(desktop_.windows().wait_until_idle());
    if (watch_->reader) watch_->reader->channel().wait_until_receiver_waits();
  }
  void advance(std::chrono::milliseconds by) {
    desktop_.clock().advance(by);
    settle();
  }
  std::vector<Seen> take() {
    settle();
    std::lock_guard lock(mutex_);
    return std::exchange(seen_, {});
  }
  std::vector<Seen> take_kind(const std::string& kind) {
    std::vector<Seen> all = take();
    std::erase_if(all, [&](const Seen& s) { return s.kind != kind; });
    return all;
  }
  void target(os::Hwnd window, bool fixed_caret = false) {
    set_watch_target(*watch_, pid_of(window), window, caret_rect_of_window(desktop_.windows(), nullptr, window),
                     kToken, fixed_caret);
  }
  std::uint64_t generation() const { return watch_->generation->load(); }
  TargetState state() {
    std::lock_guard lock(watch_->target_mutex);
    return watch_->target.state;
  }

  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root(), os::ClockMode::kManual};
  testing::LogCapture log_;
  std::atomic<bool> allowed_{true};
  std::shared_ptr<ForegroundApps> apps_;
  std::shared_ptr<FieldWatch> watch_;
  std::mutex mutex_;
  std::vector<Seen> seen_;
  std::set<std::uint32_t> served_;
  std::function<void(const Seen&)> on_deliver_;
};

TEST_F(FieldWatchTest, FocusInAWatchedProgramIsDescribedAndFound) {
  watch_field_focus(*watch_, {"  Notepad.EXE "});
  EXPECT_EQ(desktop_.win_events().hook_count(), 4u);
  const os::Hwnd notepad = open("C:\\Windows\\notepad.exe");
  desktop_.windows().user_activates(notepad);
  focus(notepad);
  advance(60ms);
  const std::vector<Seen> found = take_kind("Found");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].value, generation());
  EXPECT_EQ(found[0].window, notepad);
}

struct OpaqueRow {
  const char* what;
  std::string image;
  std::vector<std::string> watched;
  std::uint32_t integrity = os::kIntegrityMedium;
  bool allowed = true;
};
void PrintTo(const OpaqueRow& row, std::ostream* out) { *out << row.what; }

class NeverReadTest : public FieldWatchTest, public ::testing::WithParamInterface<OpaqueRow> {};

TEST_P(NeverReadTest, NoFieldIsRequested) {
  const OpaqueRow& row = GetParam();
  allowed_ = row.allowed;
  watch_field_focus(*watch_, row.watched);
  const os::Hwnd window = open(row.image, "Frame", row.integrity);
  desktop_.windows().user_activates(window);
  focus(window);
  advance(60ms);
  EXPECT_TRUE(take_kind("Found").empty());
  EXPECT_FALSE(watch_->reader) << "nothing was asked, so the reader never started";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, NeverReadTest,
    ::testing::Values(OpaqueRow{"a process without a name", "C:\\Apps\\", {"notepad", ""}},
                      OpaqueRow{"a process named unknown", "C:\\Apps\\unknown.exe", {"unknown"}},
                      OpaqueRow{"the frame host of store apps", "C:\\Windows\\System32\\ApplicationFrameHost.exe",
                                {"ApplicationFrameHost"}},
                      OpaqueRow{"an elevated program", "C:\\Windows\\notepad.exe", {"notepad"}, os::kIntegrityHigh},
                      OpaqueRow{"assignments not allowed", "C:\\Windows\\notepad.exe", {"notepad"},
                                os::kIntegrityMedium, false},
                      OpaqueRow{"a program not watched", "C:\\Windows\\notepad.exe", {"wordpad"}}));

TEST_F(FieldWatchTest, FocusLeavingForTheDesktopEndsATargetOnce) {
  watch_field_focus(*watch_, {"notepad"});
  const os::Hwnd notepad = open("C:\\Windows\\notepad.exe");
  desktop_.win_events().raise(os::kEventObjectFocus, 0);
  EXPECT_TRUE(take().empty()) << "no target: nothing to end";

  target(notepad);
  desktop_.win_events().raise(os::kEventObjectFocus, 0);
  {
    const std::vector<Seen> seen = take();
    EXPECT_EQ(seen, (std::vector<Seen>{{"NoField", generation(), 0}}));
  }
}

TEST_F(FieldWatchTest, FocusInTheProgramsOwnWindowsOnlyMovesTheGenerationOn) {
  watch_field_focus(*watch_, {"notepad"});
  const os::Hwnd notepad = open("C:\\Windows\\notepad.exe");
  target(notepad);
  const os::Hwnd own = desktop_.windows().create_foreign_window(
      {.process_id = desktop_.processes().get_current_process_id(), .class_name = "Own", .title = ""});
  const std::uint64_t before = generation();
  on_focus_changed(*watch_, own);
  EXPECT_EQ(generation(), before + 1);
  EXPECT_TRUE(take().empty());
}

TEST_F(FieldWatchTest, TheCaretIsFollowedAlongItsLineAndAcrossLines) {
  watch_field_focus(*watch_, {"notepad"});
  const os::Hwnd notepad = open("C:\\Windows\\notepad.exe");
  desktop_.windows().set_caret(notepad, os::Rect{40, 20, 42, 36});
  target(notepad);
  struct Move {
    os::Rect caret;
    std::vector<Seen> expected;
  };
  const std::vector<Move> moves = {
      {{41, 21, 43, 37}, {}},                            // a pixel both ways: nothing
      {{43, 21, 45, 37}, {{"CaretMoved", kToken, 0}}},   // two sideways
      {{43, 23, 45, 39}, {{"TargetMoved", kToken, 0}}},  // two down
      {{43, 24, 45, 40}, {}},                            // one down
  };
  for (const Move& move : moves) {
    desktop_.windows().program_moves_caret(notepad, move.caret);
    EXPECT_EQ(take(), move.expected) << move.caret.left << "," << move.caret.top;
  }
}

TEST_F(FieldWatchTest, TheFirstCaretPlaceOfATargetWithoutOneOnlyRecords) {
  watch_field_focus(*watch_, {"notepad"});
  const os::Hwnd notepad = open("C:\\Windows\\notepad.exe");
  target(notepad);  // no caret yet
  EXPECT_EQ(state(), TargetState::NoCaret);
  desktop_.windows().program_moves_caret(notepad, os::Rect{40, 20, 42, 36});
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(state(), TargetState::Caret);
  desktop_.windows().program_moves_caret(notepad, os::Rect{50, 20, 52, 36});
  EXPECT_EQ(take(), (std::vector<Seen>{{"CaretMoved", kToken, 0}}));
}

TEST_F(FieldWatchTest, AFixedCaretIsNotFollowedAndKeepsItsTargetInAServedBrowser) {
  watch_field_focus(*watch_, {"notepad", "chrome"});
  const os::Hwnd page = open("C:\\Chrome\\chrome.exe", "Chrome_WidgetWin_1");
  const os::Hwnd other = open("C:\\Chrome\\chrome.exe", "Chrome_WidgetWin_1");
  served_ = {pid_of(page), pid_of(other)};
  desktop_.windows().set_caret(page, os::Rect{40, 20, 42, 36});
  target(page, true);
  desktop_.windows().program_moves_caret(page, os::Rect{90, 60, 92, 76});
  desktop_.win_events().raise(os::kEventObjectFocus, other);
  EXPECT_TRUE(take().empty());

  target(page, false);
  desktop_.win_events().raise(os::kEventObjectFocus, other);
  {
    const std::vector<Seen> seen = take();
    EXPECT_EQ(seen, (std::vector<Seen>{{"NoField", generation(), 0}}));
  }
  EXPECT_FALSE(watch_->reader) << "a served browser's fields come from the extension";
}

TEST_F(FieldWatchTest, TheTargetsWindowMovingRestoringScrollingOrOpeningAWindowMovesIt) {
  watch_field_focus(*watch_, {"notepad"});
  const os::Hwnd notepad = open("C:\\Windows\\notepad.exe");
  const os::Hwnd calc = open("C:\\Windows\\calc.exe", "Calc");
  target(notepad);
  const std::vector<Seen> moved{{"TargetMoved", kToken, 0}};
  desktop_.windows().user_restores(notepad);
  EXPECT_EQ(take(), moved);
  desktop_.windows().program_scrolls(notepad);
  EXPECT_EQ(take(), moved);
  // The drag's start (a focus hook) and the window's new place (a caret hook of its process).
  desktop_.windows().user_moves(notepad, os::Rect{0, 0, 800, 600});
  EXPECT_EQ(take(), (std::vector<Seen>{moved[0], moved[0]}));
  // An owned window of the target opens; a child window does not count.
  (void)desktop_.windows().create_foreign_window({.process_id = pid_of(notepad), .class_name = "Find", .title = "",
                                                 .owner = notepad});
  EXPECT_EQ(take(), moved);
  (void)desktop_.windows().create_foreign_window({.process_id = pid_of(notepad), .class_name = "Edit", .title = "",
                                                 .style = os::kWsVisible | os::kWsChild, .parent = notepad});
  EXPECT_TRUE(take().empty());
  // Another program's window: not the target.
  desktop_.windows().user_moves(calc, os::Rect{0, 0, 800, 600});
  desktop_.windows().user_restores(calc);
  EXPECT_TRUE(take().empty());
  // Assignments no longer allowed: a caret move only says the target moved.
  allowed_ = false;
  desktop_.windows().program_moves_caret(notepad, os::Rect{1, 1, 2, 17});
  EXPECT_EQ(take(), moved);
}

TEST_F(FieldWatchTest, AnotherWindowInFrontIsTold) {
  watch_field_focus(*watch_, {"notepad"});
  const os::Hwnd calc = open("C:\\Windows\\calc.exe", "Calc");
  desktop_.windows().user_activates(calc);
  EXPECT_EQ(take(), (std::vector<Seen>{{"ForegroundChanged", calc, 0}}));
}

TEST_F(FieldWatchTest, CaretHooksFollowTheTargetsProcess) {
  watch_field_focus(*watch_, {"notepad"});
  const os::Hwnd first = open("C:\\Windows\\notepad.exe");
  const auto owner = desktop_.windows().get_window_thread_process_id(first);
  const os::Hwnd second = desktop_.windows().create_foreign_window(
      {.process_id = owner.process_id, .class_name = "Notepad", .title = ""});
  target(first);
  const std::vector<os::Hwineventhook> hooks = watch_->hooks.caret_hooks;
  EXPECT_EQ(hooks.size(), 3u);
  target(second);
  EXPECT_EQ(watch_->hooks.caret_hooks, hooks) << "the same process keeps its hooks";
  EXPECT_EQ(desktop_.win_events().hook_count(), 7u);

  const os::Hwnd calc = open("C:\\Windows\\calc.exe", "Calc");
  target(calc);
  EXPECT_NE(watch_->hooks.caret_hooks, hooks);
  EXPECT_EQ(watch_->hooks.hooked_process, pid_of(calc));
  EXPECT_EQ(desktop_.win_events().hook_count(), 7u);

  clear_watch_target(*watch_);
  EXPECT_EQ(state(), TargetState::None);
  EXPECT_EQ(desktop_.win_events().hook_count(), 4u);
}

TEST_F(FieldWatchTest, AnEmptyListRemovesEveryHookAndTheTargetSilently) {
  watch_field_focus(*watch_, {"notepad"});
  const os::Hwnd notepad = open("C:\\Windows\\notepad.exe");
  target(notepad);
  EXPECT_EQ(desktop_.win_events().hook_count(), 7u);
  watch_field_focus(*watch_, {" ", ".exe"});
  EXPECT_EQ(desktop_.win_events().hook_count(), 0u);
  EXPECT_EQ(state(), TargetState::None);
  EXPECT_TRUE(take().empty());
}

TEST_F(FieldWatchTest, AProcessIdReusedWithinAMinuteIsReadAgain) {
  const os::Hwnd notepad = open("C:\\Windows\\notepad.exe");
  const std::uint32_t pid = pid_of(notepad);
  EXPECT_EQ(process_name_of(*watch_, pid, process_start_time(desktop_.processes(), pid), notepad), "notepad");
  desktop_.processes().exit_program(pid);
  desktop_.clock().advance(5s);
  const os::Hwnd calc = open("C:\\Windows\\calc.exe", "Calc", os::kIntegrityHigh, pid);
  ASSERT_EQ(pid_of(calc), pid);
  const std::uint64_t started = process_start_time(desktop_.processes(), pid);
  EXPECT_EQ(process_name_of(*watch_, pid, started, calc), "calc");
  EXPECT_TRUE(process_is_elevated(*watch_, pid, started));
  // Cached for the same process: a changed answer of the system is not asked for within 60 s.
  EXPECT_EQ(process_name_of(*watch_, pid, started, 0), "calc");
  desktop_.clock().advance(61s);
  EXPECT_EQ(process_name_of(*watch_, pid, started, 0), "");
}

TEST_F(FieldWatchTest, TheProcessCacheHoldsAtMost256Entries) {
  for (std::uint32_t pid = 4; pid < 4 * 300; pid += 4) (void)process_name_of(*watch_, pid, pid, 0);
  std::lock_guard lock(watch_->cache_mutex);
  EXPECT_LE(watch_->process_cache.size(), kProcessCacheLimit);
}

TEST_F(FieldWatchTest, HooksThatCannotBeInstalledAreCountedInTheLog) {
  desktop_.win_events().set_hook_failure(os::kErrorInvalidHookFilter);
  watch_field_focus(*watch_, {"notepad"});
  EXPECT_TRUE(log_.has(spdlog::level::warn, "0 of 4 focus hooks installed"));
  desktop_.win_events().set_hook_failure(std::nullopt);
  watch_field_focus(*watch_, {});
  watch_field_focus(*watch_, {"notepad"});
  EXPECT_EQ(desktop_.win_events().hook_count(), 4u);

  // The message thread stopped: removing abandons the hooks, installing counts none.
  stop_message_thread(*watch_->hooks.focus_thread);
  watch_field_focus(*watch_, {});
  watch_field_focus(*watch_, {"notepad"});
  EXPECT_EQ(std::ranges::count_if(log_.lines(),
                                  [](const auto& line) {
                                    return line.message == "0 of 4 focus hooks installed" &&
                                           line.target == "quillmere_platform_windows::field_watch";
                                  }),
            2);
}

TEST_F(FieldWatchTest, AWebPageFieldReportedByTheExtensionIsFoundWhenItsBrowserIsWatched) {
  watch_field_focus(*watch_, {"chrome"});
  const os::Hwnd chrome = open("C:\\Chrome\\chrome.exe", "Chrome_WidgetWin_1");
  auto field = std::make_unique<FocusedField>();
  field->name = "Email";
  report_page_field(*watch_, chrome, std::move(field));
  {
    const std::vector<Seen> seen = take();
    EXPECT_EQ(seen, (std::vector<Seen>{{"Found", generation(), chrome}}));
  }
  report_page_field(*watch_, chrome, nullptr);
  {
    const std::vector<Seen> seen = take();
    EXPECT_EQ(seen, (std::vector<Seen>{{"NoField", generation(), 0}}));
  }

  const os::Hwnd notepad = open("C:\\Windows\\notepad.exe");
  report_page_field(*watch_, notepad, std::make_unique<FocusedField>());
  EXPECT_TRUE(take().empty()) << "no target, not watched";
  target(notepad);
  report_page_field(*watch_, notepad, std::make_unique<FocusedField>());
  {
    const std::vector<Seen> seen = take();
    EXPECT_EQ(seen, (std::vector<Seen>{{"NoField", generation(), 0}}));
  }
}

TEST_F(FieldWatchTest, AWindowDestroyedInsideTheHookCallbackIsNoLongerRead) {
  watch_field_focus(*watch_, {"notepad"});
  const os::Hwnd notepad = open("C:\\Windows\\notepad.exe");
  const os::Hwnd calc = open("C:\\Windows\\calc.exe", "Calc");
  desktop_.windows().user_activates(calc);
  target(calc);
  (void)take();
  on_deliver_ = [&](const Seen& seen) {
    if (seen.kind == "ForegroundChanged") desktop_.windows().destroy_foreign_window(notepad);
  };
  desktop_.windows().user_focuses(notepad);
  advance(60ms);
  const std::vector<Seen> seen = take();
  EXPECT_TRUE(std::ranges::none_of(seen, [](const Seen& s) { return s.kind == "Found"; }));
  EXPECT_TRUE(std::ranges::any_of(seen, [](const Seen& s) { return s.kind == "NoField"; }));
}

}  // namespace
}  // namespace qm::platform::field_watch_test
