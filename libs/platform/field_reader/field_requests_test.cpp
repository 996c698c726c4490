#include "platform/field_reader/field_requests.h"

#include <gtest/gtest.h>

#include <future>
#include <latch>

#include "base/utf8.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_automation.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_windows.h"
#include "os/window_constants.h"
#include "testing/temp_env.h"

namespace qm::platform::field_requests_test {
namespace {

using namespace std::chrono_literals;
using trigger_check::NotOffered;
using trigger_check::Stands;

constexpr std::uint32_t kEsMultiline = 0x4;
// Where the notepad field's text shows: each character a 7 by 16 box from (310, 205).
constexpr os::Rect kFirstCharacter{310, 205, 317, 221};

os::AutomationNode node(std::int32_t type, std::string name, std::vector<os::AutomationNode> children = {}) {
  os::AutomationNode n;
  n.control_type = type;
  n.name = std::move(name);
  n.children = std::move(children);
  return n;
}

// A field that takes typing, holding `text` with the caret at its end.
os::AutomationNode field(std::int32_t type, std::string name, std::string text = "") {
  os::AutomationNode n = node(type, std::move(name));
  n.value = text;
  n.caret = code_point_count(text);
  n.text = std::move(text);
  n.rect = os::Rect{300, 200, 500, 230};
  n.character_box = kFirstCharacter;
  return n;
}

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

class FieldRequestsTest : public ::testing::Test {
 public:
  explicit FieldRequestsTest(os::ClockMode mode = os::ClockMode::kManual) : desktop_(env_.os_root(), mode) {}

  AutomationSystem system() {
    return {desktop_.automation(), desktop_.com(),     desktop_.windows(),
            desktop_.processes(),  desktop_.threads(), desktop_.clock()};
  }
  std::uint32_t start(std::string image) {
    os::ProgramStart program;
    program.image_path = std::move(image);
    return desktop_.processes().start_program(program);
  }
  os::Hwnd open(std::string image, std::string class_name, os::AutomationNode tree) {
    const std::uint32_t pid = start(std::move(image));
    const os::Hwnd window = desktop_.windows().create_foreign_window(
        {.process_id = pid, .class_name = std::move(class_name), .title = "", .rect = {100, 100, 900, 700}});
    desktop_.automation().set_window_tree(window, std::move(tree));
    desktop_.windows().user_activates(window);
    return window;
  }
  // Notepad in front with its field "Text" focused.
  os::Hwnd notepad(os::AutomationNode text_field) {
    text_field.name = "Text";
    const os::Hwnd window =
        open("C:\\Windows\\notepad.exe", "Notepad", node(os::kUiaWindowControlType, "Notepad", {std::move(text_field)}));
    EXPECT_TRUE(desktop_.automation().focus_element(window, "Text"));
    return window;
  }
  // A classic window-backed box of `window`'s program, of class `class_name`.
  os::Hwnd child_box(os::Hwnd window, std::string class_name, std::uint32_t style) {
    const auto owner = desktop_.windows().get_window_thread_process_id(window);
    return desktop_.windows().create_foreign_window({.process_id = owner.process_id,
                                                     .thread_id = owner.thread_id,
                                                     .class_name = std::move(class_name),
                                                     .title = "",
                                                     .style = os::kWsVisible | os::kWsChild | style,
                                                     .rect = {300, 200, 500, 230},
                                                     .parent = window});
  }
  // Chrome in front, on `address`, with the page field "Email" focused.
  os::Hwnd chrome(std::string address) {
    const std::uint32_t pid = start("C:\\Chrome\\chrome.exe");
    const os::Hwnd window = desktop_.windows().create_foreign_window(
        {.process_id = pid, .class_name = "Chrome_WidgetWin_1", .title = "", .rect = {100, 100, 900, 700}});
    const os::Hwnd content = desktop_.windows().create_foreign_window(
        {.process_id = pid,
         .thread_id = desktop_.windows().get_window_thread_process_id(window).thread_id,
         .class_name = "Chrome_RenderWidgetHostHWND",
         .title = "",
         .style = os::kWsVisible | os::kWsChild,
         .rect = {100, 180, 900, 700},
         .parent = window});
    os::AutomationNode tree = os::chromium_window_tree(std::move(address), content);
    tree.children[0].children[1].value = "";
    tree.children[0].children[1].children = {field(os::kUiaEditControlType, "Email", "me@example.com")};
    desktop_.automation().set_window_tree(window, std::move(tree));
    desktop_.windows().user_activates(window);
    EXPECT_TRUE(desktop_.automation().focus_element(window, "Email"));
    return window;
  }
  TriggerCheck check(os::Hwnd window, std::string trigger, bool ignore_case = false) {
    return request_trigger_check(reader_, window, {std::move(trigger), ignore_case});
  }
  // The reader's thread is held by a job until the latch opens.
  void hold_reader(std::latch& release) {
    auto sender = reader_.urgent_reader();
    ASSERT_TRUE(sender);
    ASSERT_TRUE(sender->send([&release](AutomationContext&) { release.wait(); }));
  }

  testing::TempEnv env_;
  os::Desktop desktop_;
  UrgentReader reader_{system()};
};

// The trigger's own box: n characters ending at the caret, each 7 pixels wide.
Stands stands_at(std::size_t first, std::size_t count) {
  return Stands{frame_address::NoFrame{},
                {static_cast<std::int32_t>(kFirstCharacter.left + 7 * first), kFirstCharacter.top,
                 static_cast<std::int32_t>(7 * count), kFirstCharacter.height()}};
}

struct CheckRow {
  const char* what;
  std::string text;  // the caret at its end
  std::string trigger;
  bool ignore_case;
  TriggerCheck expected;
  std::function<void(os::AutomationNode&)> adjust = nullptr;
};
void PrintTo(const CheckRow& row, std::ostream* out) { *out << row.what; }

class TriggerCheckTest : public FieldRequestsTest, public ::testing::WithParamInterface<CheckRow> {};

TEST_P(TriggerCheckTest, TheFieldBeforeTheCaretDecides) {
  const CheckRow& row = GetParam();
  os::AutomationNode f = field(os::kUiaEditControlType, "Text", row.text);
  if (row.adjust) row.adjust(f);
  const os::Hwnd window = notepad(std::move(f));
  EXPECT_EQ(check(window, row.trigger, row.ignore_case), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TriggerCheckTest,
    ::testing::Values(
        CheckRow{"at the very start of the field", "sig", "sig", false, stands_at(0, 3)},
        CheckRow{"after a space", "Best, sig", "sig", false, stands_at(6, 3)},
        CheckRow{"glued to the word before it", "desig", "sig", false, NotOffered{TriggerRefusal::Different}},
        CheckRow{"punctuation first, after a letter", "ok;sig", ";sig", false, stands_at(2, 4)},
        CheckRow{"another case, ignored", "x SIG", "sig", true, stands_at(2, 3)},
        CheckRow{"another case, counted", "x SIG", "sig", false, NotOffered{TriggerRefusal::Different}},
        CheckRow{"fewer characters than the trigger", "ig", "sig", false, NotOffered{TriggerRefusal::TooShort}},
        CheckRow{"emoji counted in scalars", "a x\U0001F600", "x\U0001F600", false, stands_at(2, 2)},
        CheckRow{"a combining mark is a character of its own", "cafe\u0301", "e\u0301", false,
                 NotOffered{TriggerRefusal::Different}},
        CheckRow{"a combining mark in the trigger", "un cafe\u0301", "cafe\u0301", false, stands_at(3, 5)},
        CheckRow{"a trigger of 100,000 characters in a short field", "abc", repeated("w", 100000), false,
                 NotOffered{TriggerRefusal::TooShort}},
        CheckRow{"a trigger of 100,000 characters typed", " " + repeated("w", 100000), repeated("w", 100000), false,
                 stands_at(1, 100000)},
        CheckRow{"text selected, without TextPattern2", "x sig", "sig", false, NotOffered{TriggerRefusal::Selection},
                 [](os::AutomationNode& f) {
                   f.text_pattern2 = false;
                   f.selection_start = 2;
                   f.selection_end = 5;
                 }},
        CheckRow{"the Text pattern's caret, without TextPattern2", "x sig", "sig", false, stands_at(2, 3),
                 [](os::AutomationNode& f) { f.text_pattern2 = false; }},
        CheckRow{"no Text pattern", "x sig", "sig", false, NotOffered{TriggerRefusal::NoCaret},
                 [](os::AutomationNode& f) { f.text.reset(); }},
        CheckRow{"a password box", "x sig", "sig", false, NotOffered{TriggerRefusal::Password},
                 [](os::AutomationNode& f) { f.is_password = true; }},
        CheckRow{"an empty rectangle", "x sig", "sig", false, NotOffered{TriggerRefusal::Unreadable},
                 [](os::AutomationNode& f) { f.rect = os::Rect{300, 200, 300, 230}; }},
        CheckRow{"no text rectangles: the field's", "x sig", "sig", false,
                 Stands{frame_address::NoFrame{}, {300, 200, 200, 30}},
                 [](os::AutomationNode& f) { f.character_box.reset(); }},
        CheckRow{"no rectangle at all", "x sig", "sig", false, NotOffered{TriggerRefusal::NoPlace},
                 [](os::AutomationNode& f) {
                   f.character_box.reset();
                   f.unreadable.insert(os::kUiaBoundingRectangleProperty);
                 }},
        CheckRow{"a provider that moves one character short", "desig", "sig", false, stands_at(2, 3),
                 [](os::AutomationNode& f) { f.moves_short_by = 1; }},
        CheckRow{"a provider that moves two characters short", "x sig", "sig", false,
                 NotOffered{TriggerRefusal::TooShort}, [](os::AutomationNode& f) { f.moves_short_by = 2; }},
        CheckRow{"a provider that reads past the limit", "x sig and more", "sig", false,
                 NotOffered{TriggerRefusal::Different},
                 [](os::AutomationNode& f) {
                   f.caret = 5;
                   f.text_over_limit = 4;
                 }},
        CheckRow{"the same field, within the limit", "x sig and more", "sig", false, stands_at(2, 3),
                 [](os::AutomationNode& f) { f.caret = 5; }}));

TEST_F(FieldRequestsTest, ARefusalThatMayPassIsAskedAgainAfterThirtySixtyAndAHundredMilliseconds) {
  const os::Hwnd window = notepad(field(os::kUiaEditControlType, "Text", "si"));
  const auto before = desktop_.clock().steady_now();
  // The caller's work meanwhile runs with the first of the four asks only.
  int meanwhile = 0;
  EXPECT_EQ(request_trigger_check(reader_, window, {"sig", false}, [&] { ++meanwhile; }),
            TriggerCheck(NotOffered{TriggerRefusal::TooShort}));
  EXPECT_EQ(desktop_.clock().steady_now() - before, 190ms);
  EXPECT_EQ(meanwhile, 1);

  // The user types the last letter during the first pause: the next attempt finds it.
  auto typed = std::make_shared<bool>(false);
  desktop_.clock().add_advance_listener([this, window, typed] {
    if (!std::exchange(*typed, true)) desktop_.automation().set_element_text(window, "Text", "sig", 3);
  });
  const auto retried = desktop_.clock().steady_now();
  EXPECT_EQ(check(window, "sig"), TriggerCheck(stands_at(0, 3)));
  EXPECT_EQ(desktop_.clock().steady_now() - retried, 30ms);

  // A selection is not a state that passes: no pause.
  desktop_.automation().set_element_text(window, "Text", "x sig", 5, std::pair<std::size_t, std::size_t>{2, 5});
  const auto selected = desktop_.clock().steady_now();
  (void)check(window, "sig");
  EXPECT_EQ(desktop_.clock().steady_now(), selected);
}

TEST_F(FieldRequestsTest, APageNotBuiltIsAskedAgainOnceAfterAQuarterSecondThenAsleep) {
  const std::uint32_t pid = start("C:\\Chrome\\chrome.exe");
  const os::Hwnd window = desktop_.windows().create_foreign_window(
      {.process_id = pid, .class_name = "Chrome_WidgetWin_1", .title = "", .rect = {100, 100, 900, 700}});
  const os::Hwnd content = desktop_.windows().create_foreign_window(
      {.process_id = pid,
       .thread_id = desktop_.windows().get_window_thread_process_id(window).thread_id,
       .class_name = "Chrome_RenderWidgetHostHWND",
       .title = "",
       .style = os::kWsVisible | os::kWsChild,
       .rect = {100, 180, 900, 700},
       .parent = window});
  desktop_.automation().set_window_tree(window, os::chromium_window_tree("https://example.com/", content));
  desktop_.windows().user_activates(window);
  ASSERT_TRUE(desktop_.automation().focus_element(content));
  const auto before = desktop_.clock().steady_now();
  EXPECT_EQ(check(window, "sig"), TriggerCheck(NotOffered{TriggerRefusal::Asleep}));
  EXPECT_EQ(desktop_.clock().steady_now() - before, 250ms);
  EXPECT_EQ(request_field_for_assist(reader_, window, {{"sig", false}}), TriggerScan(trigger_scan::PageNotBuilt{}));
}

TEST_F(FieldRequestsTest, TheScanNamesTheFirstListedCandidateThatStands) {
  const os::Hwnd window = notepad(field(os::kUiaEditControlType, "Text", "my address"));
  using trigger_scan::TriggerFound;
  EXPECT_EQ(request_field_for_assist(reader_, window, {{"address", false}, {"dress", false}}),
            TriggerScan(TriggerFound{{"address", false}}));
  desktop_.automation().set_element_text(window, "Text", "my dress", 8);
  EXPECT_EQ(request_field_for_assist(reader_, window, {{"address", false}, {"dress", false}}),
            TriggerScan(TriggerFound{{"dress", false}}));
  EXPECT_EQ(request_field_for_assist(reader_, window, {{"draft", false}}), TriggerScan(trigger_scan::NoTrigger{}));
  EXPECT_EQ(request_field_for_assist(reader_, window, {}), TriggerScan(trigger_scan::NoTrigger{}));
}

TEST_F(FieldRequestsTest, ATriggerInAPageCarriesItsFrame) {
  const os::Hwnd window = chrome("https://shop.example.com/cart");
  desktop_.automation().set_element_text(window, "Email", "x sig", 5);
  const TriggerCheck found = check(window, "sig");
  ASSERT_TRUE(std::holds_alternative<Stands>(found));
  EXPECT_EQ(std::get<Stands>(found).frame, FrameAddress(frame_address::NoFrame{}));

  // The same field inside a payment frame of another site.
  os::AutomationNode tree = os::chromium_window_tree("https://shop.example.com/cart", 0);
  os::AutomationNode frame = node(os::kUiaDocumentControlType, "payment");
  frame.value = "https://pay.example.net/frame";
  frame.children = {field(os::kUiaEditControlType, "Email", "x sig")};
  tree.children[0].children[1].native_window = 0;
  tree.children[0].children[1].children = {std::move(frame)};
  desktop_.automation().set_window_tree(window, std::move(tree));
  ASSERT_TRUE(desktop_.automation().focus_element(window, "Email"));
  const TriggerCheck framed = check(window, "sig");
  ASSERT_TRUE(std::holds_alternative<Stands>(framed));
  EXPECT_EQ(std::get<Stands>(framed).frame, FrameAddress(frame_address::Address{"https://pay.example.net/frame"}));
}

struct LineRow {
  const char* what;
  std::function<os::Hwnd(FieldRequestsTest&)> open;
  FieldLineMode expected;
};
void PrintTo(const LineRow& row, std::ostream* out) { *out << row.what; }

class LineModeTest : public FieldRequestsTest, public ::testing::WithParamInterface<LineRow> {
 public:
  // Notepad whose field "Text" is of `type` and drawn by a child window of `class_name`.
  os::Hwnd boxed(std::int32_t type, std::string class_name, std::uint32_t style) {
    const os::Hwnd window = notepad(field(type, "Text", ""));
    const os::Hwnd box = child_box(window, std::move(class_name), style);
    os::AutomationNode f = field(type, "Text", "");
    f.native_window = box;
    desktop_.automation().set_window_tree(window, node(os::kUiaWindowControlType, "Notepad", {std::move(f)}));
    EXPECT_TRUE(desktop_.automation().focus_element(window, "Text"));
    return window;
  }
};

TEST_P(LineModeTest, TheClassAndTheControlTypeTellTheLines) {
  const os::Hwnd window = GetParam().open(*this);
  EXPECT_EQ(request_field_for_search(reader_, window), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LineModeTest,
    ::testing::Values(
        LineRow{"a classic edit box", [](FieldRequestsTest& t) {
                  return static_cast<LineModeTest&>(t).boxed(os::kUiaEditControlType, "Edit", 0);
                }, FieldLineMode::SingleLine},
        LineRow{"a Windows Forms box with ES_MULTILINE",
                [](FieldRequestsTest& t) {
                  return static_cast<LineModeTest&>(t).boxed(os::kUiaEditControlType,
                                                             "WindowsForms10.EDIT.app.0.141b42a_r9_ad1", kEsMultiline);
                },
                FieldLineMode::MultiLine},
        LineRow{"a rich edit box with ES_MULTILINE",
                [](FieldRequestsTest& t) {
                  return static_cast<LineModeTest&>(t).boxed(os::kUiaEditControlType, "RichEdit20W", kEsMultiline);
                },
                FieldLineMode::MultiLine},
        LineRow{"an edit of another class", [](FieldRequestsTest& t) {
                  return static_cast<LineModeTest&>(t).boxed(os::kUiaEditControlType, "Scintilla", kEsMultiline);
                }, FieldLineMode::Undetermined},
        LineRow{"a page's Edit", [](FieldRequestsTest& t) { return t.chrome("https://example.com/"); },
                FieldLineMode::Undetermined},
        LineRow{"a page's Document",
                [](FieldRequestsTest& t) {
                  return t.notepad(field(os::kUiaDocumentControlType, "Text", ""));
                },
                FieldLineMode::MultiLine},
        LineRow{"an editable combo box",
                [](FieldRequestsTest& t) { return t.notepad(field(os::kUiaComboBoxControlType, "Text", "")); },
                FieldLineMode::SingleLine},
        LineRow{"a combo box that takes no typing",
                [](FieldRequestsTest& t) {
                  os::AutomationNode f = field(os::kUiaComboBoxControlType, "Text", "");
                  f.value_read_only = true;
                  return t.notepad(std::move(f));
                },
                FieldLineMode::Undetermined},
        LineRow{"a window not in front", [](FieldRequestsTest& t) {
                  const os::Hwnd window = t.notepad(field(os::kUiaDocumentControlType, "Text", ""));
                  t.notepad(field(os::kUiaEditControlType, "Text", ""));
                  return window;
                }, FieldLineMode::Undetermined}));

TEST_F(FieldRequestsTest, SelectedTextIsToldByOneCharacter) {
  os::AutomationNode f = field(os::kUiaEditControlType, "Text", "hello");
  const os::Hwnd window = notepad(f);
  EXPECT_FALSE(request_field_text(reader_, window));
  desktop_.automation().set_element_text(window, "Text", "hello", 5, std::pair<std::size_t, std::size_t>{1, 4});
  EXPECT_TRUE(request_field_text(reader_, window));

  f.is_password = true;
  f.selection_start = 1;
  f.selection_end = 4;
  const os::Hwnd secret = notepad(std::move(f));
  EXPECT_FALSE(request_field_text(reader_, secret)) << "a password box is never read";
}

TEST_F(FieldRequestsTest, TheSameFieldIsKnownByItsRuntimeIdAndPage) {
  const os::Hwnd window = chrome("https://shop.example.com/cart");
  const std::int32_t element = static_cast<std::int32_t>(desktop_.automation().element_named(window, "Email"));
  const std::vector<std::int32_t> id{42, element};
  EXPECT_TRUE(request_field_still_focused(reader_, window, id, std::nullopt));
  EXPECT_TRUE(request_field_still_focused(reader_, window, id, "shop.example.com"));
  EXPECT_FALSE(request_field_still_focused(reader_, window, {42, element + 1}, std::nullopt));
  EXPECT_FALSE(request_field_still_focused(reader_, window, {}, std::nullopt));

  // The page moved to another site in the same tab, the same field focused.
  desktop_.automation().set_element_text(window, "Address and search bar", "https://other.example.org/", 0);
  EXPECT_FALSE(request_field_still_focused(reader_, window, id, "shop.example.com"));
  EXPECT_TRUE(request_field_still_focused(reader_, window, id, "other.example.org"));
}

TEST_F(FieldRequestsTest, AWindowSwitchDuringTheJobIsNoLongerInFront) {
  const os::Hwnd window = notepad(field(os::kUiaEditControlType, "Text", "x sig"));
  const os::Hwnd calc = desktop_.windows().create_foreign_window(
      {.process_id = start("C:\\Windows\\calc.exe"),
       .class_name = "Calc",
       .title = ""});
  auto switch_on_first_call = [&] {
    // The observer is copied for every call: its state is shared.
    desktop_.automation().set_call_observer([&, done = std::make_shared<bool>(false)](os::AutomationElement) {
      if (!std::exchange(*done, true)) desktop_.windows().user_activates(calc);
    });
  };
  switch_on_first_call();
  EXPECT_EQ(check(window, "sig"), TriggerCheck(NotOffered{TriggerRefusal::NotInFront}));

  desktop_.windows().user_activates(window);
  const std::int32_t element = static_cast<std::int32_t>(desktop_.automation().element_named(window, "Text"));
  EXPECT_TRUE(request_field_still_focused(reader_, window, {42, element}, std::nullopt));
  switch_on_first_call();
  EXPECT_FALSE(request_field_still_focused(reader_, window, {42, element}, std::nullopt));
  desktop_.automation().set_call_observer(nullptr);
}

TEST_F(FieldRequestsTest, AHungProgramGetsEveryDefault) {
  const os::Hwnd window = notepad(field(os::kUiaDocumentControlType, "Text", "x sig"));
  desktop_.automation().set_unresponsive(window, true);
  EXPECT_EQ(request_field_for_search(reader_, window), FieldLineMode::Undetermined);
  EXPECT_EQ(request_field_for_assist(reader_, window, {{"sig", false}}), TriggerScan(trigger_scan::NoTrigger{}));
  EXPECT_EQ(check(window, "sig"), TriggerCheck(NotOffered{TriggerRefusal::NoAnswer}));
  EXPECT_FALSE(request_field_text(reader_, window));
  EXPECT_FALSE(request_field_still_focused(reader_, window, {42, 1}, std::nullopt));
}

class RealTimeRequests : public FieldRequestsTest {
 public:
  RealTimeRequests() : FieldRequestsTest(os::ClockMode::kRealTime) {}
};

// A job that takes long gets its asker the default after 150 ms, not when it ends.
TEST_F(RealTimeRequests, TheAskerWaitsOneHundredFiftyMillisecondsAndNoMore) {
  const os::Hwnd window = notepad(field(os::kUiaEditControlType, "Text", "x sig"));
  std::latch release(1);
  hold_reader(release);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(request_field_still_focused(reader_, window, {42, 1}, std::nullopt));
  const auto waited = std::chrono::steady_clock::now() - start;
  release.count_down();
  EXPECT_GE(waited, 150ms);
  EXPECT_LT(waited, 5s);
  EXPECT_EQ(request_field_for_search(reader_, window), FieldLineMode::Undetermined);
}

}  // namespace
}  // namespace qm::platform::field_requests_test
