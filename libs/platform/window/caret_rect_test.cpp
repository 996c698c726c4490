#include "platform/window/caret_rect.h"

#include <future>

#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_automation.h"
#include "os/simulated/simulated_windows.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kCaretEditor = 6300;

// Threads that cannot be made, as on a system out of them.
class NoThreads final : public os::Threads {
 public:
  explicit NoThreads(os::Threads& inner) : inner_(inner) {}
  std::uint32_t current_process_id() const override { return inner_.current_process_id(); }
  std::uint32_t current_thread_id() const override { return inner_.current_thread_id(); }
  std::expected<std::thread, std::string> create_thread(std::string, std::move_only_function<void()>) override {
    return std::unexpected(std::string("not enough resources"));
  }
  std::expected<void, std::uint32_t> set_current_thread_priority(int priority) override {
    return inner_.set_current_thread_priority(priority);
  }

 private:
  os::Threads& inner_;
};

class CaretRectTest : public ::testing::Test {
 protected:
  os::SimulatedWindows& windows() { return desktop_.windows(); }
  os::SimulatedAutomation& automation() { return desktop_.automation(); }
  std::optional<core::ScreenRect> caret(std::optional<std::uint64_t> window) {
    return caret_rect_of_window(windows(), &accessible_, window);
  }
  // The editor draws its own caret in its focused text area, where accessibility tells of it.
  void draws_caret(os::AccessibleLocation location, std::optional<os::PropertyValue> state = std::int32_t{0}) {
    windows().user_activates(text_);
    automation().set_accessible_caret(text_, os::AccessibleCaretObject{location, std::move(state)});
  }

  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
  // An editor at (100, 100, 900, 700) whose text area is a child window at (10, 40) of its client
  // area.
  os::Hwnd editor_ = windows().create_foreign_window({kCaretEditor, 0, "Editor", "notes.txt"});
  os::Hwnd text_ = windows().create_foreign_window({.process_id = kCaretEditor,
                                                    .thread_id = windows().get_window_thread_process_id(editor_).thread_id,
                                                    .class_name = "Edit",
                                                    .title = "",
                                                    .style = 0x50000000,
                                                    .ex_style = 0,
                                                    .rect = {10, 40, 700, 500},
                                                    .parent = editor_});
  AccessibleCaret accessible_{{automation(), desktop_.com(), desktop_.threads(), desktop_.clock()}};
};

TEST_F(CaretRectTest, TheSystemCaretIsAnsweredInScreenCoordinatesOfItsWindow) {
  windows().set_caret(text_, os::Rect{30, 5, 32, 25});
  const auto origin = windows().client_to_screen(text_, {0, 0});
  ASSERT_TRUE(origin);
  EXPECT_EQ(caret(editor_), (core::ScreenRect{origin->x + 30, origin->y + 5, 2, 20}));
  EXPECT_EQ(automation().accessible_calls(), 0u) << "a system caret is the answer";
}

TEST_F(CaretRectTest, NoWindowNoCaretOrACaretWithoutHeightGiveNone) {
  EXPECT_EQ(caret(std::nullopt), std::nullopt);
  EXPECT_EQ(caret(editor_), std::nullopt) << "the editor shows no caret";
  windows().set_caret(text_, os::Rect{30, 5, 32, 5});
  EXPECT_EQ(caret(editor_), std::nullopt);
  windows().set_caret(text_, os::Rect{30, 5, 30, 25});
  EXPECT_TRUE(caret(editor_)) << "the system caret needs no width";
  windows().set_caret(text_, std::nullopt);
  EXPECT_EQ(caret(editor_), std::nullopt) << "the caret was destroyed";
  windows().set_caret(text_, os::Rect{30, 5, 32, 25});
  windows().destroy_foreign_window(editor_);
  EXPECT_EQ(caret(editor_), std::nullopt) << "the window is gone";
  EXPECT_EQ(caret_rect_of_window(windows(), nullptr, text_), std::nullopt);
}

TEST_F(CaretRectTest, AProgramDrawingItsOwnCaretIsAskedThroughAccessibility) {
  struct Case {
    const char* what;
    os::AccessibleLocation location;
    std::optional<os::PropertyValue> state;
    std::optional<core::ScreenRect> answer;
  };
  const Case cases[] = {
      {"visible", {400, 300, 2, 18}, std::int32_t{0}, core::ScreenRect{400, 300, 2, 18}},
      {"its state unreadable counts as shown", {400, 300, 2, 18}, std::nullopt, core::ScreenRect{400, 300, 2, 18}},
      {"its state as a text", {400, 300, 2, 18}, os::PropertyValue{std::string("32768")}, std::nullopt},
      {"invisible", {400, 300, 2, 18}, std::int32_t{os::kStateSystemInvisible | 0x40}, std::nullopt},
      {"no width", {400, 300, 0, 18}, std::int32_t{0}, std::nullopt},
      {"no height", {400, 300, 2, 0}, std::int32_t{0}, std::nullopt},
      {"its centre left of the window", {90, 300, 2, 18}, std::int32_t{0}, std::nullopt},
      {"its centre below the window", {400, 695, 2, 12}, std::int32_t{0}, std::nullopt},
      {"its centre on the window's last row", {400, 690, 2, 18}, std::int32_t{0}, core::ScreenRect{400, 690, 2, 18}},
  };
  for (const Case& c : cases) {
    draws_caret(c.location, c.state);
    EXPECT_EQ(caret(editor_), c.answer) << c.what;
  }
  EXPECT_EQ(automation().live_accessible_objects(), 0u) << "every caret object released";

  // A system caret of no height is not an answer: the program is asked instead.
  windows().set_caret(text_, os::Rect{30, 5, 32, 5});
  draws_caret({400, 300, 2, 18});
  EXPECT_EQ(caret(editor_), (core::ScreenRect{400, 300, 2, 18}));

  auto without_location = os::AccessibleCaretObject{{400, 300, 2, 18}};
  without_location.location_fails = true;
  automation().set_accessible_caret(text_, without_location);
  EXPECT_EQ(caret(editor_), std::nullopt) << "no location";
  automation().set_accessible_caret(text_, std::nullopt);
  EXPECT_EQ(caret(editor_), std::nullopt) << "no caret object";
}

TEST_F(CaretRectTest, AWindowWithoutAnAreaTakesTheAnswerWithoutTheCentreCheck) {
  const os::Hwnd bare = windows().create_foreign_window(
      {.process_id = kCaretEditor, .class_name = "Canvas", .title = "", .rect = {300, 300, 300, 300}});
  windows().user_activates(bare);
  automation().set_accessible_caret(bare, os::AccessibleCaretObject{{40, 50, 3, 16}});
  EXPECT_EQ(caret(bare), (core::ScreenRect{40, 50, 3, 16}));
}

TEST_F(CaretRectTest, HungWindowsAndWindowsOfTheCallingThreadAreNeverAsked) {
  draws_caret({400, 300, 2, 18});
  windows().set_hung(editor_, true);
  EXPECT_EQ(caret(editor_), std::nullopt);
  EXPECT_EQ(automation().accessible_calls(), 0u);
  windows().set_hung(editor_, false);
  EXPECT_TRUE(caret(editor_));

  const os::Hwnd own = windows().create_foreign_window(
      {.process_id = kCaretEditor, .thread_id = desktop_.threads().current_thread_id(), .class_name = "Own", .title = ""});
  automation().set_accessible_caret(own, os::AccessibleCaretObject{{400, 300, 2, 18}});
  const std::size_t asked = automation().accessible_calls();
  EXPECT_EQ(caret(own), std::nullopt);
  EXPECT_EQ(automation().accessible_calls(), asked);
}

TEST_F(CaretRectTest, AProgramThatDoesNotAnswerCostsFiftyMillisecondsAndBlocksLaterQuestionsUntilItAnswers) {
  draws_caret({400, 300, 2, 18});
  automation().set_unresponsive(text_, true);
  auto first = std::async(std::launch::async, [&] { return caret(editor_); });
  // The question is out and the program holds it.
  while (automation().accessible_calls() == 0) std::this_thread::yield();
  desktop_.clock().advance(49ms);
  EXPECT_EQ(first.wait_for(0s), std::future_status::timeout) << "the caller still waits";
  desktop_.clock().advance(1ms);
  EXPECT_EQ(first.get(), std::nullopt);

  // Meanwhile every question gets nothing at once, even about a program that answers.
  const os::Hwnd other = windows().create_foreign_window({.process_id = kCaretEditor + 1, .class_name = "Other", .title = ""});
  windows().user_activates(other);
  automation().set_accessible_caret(other, os::AccessibleCaretObject{{300, 200, 2, 18}});
  EXPECT_EQ(caret(other), std::nullopt);
  EXPECT_EQ(automation().accessible_calls(), 1u) << "not asked";

  // Once the program answers (too late for its caller), questions are asked again.
  automation().set_unresponsive(text_, false);
  ASSERT_TRUE(accessible_.wait_until_answered(10s));
  EXPECT_EQ(caret(other), (core::ScreenRect{300, 200, 2, 18}));
  EXPECT_EQ(automation().live_accessible_objects(), 0u);
}

TEST_F(CaretRectTest, WithoutItsThreadOnlyTheSystemCaretIsRead) {
  NoThreads threads(desktop_.threads());
  AccessibleCaret without({automation(), desktop_.com(), threads, desktop_.clock()});
  draws_caret({400, 300, 2, 18});
  EXPECT_EQ(caret_rect_of_window(windows(), &without, editor_), std::nullopt);
  EXPECT_EQ(caret_rect_of_window(windows(), &without, editor_), std::nullopt) << "no second try";
  EXPECT_EQ(automation().accessible_calls(), 0u);
  windows().set_caret(text_, os::Rect{30, 5, 32, 25});
  EXPECT_TRUE(caret_rect_of_window(windows(), &without, editor_));

  accessible_.stop();
  windows().set_caret(text_, std::nullopt);
  EXPECT_EQ(caret(editor_), std::nullopt) << "a stopped thread is asked nothing";
}

}  // namespace
}  // namespace qm::platform
