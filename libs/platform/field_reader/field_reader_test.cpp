#include "platform/field_reader/field_reader.h"

#include <gtest/gtest.h>

#include "base/utf8.h"
#include "os/desktop_clock.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_automation.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_windows.h"
#include "os/window_constants.h"
#include "platform/field_reader/field_text.h"
#include "platform/foreground/foreground_apps.h"
#include "testing/temp_env.h"

namespace qm::platform::field_reader_test {
namespace {

using namespace std::chrono_literals;

os::AutomationNode node(std::int32_t type, std::string name, std::vector<os::AutomationNode> children = {}) {
  os::AutomationNode n;
  n.control_type = type;
  n.name = std::move(name);
  n.children = std::move(children);
  return n;
}

// A field that takes typing: a writable value and the Text pattern over `text`.
os::AutomationNode field(std::int32_t type, std::string name, std::string text = "") {
  os::AutomationNode n = node(type, std::move(name));
  n.value = text;
  n.text = std::move(text);
  n.rect = os::Rect{300, 200, 500, 230};
  return n;
}

struct Seen {
  std::uint64_t generation = 0;
  std::unique_ptr<FocusedField> field;  // none: NoField
};

// The reader over a desktop whose clock moves only when the test says; every step waits until
// the reader waits again, so what it did is settled when the step returns.
class FieldReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FieldReaderHooks hooks;
    hooks.apps = std::make_shared<ForegroundApps>(desktop_.processes(), desktop_.windows());
    hooks.accept_app = [](const std::string& process, ControlKind) { return process != "calc"; };
    hooks.accept_field = [](const FocusedField& f) { return f.name != "Search"; };
    hooks.deliver = [this](FieldWatchEvent event) {
      std::lock_guard lock(mutex_);
      if (auto* found = std::get_if<FieldWatchEvent::Found>(&event.what))
        seen_.push_back({found->generation, std::move(found->field)});
      else
        seen_.push_back({std::get<FieldWatchEvent::NoField>(event.what).generation, nullptr});
    };
    hooks.generation = generation_;
    auto started = start_field_reader(system(), std::move(hooks));
    ASSERT_TRUE(started);
    reader_.emplace(std::move(*started));
    reader_->channel().wait_until_receiver_waits();
  }

  AutomationSystem system() {
    return {desktop_.automation(), desktop_.com(),     desktop_.windows(),
            desktop_.processes(),  desktop_.threads(), desktop_.clock()};
  }
  os::Hwnd open(std::string image, std::string class_name, os::AutomationNode tree, std::string title = "Untitled") {
    os::ProgramStart start;
    start.image_path = std::move(image);
    const std::uint32_t pid = desktop_.processes().start_program(start);
    const os::Hwnd window = desktop_.windows().create_foreign_window(
        {.process_id = pid, .class_name = std::move(class_name), .title = std::move(title), .rect = {100, 100, 900, 700}});
    desktop_.automation().set_window_tree(window, std::move(tree));
    desktop_.windows().user_activates(window);
    return window;
  }
  os::Hwnd notepad(os::AutomationNode f) {
    return open("C:\\Windows\\notepad.exe", "Notepad", node(os::kUiaWindowControlType, "Notepad", {std::move(f)}));
  }
  // A classic edit box of `window` holding `text`, with `style` added.
  os::Hwnd edit_box(os::Hwnd window, std::string text, std::uint32_t style = 0) {
    return desktop_.windows().create_foreign_window(
        {.process_id = desktop_.windows().get_window_thread_process_id(window).process_id,
         .thread_id = desktop_.windows().get_window_thread_process_id(window).thread_id,
         .class_name = "Edit",
         .title = std::move(text),
         .style = os::kWsVisible | os::kWsChild | style,
         .rect = {300, 200, 500, 230},
         .parent = window});
  }
  // The focus moved in `window`: a request of a new generation, taken by the reader.
  void request(os::Hwnd window, bool new_generation = true) {
    if (new_generation) ++*generation_;
    reader_->send({generation_->load(), window, false, false});
    reader_->channel().wait_until_receiver_waits();
  }
  void advance(std::chrono::milliseconds by) {
    desktop_.clock().advance(by);
    reader_->channel().wait_until_receiver_waits();
  }
  std::vector<Seen> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(seen_, {});
  }
  // The reader's one answer to a focus on `name` of `window` (none: no answer).
  std::optional<Seen> answer(os::Hwnd window, std::optional<std::string_view> name) {
    EXPECT_TRUE(desktop_.automation().focus_element(window, name));
    request(window);
    advance(60ms);
    std::vector<Seen> seen = take();
    EXPECT_LE(seen.size(), 1u);
    if (seen.empty()) return std::nullopt;
    EXPECT_EQ(seen[0].generation, generation_->load());
    return std::move(seen[0]);
  }

  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root(), os::ClockMode::kManual};
  std::shared_ptr<std::atomic<std::uint64_t>> generation_ = std::make_shared<std::atomic<std::uint64_t>>(0);
  std::mutex mutex_;
  std::vector<Seen> seen_;
  std::optional<FocusRequestSender> reader_;
};

TEST_F(FieldReaderTest, ARequestIsHandledSixtyMillisecondsAfterTheLastOfABurst) {
  const os::Hwnd window = notepad(field(os::kUiaEditControlType, "Email"));
  ASSERT_TRUE(desktop_.automation().focus_element(window, "Email"));
  request(window);
  advance(20ms);
  request(window, false);
  advance(20ms);
  request(window, false);
  advance(59ms);
  EXPECT_TRUE(take().empty()) << "the first request's 60 ms have passed, but newer ones came";
  advance(1ms);
  std::vector<Seen> seen = take();
  ASSERT_EQ(seen.size(), 1u);
  ASSERT_TRUE(seen[0].field);
  EXPECT_EQ(seen[0].field->name, "Email");
  EXPECT_EQ(seen[0].field->process_name, "notepad");
  EXPECT_EQ(seen[0].field->has_text, false);
  advance(1000ms);
  EXPECT_TRUE(take().empty());
}

TEST_F(FieldReaderTest, AStaleRequestIsDroppedUnread) {
  const os::Hwnd window = notepad(field(os::kUiaEditControlType, "Email"));
  ASSERT_TRUE(desktop_.automation().focus_element(window, "Email"));
  const std::size_t calls = desktop_.automation().calls_into(window);
  request(window);
  ++*generation_;  // the focus moved on, and the watch sent nothing for it
  advance(60ms);
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(desktop_.automation().calls_into(window), calls);
}

TEST_F(FieldReaderTest, FieldsThatMayNotBeUsedGiveNoField) {
  struct Row {
    const char* what;
    os::AutomationNode field;
  };
  os::AutomationNode password = field(os::kUiaEditControlType, "Password");
  password.is_password = true;
  os::AutomationNode read_only_combo = field(os::kUiaComboBoxControlType, "Country");
  read_only_combo.value_read_only = true;
  const std::vector<Row> rows = {
      {"IsPassword", password},
      {"a button", node(os::kUiaButtonControlType, "Password")},
      {"a read-only combo box", read_only_combo},
      {"a field no assignment matches", field(os::kUiaEditControlType, "Search")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::optional<Seen> seen = answer(notepad(row.field), row.field.name);
    ASSERT_TRUE(seen);
    EXPECT_FALSE(seen->field);
  }
  // A classic edit box with ES_PASSWORD, whose automation says nothing of it.
  os::AutomationNode classic = field(os::kUiaEditControlType, "Secret");
  classic.class_name = "edit";
  classic.text.reset();
  const os::Hwnd window = notepad(classic);
  classic.native_window = edit_box(window, "hunter2", 0x20);
  desktop_.automation().set_window_tree(window, node(os::kUiaWindowControlType, "Notepad", {classic}));
  std::optional<Seen> seen = answer(window, "Secret");
  ASSERT_TRUE(seen);
  EXPECT_FALSE(seen->field);
  // A program no watched field belongs to.
  std::optional<Seen> calc =
      answer(open("C:\\Windows\\calc.exe", "Calc", node(os::kUiaWindowControlType, "Calc",
                                                         {field(os::kUiaEditControlType, "Display")})),
             "Display");
  ASSERT_TRUE(calc);
  EXPECT_FALSE(calc->field);
}

TEST_F(FieldReaderTest, AnEditableComboBoxIsAccepted) {
  std::optional<Seen> seen = answer(notepad(field(os::kUiaComboBoxControlType, "Country", "Iceland")), "Country");
  ASSERT_TRUE(seen && seen->field);
  EXPECT_EQ(seen->field->kind, ControlKind::ComboBox);
  EXPECT_EQ(seen->field->has_text, true);
}

TEST_F(FieldReaderTest, AFocusOutsideTheForegroundWindowIsGone) {
  const os::Hwnd window = notepad(field(os::kUiaEditControlType, "Email"));
  const os::Hwnd other = notepad(field(os::kUiaEditControlType, "Other"));
  ASSERT_TRUE(desktop_.automation().focus_element(other, "Other"));
  request(window);  // the request names the first window, but the other one came to the front
  advance(60ms);
  EXPECT_TRUE(take().empty());
  desktop_.windows().destroy_foreign_window(other);
  request(other);
  advance(60ms);
  EXPECT_TRUE(take().empty());
}

TEST_F(FieldReaderTest, APageNotBuiltIsTriedAgainOnceAfter250Milliseconds) {
  os::ProgramStart start;
  start.image_path = "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe";
  const std::uint32_t pid = desktop_.processes().start_program(start);
  const os::Hwnd chrome = desktop_.windows().create_foreign_window(
      {.process_id = pid, .class_name = "Chrome_WidgetWin_1", .title = "Bank", .rect = {100, 100, 1100, 900}});
  const os::Hwnd content = desktop_.windows().create_foreign_window(
      {.process_id = pid,
       .thread_id = desktop_.windows().get_window_thread_process_id(chrome).thread_id,
       .class_name = "Chrome_RenderWidgetHostHWND",
       .title = "",
       .style = os::kWsVisible | os::kWsChild,
       .rect = {100, 180, 1000, 880},
       .parent = chrome});
  desktop_.automation().set_window_tree(chrome, os::chromium_window_tree("https://bank.example/login", content));
  desktop_.windows().user_activates(chrome);
  ASSERT_TRUE(desktop_.automation().focus_element(content, std::nullopt));
  request(chrome);
  advance(60ms);
  EXPECT_TRUE(take().empty());
  advance(249ms);
  EXPECT_TRUE(take().empty()) << "tried again too early";
  advance(1ms);
  std::vector<Seen> seen = take();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_FALSE(seen[0].field);
  advance(1000ms);
  EXPECT_TRUE(take().empty());
}

TEST_F(FieldReaderTest, ATimeOutIsTriedAgainOnceAfter500MillisecondsThenDropped) {
  const os::Hwnd window = notepad(field(os::kUiaEditControlType, "Email"));
  ASSERT_TRUE(desktop_.automation().focus_element(window, "Email"));
  desktop_.automation().set_unresponsive(window, true);
  request(window);
  advance(60ms);  // the snapshot waits out the 300 ms time-out
  const std::size_t calls = desktop_.automation().calls_into(window);
  EXPECT_GT(calls, 0u);
  advance(499ms);
  EXPECT_EQ(desktop_.automation().calls_into(window), calls) << "tried again too early";
  advance(1ms);
  EXPECT_GT(desktop_.automation().calls_into(window), calls);
  const std::size_t after_retry = desktop_.automation().calls_into(window);
  advance(5000ms);
  EXPECT_EQ(desktop_.automation().calls_into(window), after_retry) << "tried a third time";
  EXPECT_TRUE(take().empty());
}

TEST_F(FieldReaderTest, ABrowserWindowsTitleIsWithheld) {
  std::optional<Seen> seen = answer(open("C:\\Program Files\\Mozilla Firefox\\firefox.exe", "MozillaWindowClass",
                                         node(os::kUiaWindowControlType, "Firefox",
                                              {field(os::kUiaEditControlType, "Search the web")}),
                                         "My bank - Mozilla Firefox"),
                                    "Search the web");
  ASSERT_TRUE(seen && seen->field);
  EXPECT_TRUE(seen->field->title_withheld);
  EXPECT_EQ(seen->field->window_title, "");
}

TEST_F(FieldReaderTest, LongNamesAndLoneSurrogatesTravelRepaired) {
  os::AutomationNode f = field(os::kUiaEditControlType, std::string(100000, 'n') + "\xED\xA0\x80");
  f.automation_id = "id";
  std::optional<Seen> seen = answer(notepad(f), "id");
  ASSERT_TRUE(seen && seen->field);
  const std::string& name = seen->field->name;
  EXPECT_EQ(name.substr(0, 100000), std::string(100000, 'n'));
  EXPECT_EQ(utf8_error(name), std::nullopt);
  EXPECT_NE(name.find("\xEF\xBF\xBD", 100000), std::string::npos);
}

// The text state, read on the test's thread with a context of its own.
class FieldTextTest : public FieldReaderTest {
 protected:
  std::optional<bool> text_state(os::Hwnd window, std::string_view name, ControlKind kind) {
    EXPECT_TRUE(desktop_.automation().focus_element(window, name));
    auto context = init_ui_automation(system(), nullptr);
    auto snapshot = read_focus_snapshot(*context->automation, context->focus_request);
    EXPECT_TRUE(snapshot);
    if (!snapshot) return std::nullopt;
    return read_field_text(*context, *snapshot, kind);
  }
};

TEST_F(FieldTextTest, TheTextStateFromThreeCharactersOrTheTextLength) {
  struct Row {
    const char* what;
    std::int32_t type;
    std::optional<std::string> text;  // the Text pattern's
    std::optional<std::string> value;
    ControlKind kind;
    std::optional<bool> expected;
  };
  const std::vector<Row> rows = {
      {"an empty document", os::kUiaDocumentControlType, "", "", ControlKind::Document, false},
      {"a document of one line break", os::kUiaDocumentControlType, "\r\n", "", ControlKind::Document, false},
      {"a document of a lone \\n", os::kUiaDocumentControlType, "\n", "", ControlKind::Document, false},
      {"a document with text", os::kUiaDocumentControlType, "\r\nDear", "", ControlKind::Document, true},
      {"a document of one emoji", os::kUiaDocumentControlType, "\xF0\x9F\x98\x80", "", ControlKind::Document, true},
      {"a document without the pattern", os::kUiaDocumentControlType, std::nullopt, "", ControlKind::Document,
       std::nullopt},
      {"a combo box of a blank value", os::kUiaComboBoxControlType, "  ", "\r\n", ControlKind::ComboBox, false},
      {"a combo box with text", os::kUiaComboBoxControlType, "Ice", "Iceland", ControlKind::ComboBox, true},
      {"a combo box without the pattern, blank", os::kUiaComboBoxControlType, std::nullopt, "",
       ControlKind::ComboBox, false},
      {"a combo box without the pattern or a value", os::kUiaComboBoxControlType, std::nullopt, std::nullopt,
       ControlKind::ComboBox, std::nullopt},
      {"a window-less edit with text", os::kUiaEditControlType, "abc", "abc", ControlKind::Edit, true},
      {"a window-less edit without the pattern", os::kUiaEditControlType, std::nullopt, "x", ControlKind::Edit,
       std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    os::AutomationNode f = node(row.type, "Field");
    f.text = row.text;
    f.value = row.value;
    f.rect = os::Rect{300, 200, 500, 230};
    EXPECT_EQ(text_state(notepad(f), "Field", row.kind), row.expected);
  }
}

TEST_F(FieldTextTest, AClassicEditBoxAnswersItsLengthAndAHungOneNothingAtOnce) {
  struct Row {
    const char* what;
    std::string text;
    bool hung;
    std::optional<bool> expected;
  };
  for (const Row& row : {Row{"empty", "", false, false}, Row{"with text", "hello", false, true},
                         Row{"hung", "hello", true, std::nullopt}}) {
    SCOPED_TRACE(row.what);
    os::AutomationNode f = node(os::kUiaEditControlType, "Field");
    f.class_name = "Edit";
    f.rect = os::Rect{300, 200, 500, 230};
    const os::Hwnd window = notepad(f);
    f.native_window = edit_box(window, row.text);
    desktop_.automation().set_window_tree(window, node(os::kUiaWindowControlType, "Notepad", {f}));
    desktop_.windows().set_hung(f.native_window, row.hung);
    const auto before = desktop_.clock().steady_now();
    EXPECT_EQ(text_state(window, "Field", ControlKind::Edit), row.expected);
    EXPECT_LE(desktop_.clock().steady_now() - before, 50ms);
  }
}

TEST_F(FieldTextTest, AFieldOfNoSizeCannotTell) {
  os::AutomationNode f = field(os::kUiaDocumentControlType, "Field", "text");
  f.rect = os::Rect{300, 200, 300, 230};
  EXPECT_EQ(text_state(notepad(f), "Field", ControlKind::Document), std::nullopt);
}

}  // namespace
}  // namespace qm::platform::field_reader_test
