#include "platform/automation/urgent_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <future>
#include <latch>
#include <set>
#include <thread>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_automation.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_windows.h"
#include "os/window_constants.h"
#include "testing/log_capture.h"
#include "testing/temp_env.h"

namespace qm::platform::urgent_reader_test {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kNotepad = 4100;
constexpr std::uint32_t kChrome = 4200;
constexpr std::uint32_t kExplorer = 4300;
constexpr std::uint32_t kPaint = 4400;
constexpr std::uint32_t kHostedComponent = 4500;
constexpr const char* kTarget = "quillmere_platform_windows::field_reader";

os::AutomationNode node(std::int32_t type, std::string class_name, std::string name = {},
                        std::vector<os::AutomationNode> children = {}) {
  os::AutomationNode n;
  n.control_type = type;
  n.class_name = std::move(class_name);
  n.name = std::move(name);
  n.children = std::move(children);
  return n;
}

// A field that takes typing: the Value pattern with a writable value and the Text pattern.
os::AutomationNode text_field(std::int32_t type, std::string class_name, std::string name) {
  os::AutomationNode n = node(type, std::move(class_name), std::move(name));
  n.value = "";
  n.text = "";
  return n;
}

// The desktop with the programs a paste meets, and the urgent reader over it.
class ReaderFixture : public ::testing::Test {
 public:
  explicit ReaderFixture(os::ClockMode mode = os::ClockMode::kManual) : desktop_(env_.os_root(), mode) {}

  os::Hwnd open(std::uint32_t process, std::string class_name, os::AutomationNode tree) {
    const os::Hwnd window = desktop_.windows().create_foreign_window({.process_id = process, .class_name = class_name, .title = ""});
    tree.class_name = std::move(class_name);
    desktop_.automation().set_window_tree(window, std::move(tree));
    desktop_.windows().user_activates(window);
    return window;
  }
  // Notepad in front with its edit box and a button.
  os::Hwnd open_notepad() {
    return open(kNotepad, "Notepad",
                node(os::kUiaWindowControlType, "", "Untitled - Notepad",
                     {text_field(os::kUiaEditControlType, "Edit", "Text editor"),
                      node(os::kUiaButtonControlType, "Button", "Save")}));
  }
  // A Chromium window with its address bar, and its render widget (a child window at 100,180,
  // 900x700) holding `page`.
  os::Hwnd open_chrome(std::vector<os::AutomationNode> page) {
    const os::Hwnd chrome = open(kChrome, "Chrome_WidgetWin_1", node(os::kUiaWindowControlType, "", "Chrome"));
    content_ = desktop_.windows().create_foreign_window(
        {.process_id = kChrome,
         .thread_id = desktop_.windows().get_window_thread_process_id(chrome).thread_id,
         .class_name = "Chrome_RenderWidgetHostHWND",
         .title = "",
         .style = os::kWsVisible | os::kWsChild,
         .rect = {100, 180, 1000, 880},
         .parent = chrome});
    os::AutomationNode widget = node(os::kUiaPaneControlType, "Chrome_RenderWidgetHostHWND", "", std::move(page));
    widget.native_window = content_;
    desktop_.automation().set_window_tree(
        chrome, node(os::kUiaWindowControlType, "Chrome_WidgetWin_1", "Chrome",
                     {node(os::kUiaToolBarControlType, "ToolbarView", "",
                           {text_field(os::kUiaEditControlType, "OmniboxViewViews", "Address and search bar")}),
                      std::move(widget)}));
    return chrome;
  }
  void focus(os::Hwnd window, std::optional<std::string_view> name) {
    ASSERT_TRUE(desktop_.automation().focus_element(window, name)) << (name ? *name : "the window");
  }
  std::optional<PasteFocus> ask(std::chrono::milliseconds limit = 500ms) { return ask_paste_focus(reader_, limit); }
  AutomationSystem system() {
    return {desktop_.automation(), desktop_.com(),     desktop_.windows(),
            desktop_.processes(),  desktop_.threads(), desktop_.clock()};
  }
  // A reader context of the test's own thread (with COM, as a reader thread has it).
  std::unique_ptr<AutomationContext> own_context() { return init_ui_automation(system(), nullptr); }
  // A job that holds the reader's thread until the test lets it go.
  void hold_reader(std::latch& release) {
    auto sender = reader_.urgent_reader();
    ASSERT_TRUE(sender);
    ASSERT_TRUE(sender->send([&release](AutomationContext&) { release.wait(); }));
  }

  testing::TempEnv env_;
  os::Desktop desktop_;
  testing::LogCapture log_;
  UrgentReader reader_{system()};
  os::Hwnd content_ = 0;
};

// A page whose tree is built: its document, a text input and a button.
std::vector<os::AutomationNode> built_page() {
  os::AutomationNode document = text_field(os::kUiaDocumentControlType, "", "Checkout");
  document.rect = os::Rect{100, 180, 1000, 880};
  document.children = {text_field(os::kUiaEditControlType, "", "Email"), node(os::kUiaButtonControlType, "", "Pay")};
  return {std::move(document)};
}

struct FocusRow {
  const char* what;
  std::function<void(ReaderFixture&)> setup;
  PasteFocus verdict;
  const char* line = nullptr;  // the information line, when the row checks one
};

void PrintTo(const FocusRow& row, std::ostream* out) { *out << row.what; }

class PasteFocusTest : public ReaderFixture, public ::testing::WithParamInterface<FocusRow> {};

TEST_P(PasteFocusTest, TheFocusedElementGivesItsVerdict) {
  GetParam().setup(*this);
  EXPECT_EQ(ask(), GetParam().verdict);
  if (GetParam().line) {
    EXPECT_TRUE(log_.has(spdlog::level::info, GetParam().line)) << GetParam().line;
  }
  for (const auto& line : log_.lines()) {
    if (line.message.starts_with("paste focus")) {
      EXPECT_EQ(line.target, kTarget);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PasteFocusTest,
    ::testing::Values(
        FocusRow{"classic edit box",
                 [](ReaderFixture& t) { t.focus(t.open_notepad(), "Text editor"); },
                 PasteFocus::TextOnly, "paste focus: TextOnly (control type 50004)"},
        FocusRow{"address bar",
                 [](ReaderFixture& t) { t.focus(t.open_chrome(built_page()), "Address and search bar"); },
                 PasteFocus::TextOnly, "paste focus: TextOnly (control type 50004)"},
        FocusRow{"edit in a page", [](ReaderFixture& t) { t.focus(t.open_chrome(built_page()), "Email"); },
                 PasteFocus::Text, "paste focus: Text (control type 50004)"},
        FocusRow{"document of a page", [](ReaderFixture& t) { t.focus(t.open_chrome(built_page()), "Checkout"); },
                 PasteFocus::Page, "paste focus: Page (control type 50030)"},
        FocusRow{"button of a page", [](ReaderFixture& t) { t.focus(t.open_chrome(built_page()), "Pay"); },
                 PasteFocus::Unknown, "paste focus: Unknown (control type 50000)"},
        FocusRow{"the render widget, page not built",
                 [](ReaderFixture& t) {
                   t.open_chrome({});
                   t.focus(t.content_, std::nullopt);
                 },
                 PasteFocus::Unknown, "paste focus: unknown, the page is not built yet"},
        FocusRow{"a pane exactly over the render widget, page not built",
                 [](ReaderFixture& t) {
                   os::AutomationNode pane = node(os::kUiaPaneControlType, "", "loading");
                   pane.rect = os::Rect{100, 180, 1000, 880};
                   t.focus(t.open_chrome({std::move(pane)}), "loading");
                 },
                 PasteFocus::Unknown, "paste focus: unknown, the page is not built yet"},
        FocusRow{"file in a folder window",
                 [](ReaderFixture& t) {
                   const os::Hwnd folder = t.open(
                       kExplorer, "CabinetWClass",
                       node(os::kUiaWindowControlType, "", "Documents",
                            {node(os::kUiaListControlType, "UIItemsView", "Items View",
                                  {node(os::kUiaListItemControlType, "UIItem", "report.docx")})}));
                   t.focus(folder, "report.docx");
                 },
                 PasteFocus::NotText, "paste focus: NotText (control type 50007)"},
        FocusRow{"icon on the desktop",
                 [](ReaderFixture& t) {
                   const os::Hwnd desktop = t.open(
                       kExplorer, "Progman",
                       node(os::kUiaWindowControlType, "", "Program Manager",
                            {node(os::kUiaListControlType, "SysListView32", "Desktop",
                                  {node(os::kUiaListItemControlType, "", "Recycle Bin")})}));
                   t.focus(desktop, "Recycle Bin");
                 },
                 PasteFocus::NotText},
        FocusRow{"button of an ordinary program", [](ReaderFixture& t) { t.focus(t.open_notepad(), "Save"); },
                 PasteFocus::Unknown, "paste focus: Unknown (control type 50000)"},
        FocusRow{"tool window of another process",
                 [](ReaderFixture& t) {
                   const os::Hwnd tools = t.open(kPaint, "PaintToolWindow",
                                                 node(os::kUiaWindowControlType, "", "Colours",
                                                      {text_field(os::kUiaEditControlType, "Edit", "Hex")}));
                   t.focus(tools, "Hex");
                   t.desktop_.windows().user_activates(t.open_notepad());
                 },
                 PasteFocus::Unknown},
        FocusRow{"nothing has the focus", [](ReaderFixture& t) { t.open_notepad(); }, PasteFocus::Unknown},
        FocusRow{"no foreground window",
                 [](ReaderFixture& t) {
                   t.focus(t.open_notepad(), "Text editor");
                   t.desktop_.windows().destroy_foreign_window(t.desktop_.windows().get_foreground_window());
                 },
                 PasteFocus::Unknown}),
    [](const auto& info) {
      std::string name = info.param.what;
      std::ranges::replace_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
      return name;
    });

// Combo boxes: a text field only with both patterns and a writable value; a flag the program
// cannot give is not true (and a read-only flag it cannot give is not false).
TEST_F(ReaderFixture, AComboBoxIsATextFieldOnlyWhenItsValueCanBeWritten) {
  struct Row {
    const char* what;
    bool value_pattern, read_only, text_pattern;
    std::set<std::uint32_t> unreadable;
    PasteFocus verdict;
  };
  const Row rows[] = {
      {"both patterns, writable", true, false, true, {}, PasteFocus::Text},
      {"read-only", true, true, true, {}, PasteFocus::Unknown},
      {"no Value pattern", false, false, true, {}, PasteFocus::Unknown},
      {"no Text pattern", true, false, false, {}, PasteFocus::Unknown},
      {"read-only flag unreadable", true, false, true, {os::kUiaValueIsReadOnlyProperty}, PasteFocus::Unknown},
      {"Text pattern flag unreadable", true, false, true, {os::kUiaIsTextPatternAvailableProperty},
       PasteFocus::Unknown},
  };
  for (const Row& row : rows) {
    os::AutomationNode combo = node(os::kUiaComboBoxControlType, "ComboBox", "Font size");
    if (row.value_pattern) combo.value = "12";
    if (row.text_pattern) combo.text = "12";
    combo.value_read_only = row.read_only;
    combo.unreadable = row.unreadable;
    const os::Hwnd window = open(kPaint, "MSPaintApp", node(os::kUiaWindowControlType, "", "Paint", {combo}));
    focus(window, "Font size");
    EXPECT_EQ(ask(), row.verdict) << row.what;
    desktop_.windows().destroy_foreign_window(window);
  }
}

// The snapshot's reading of the cached values, with the defaults of what cannot be read.
TEST_F(ReaderFixture, TheSnapshotReadsTheCacheWithItsDefaults) {
  auto context = own_context();
  ASSERT_TRUE(context);
  struct Row {
    const char* what;
    std::function<void(os::AutomationNode&)> change;
    std::function<void(const FocusSnapshot&)> check;
  };
  const Row rows[] = {
      {"every value given",
       [](os::AutomationNode& n) { n.rect = os::Rect{10, 20, 310, 60}; },
       [](const FocusSnapshot& s) {
         EXPECT_EQ(s.class_name, "Edit");
         EXPECT_EQ(s.process_id, kNotepad);
         EXPECT_EQ(s.control_type, os::kUiaEditControlType);
         EXPECT_EQ(s.rect, (core::ScreenRect{10, 20, 300, 40}));
         EXPECT_FALSE(s.native_window);
         EXPECT_TRUE(s.editable);
         EXPECT_FALSE(s.is_password);
       }},
      {"a password box", [](os::AutomationNode& n) { n.is_password = true; },
       [](const FocusSnapshot& s) { EXPECT_TRUE(s.is_password); }},
      {"IsPassword unreadable: a password",
       [](os::AutomationNode& n) { n.unreadable = {os::kUiaIsPasswordProperty}; },
       [](const FocusSnapshot& s) { EXPECT_TRUE(s.is_password); }},
      {"nothing readable",
       [](os::AutomationNode& n) {
         n.unreadable = {os::kUiaProcessIdProperty,         os::kUiaNativeWindowHandleProperty,
                         os::kUiaControlTypeProperty,       os::kUiaClassNameProperty,
                         os::kUiaBoundingRectangleProperty, os::kUiaIsValuePatternAvailableProperty};
       },
       [](const FocusSnapshot& s) {
         EXPECT_EQ(s.class_name, "");
         EXPECT_EQ(s.process_id, 0u);
         EXPECT_EQ(s.control_type, 0);
         EXPECT_FALSE(s.rect);
         EXPECT_FALSE(s.editable);
       }},
      {"a class name with a lone surrogate",
       [](os::AutomationNode& n) { n.class_name = "Ed\xED\xA0\x80it"; },
       [](const FocusSnapshot& s) {
         EXPECT_TRUE(s.class_name.starts_with("Ed\xEF\xBF\xBD")) << s.class_name;
         EXPECT_TRUE(s.class_name.ends_with("it"));
       }},
      {"a rectangle of negative size",
       [](os::AutomationNode& n) { n.rect = os::Rect{500, 500, 400, 300}; },
       [](const FocusSnapshot& s) { EXPECT_EQ(s.rect, (core::ScreenRect{500, 500, -100, -200})); }},
  };
  for (const Row& row : rows) {
    os::AutomationNode field = text_field(os::kUiaEditControlType, "Edit", "Text editor");
    row.change(field);
    const os::Hwnd window = open(kNotepad, "Notepad", node(os::kUiaWindowControlType, "", "Notepad", {field}));
    focus(window, "Text editor");
    auto snapshot = read_focus_snapshot(*context->automation, context->focus_request);
    ASSERT_TRUE(snapshot) << row.what;
    SCOPED_TRACE(row.what);
    row.check(*snapshot);
    desktop_.windows().destroy_foreign_window(window);
  }
}

// Without a window of its own or the window's process, an element is placed by the first
// ancestor with a window among 32.
TEST_F(ReaderFixture, AnElementIsInTheWindowOnlyThroughAWindowAmongItsFirst32Ancestors) {
  auto context = own_context();
  ASSERT_TRUE(context);
  struct Row {
    int panes_between;  // ancestors without a window between the element and the window's root
    bool in_window;
  };
  for (const Row row : {Row{0, true}, Row{31, true}, Row{32, false}}) {
    os::AutomationNode field = text_field(os::kUiaEditControlType, "", "Hosted");
    field.process_id = kHostedComponent;
    for (int i = 0; i < row.panes_between; ++i) field = node(os::kUiaPaneControlType, "", "", {std::move(field)});
    const os::Hwnd window = open(kNotepad, "Notepad", node(os::kUiaWindowControlType, "", "Notepad", {field}));
    focus(window, "Hosted");
    auto snapshot = read_focus_snapshot(*context->automation, context->focus_request);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(element_in_window(desktop_.windows(), context->ancestor_request, *context->walker, *snapshot, window,
                                kNotepad),
              row.in_window)
        << row.panes_between;
    EXPECT_FALSE(element_in_window(desktop_.windows(), context->ancestor_request, *context->walker, *snapshot, 0,
                                   kNotepad));
    desktop_.windows().destroy_foreign_window(window);
  }
}

// A program that stops answering: the call ends after the reader's 300 ms with `timed_out`, and
// the paste gets its Unknown in that time; the first automation class keeps the system's time-out.
TEST_F(ReaderFixture, AProgramThatStopsAnsweringCostsTheTimeOut) {
  struct Row {
    bool newer_class;
    std::chrono::milliseconds cost;
  };
  for (const Row row : {Row{true, 300ms}, Row{false, 20000ms}}) {
    desktop_.automation().set_creation_failure(os::AutomationClass::kCuiAutomation8,
                                               row.newer_class ? std::nullopt : std::optional(std::int32_t{-1}));
    auto context = own_context();
    ASSERT_TRUE(context);
    const os::Hwnd window = open_notepad();
    focus(window, "Text editor");
    desktop_.automation().set_unresponsive(window, true);
    const auto start = desktop_.clock().steady_now();
    auto snapshot = read_focus_snapshot(*context->automation, context->focus_request);
    ASSERT_FALSE(snapshot);
    EXPECT_TRUE(snapshot.error().timed_out);
    EXPECT_EQ(desktop_.clock().steady_now() - start, row.cost);
    desktop_.windows().destroy_foreign_window(window);
  }
  desktop_.automation().set_creation_failure(os::AutomationClass::kCuiAutomation8, std::nullopt);
  const os::Hwnd window = open_notepad();
  focus(window, "Text editor");
  desktop_.automation().set_unresponsive(window, true);
  const auto start = desktop_.clock().steady_now();
  EXPECT_EQ(ask(), PasteFocus::Unknown);
  EXPECT_EQ(desktop_.clock().steady_now() - start, 300ms);
  EXPECT_EQ(desktop_.automation().calls_into(window), 1u) << "one call into the program for the whole snapshot";
}

TEST_F(ReaderFixture, NothingFocusedOrAnotherFailureIsNoTimeOut) {
  auto context = own_context();
  ASSERT_TRUE(context);
  auto none = read_focus_snapshot(*context->automation, context->focus_request);
  ASSERT_FALSE(none);
  EXPECT_FALSE(none.error().timed_out);
  const os::Hwnd window = open_notepad();
  focus(window, "Text editor");
  desktop_.windows().destroy_foreign_window(window);
  auto gone = read_focus_snapshot(*context->automation, context->focus_request);
  ASSERT_FALSE(gone);
  EXPECT_FALSE(gone.error().timed_out);
}

TEST_F(ReaderFixture, AWindowThatClosesDuringTheCallGivesUnknown) {
  const os::Hwnd window = open_notepad();
  focus(window, "Text editor");
  desktop_.automation().set_call_observer([&](os::AutomationElement) {
    if (desktop_.windows().is_window(window)) desktop_.windows().destroy_foreign_window(window);
  });
  EXPECT_EQ(ask(), PasteFocus::Unknown);
  desktop_.automation().set_call_observer({});
}

// Without UI Automation the thread still runs and every job answers Unknown, after one warning.
TEST_F(ReaderFixture, WithoutUiAutomationEveryJobAnswersUnknown) {
  desktop_.automation().set_creation_failure(os::AutomationClass::kCuiAutomation8, -1);
  desktop_.automation().set_creation_failure(os::AutomationClass::kCuiAutomation, -1);
  focus(open_notepad(), "Text editor");
  EXPECT_EQ(ask(), PasteFocus::Unknown);
  EXPECT_EQ(ask(), PasteFocus::Unknown);
  int warnings = 0;
  for (const auto& line : log_.lines())
    if (line.message == "UI Automation is not available; input fields are not read") {
      ++warnings;
      EXPECT_EQ(line.level, spdlog::level::warn);
      EXPECT_EQ(line.target, kTarget);
    }
  EXPECT_EQ(warnings, 1);
}

// A thread that cannot be started leaves no reader for the rest of the run.
TEST_F(ReaderFixture, WithoutItsThreadLaterCallersFindNoSender) {
  desktop_.threads().set_creation_failure("not enough resources");
  focus(open_notepad(), "Text editor");
  EXPECT_EQ(ask(), std::nullopt);
  EXPECT_TRUE(log_.has(spdlog::level::warn, "field reading thread not started: not enough resources"));
  desktop_.threads().set_creation_failure(std::nullopt);
  EXPECT_FALSE(reader_.urgent_reader());
  EXPECT_EQ(ask(), std::nullopt);
}

// A caller that gave up does not cancel the job: its answer is dropped, and the next caller gets
// its own.
TEST_F(ReaderFixture, ACallerGoneBeforeTheAnswerLeavesTheReaderAnswering) {
  focus(open_notepad(), "Text editor");
  std::latch release(1);
  hold_reader(release);
  EXPECT_EQ(ask(0ms), std::nullopt);
  release.count_down();
  EXPECT_EQ(ask(), PasteFocus::TextOnly);
}

// Jobs run one at a time in arrival order, each with the one context of the thread.
TEST_F(ReaderFixture, JobsRunInArrivalOrderOnTheOneThread) {
  auto sender = reader_.urgent_reader();
  ASSERT_TRUE(sender);
  std::vector<int> order;
  std::vector<AutomationContext*> contexts;
  std::promise<void> done;
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(sender->send([&, i](AutomationContext& context) {
      order.push_back(i);
      contexts.push_back(&context);
      if (i == 2) done.set_value();
    }));
  done.get_future().wait();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(contexts[0], contexts[2]);
  EXPECT_EQ(desktop_.automation().objects_created(), 1u);
}

// The paste waits at most 500 ms for a reader held by an earlier job, then goes on without an
// answer. The desktop's clock is the machine's here: the wait is the caller's own.
class RealTimeReader : public ReaderFixture {
 public:
  RealTimeReader() : ReaderFixture(os::ClockMode::kRealTime) {}
};

// A caller watches briefly for a quick answer before it blocks: answers come back both ways, a
// run of quick jobs, a job slower than any watch (so blocked on), and quick jobs again.
TEST_F(RealTimeReader, QuickAndSlowJobsAnswerWhetherTheCallerWatchesOrBlocks) {
  focus(open_notepad(), "Text editor");
  for (int i = 0; i < 20; ++i) ASSERT_EQ(ask(), PasteFocus::TextOnly) << i;
  for (int i = 0; i < 3; ++i) {
    auto slow = ask_urgent<int>(reader_, 500ms, [](AutomationContext&) {
      std::this_thread::sleep_for(ReplyWaits::kMaxAnswerSpin * 20);
      return 1;
    });
    ASSERT_EQ(slow, 1) << i;
  }
  for (int i = 0; i < 20; ++i) ASSERT_EQ(ask(), PasteFocus::TextOnly) << i;
}

// The caller's work meanwhile runs once, after the job is sent and before the wait: here it lets
// go of the reader that holds the job back, so a wait begun first would end without the answer.
// It runs also when there is no reader to send the job to.
TEST_F(RealTimeReader, TheWorkMeanwhileRunsOnceBetweenTheSendAndTheWait) {
  std::latch release(1);
  hold_reader(release);
  int meanwhile = 0;
  const auto answer = ask_urgent<int>(
      reader_, 500ms, [](AutomationContext&) { return 7; },
      [&] {
        ++meanwhile;
        release.count_down();
      });
  EXPECT_EQ(answer, 7);
  EXPECT_EQ(meanwhile, 1);

  desktop_.threads().set_creation_failure("not enough resources");
  UrgentReader without_thread(system());
  meanwhile = 0;
  EXPECT_EQ(ask_urgent<int>(without_thread, 500ms, [](AutomationContext&) { return 7; }, [&] { ++meanwhile; }),
            std::nullopt);
  EXPECT_EQ(meanwhile, 1);
  desktop_.threads().set_creation_failure(std::nullopt);
}

TEST_F(RealTimeReader, APasteWaitsAtMost500Milliseconds) {
  focus(open_notepad(), "Text editor");
  std::latch release(1);
  hold_reader(release);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ask(500ms), std::nullopt);
  const auto waited = std::chrono::steady_clock::now() - start;
  release.count_down();
  EXPECT_GE(waited, 500ms);
  EXPECT_LT(waited, 5s);
  EXPECT_EQ(ask(500ms), PasteFocus::TextOnly);
}

}  // namespace
}  // namespace qm::platform::urgent_reader_test
