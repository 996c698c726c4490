// The field pick on the field-assist thread's side, over a real store, settings file and urgent
// reader on the simulated desktop; the notice window and the key capture are the parts it is
// given, recorded.
#include "app/field_assist/field_pick.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/field_assist/field_assist_loop.h"
#include "app/shell/headless_shell.h"
#include "app/state/app_state.h"
#include "core/crypto/content_cipher.h"
#include "core/settings/settings_store.h"
#include "core/store/assignments/assignment_edits.h"
#include "core/store/clips/capture.h"
#include "core/store/clips/captured_clip.h"
#include "core/store/clips/save_new_clip.h"
#include "core/store/sqlite_clip_store.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_automation.h"
#include "os/simulated/simulated_com.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_windows.h"
#include "os/window_constants.h"
#include "app/bridge/page_fields.h"
#include "platform/app_facts/foreground_app_facts.h"
#include "platform/field_reader/field_pick.h"
#include "platform/foreground/foreground_apps.h"
#include "platform/key_capture/key_capture_state.h"
#include "testing/temp_env.h"

namespace qm::app {
namespace {

using namespace std::chrono_literals;
using nlohmann::ordered_json;
namespace bp = browser_protocol;

class FixedClock final : public Clock {
 public:
  TimeMs now_ms() const override { return 1'714'514'400'000; }
};

os::AutomationNode node(std::int32_t type, std::string name, std::optional<os::Rect> rect = std::nullopt,
                        std::vector<os::AutomationNode> children = {}) {
  os::AutomationNode n;
  n.control_type = type;
  n.name = std::move(name);
  n.rect = rect;
  n.children = std::move(children);
  return n;
}

os::AutomationNode edit(std::string name, os::Rect rect) {
  os::AutomationNode n = node(os::kUiaEditControlType, std::move(name), rect);
  n.value = "";
  n.text = "";
  n.framework_id = "Win32";
  return n;
}

constexpr os::Rect kEmail{300, 200, 500, 230};
constexpr os::Rect kName{300, 300, 500, 330};

class FieldPickFlowTest : public ::testing::Test {
 protected:
  FieldPickFlowTest() {
    std::filesystem::create_directories(env_.data_dir());
    state_->clock = std::make_shared<FixedClock>();
    auto opened = open_store(env_.data_dir() / "quillmere.db", std::make_shared<ContentCipher>(MasterKey::random()),
                             state_->clock);
    EXPECT_TRUE(opened) << opened.error().text();
    state_->store = *opened;
    EXPECT_TRUE(state_->store->migrate_and_index());
    state_->settings = std::make_shared<JsonSettingsStore>(env_.data_dir() / "settings.json", AppSettings{});
    for (const char* label : {"settings", "popup", "notice"}) shell_.open_window(label);
    record_->steady_now = [this] { return desktop_.clock().steady_now(); };
    record_->parts.window_facts = [this](std::uint64_t window) -> std::optional<WindowFacts> {
      const auto app = apps_->app_of_window(window);
      if (!app) return std::nullopt;
      WindowFacts facts;
      facts.process_name = app->name;
      facts.display_name = app->display_name;
      facts.elevated = false;
      return facts;
    };
    record_->parts.foreground_window = [this]() -> std::optional<std::uint64_t> {
      return desktop_.windows().get_foreground_window();
    };

    FieldPickParts parts;
    parts.begin_pick_capture = [this] { return capture_starts_; };
    parts.pick_capture_state = [this] { return capture_state_; };
    parts.pick_capture_ready = [this] {
      if (capture_state_ == 1) capture_state_ = 0;
    };
    parts.end_pick_capture = [this] { capture_state_ = 2; };
    parts.minimise_main_window = [this]() -> std::expected<void, std::string> {
      ++minimised_;
      return {};
    };
    parts.bring_main_window_back = [this] { ++brought_back_; };
    parts.show_pick_hint = [this](PickToast toast) { hints_.push_back(pick_toast_json(toast)); };
    parts.clear_pick_hint = [this] { hints_.push_back("cleared"); };
    parts.read_pick = [this](platform::PickRequest request, const std::function<void()>& meanwhile) {
      ++readings_;
      return platform::request_field_pick(reader_, request, meanwhile);
    };
    parts.page.bridge = [this] { return bridge_; };
    parts.page.process_of_window = [this](std::uint64_t window) { return apps_->process_of_window(window); };
    parts.page.find_caret_child = [this](std::uint64_t window) -> std::optional<CaretChild> {
      const auto content = platform::page_content_of(desktop_.windows(), window);
      if (!content) return std::nullopt;
      return CaretChild{content->window, content->rect};
    };
    parts.page.window_context = [this](std::uint64_t window) {
      return platform::browser_window_context(desktop_.windows(), window, facts_);
    };
    parts.bring_main_window_forward = [this] { ++brought_forward_; };
    pick_ = std::make_shared<FieldPick>(shell_, [this] { return state_; }, record_, assignments_, std::move(parts));
    install_field_pick(*record_, pick_);
  }

  Id saved_clip(std::string text) {
    auto clip = save_new_clip(*state_->store, text, std::nullopt, {}, false, std::nullopt, false);
    EXPECT_TRUE(clip && *clip);
    return (*clip)->id;
  }
  // A program in front with two fields, "Email" focused.
  os::Hwnd form_program(std::vector<os::AutomationNode> fields = {edit("Email", kEmail), edit("Name", kName)},
                        std::string focused = "Email") {
    os::ProgramStart program;
    program.image_path = "C:\\Program Files\\Forms\\forms.exe";
    const std::uint32_t pid = desktop_.processes().start_program(program);
    const os::Hwnd window = desktop_.windows().create_foreign_window(
        {.process_id = pid, .class_name = "FormsWindow", .title = "Order - Forms", .rect = {100, 100, 900, 700}});
    desktop_.automation().set_window_tree(window, node(os::kUiaWindowControlType, "Forms", os::Rect{100, 100, 900, 700},
                                                       {node(os::kUiaPaneControlType, "Body", os::Rect{100, 100, 900, 700},
                                                             std::move(fields))}));
    desktop_.windows().user_activates(window);
    EXPECT_TRUE(desktop_.automation().focus_element(window, focused));
    return window;
  }
  bool begin(const Id& clip) {
    std::optional<bool> answer;
    FieldAssistEvent event = assist_event::BeginPick{[&](bool begun) {
                                                       answer = begun;
                                                       return true;
                                                     },
                                                     std::make_shared<std::atomic<std::uint8_t>>(0), clip};
    pick_->handle(event);
    return answer.value_or(false);
  }
  void click(os::Hwnd window, std::int32_t x, std::int32_t y) {
    capture_state_ = 1;  // the capture read a click
    FieldAssistEvent event = assist_event::PickKey{x, y, window};
    pick_->handle(event);
  }
  std::vector<ordered_json> done_events(std::string_view window = "settings") {
    std::vector<ordered_json> out;
    for (const auto& d : shell_.delivered())
      if (d.event == "field-pick:done" && d.window == window) out.push_back(ordered_json::parse(d.payload));
    return out;
  }
  std::optional<Moment> pick_due() {
    std::lock_guard lock(record_->timers_mutex);
    return record_->timers.pick_expires_at;
  }
  // Chrome in front, its page drawn into a render widget at (100, 180) of 800 x 520.
  std::pair<os::Hwnd, std::uint32_t> browser_program() {
    os::ProgramStart program;
    program.image_path = "C:\\Chrome\\chrome.exe";
    const std::uint32_t pid = desktop_.processes().start_program(program);
    const os::Hwnd window = desktop_.windows().create_foreign_window(
        {.process_id = pid, .class_name = "Chrome_WidgetWin_1", .title = "", .rect = {100, 100, 900, 700}});
    desktop_.windows().create_foreign_window({.process_id = pid,
                                              .thread_id = desktop_.windows().get_window_thread_process_id(window).thread_id,
                                              .class_name = "Chrome_RenderWidgetHostHWND",
                                              .title = "",
                                              .style = os::kWsVisible | os::kWsChild,
                                              .rect = {100, 180, 900, 700},
                                              .parent = window});
    desktop_.windows().user_activates(window);
    return {window, pid};
  }
  // The extension serving the browser's page: its focused field at page (100, 40), 200 x 30, is
  // the screen's (200, 220) to (400, 250); its answer's rectangles sit below it.
  std::shared_ptr<MessageQueue> serve_page(std::uint32_t pid, std::optional<bp::PickFields> answer, bool permitted = true) {
    if (!bridge_) bridge_ = std::make_shared<BridgeState>();
    ConnectionEntry entry;
    entry.browser_key = "chrome.exe";
    entry.browser_pid = pid;
    entry.extension_version = "1.4.0";
    entry.window_focused = true;
    entry.tab = bp::TabState{permitted, "shop.example.com", false};
    bp::PageField field;
    field.ref = 3;
    field.id = "email";
    field.label = "Email";
    field.name_attribute = "email";
    field.rect = {100, 40, 200, 30, 1.0};
    entry.field = field;
    entry.pick = std::move(answer);
    auto queue = std::make_shared<MessageQueue>();
    bridge_->insert_connection(1, entry, queue);
    return queue;
  }
  static bp::PickFields page_answer(std::uint32_t request) {
    return {request, {{100, 40, 200, 30, 1}, {100, 150, 200, 30, 1}}, {{100, 100, 200, 30, 1}}, {{100, 200, 200, 30, 1}}};
  }
  static bp::PageField page_field() {
    bp::PageField field;
    field.ref = 9;
    field.id = "q";
    field.label = "Search";
    field.rect = {10, 10, 300, 24, 1.0};
    return field;
  }
  void page_news(bp::ContextPick pick, std::uint32_t pid) {
    FieldAssistEvent event = assist_event::PageFieldNews{std::move(pick), pid};
    pick_->handle(event);
  }
  std::string last_hint_key() { return hints_.empty() || !hints_.back().is_object() ? "" : hints_.back()["key"]; }

  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
  HeadlessShell shell_;
  std::shared_ptr<AppState> state_ = std::make_shared<AppState>();
  std::shared_ptr<FieldAssistRecord> record_ = std::make_shared<FieldAssistRecord>();
  std::shared_ptr<AssignmentsRecord> assignments_ = std::make_shared<AssignmentsRecord>();
  std::shared_ptr<platform::ForegroundApps> apps_ =
      std::make_shared<platform::ForegroundApps>(desktop_.processes(), desktop_.windows());
  platform::UrgentReader reader_{platform::AutomationSystem{desktop_.automation(), desktop_.com(),
                                                            desktop_.windows(), desktop_.processes(),
                                                            desktop_.threads(), desktop_.clock()}};
  platform::ForegroundAppFacts facts_{apps_, desktop_.windows()};
  std::shared_ptr<BridgeState> bridge_;
  int readings_ = 0;
  int brought_forward_ = 0;
  bool capture_starts_ = true;
  std::uint8_t capture_state_ = 0;
  int minimised_ = 0;
  int brought_back_ = 0;
  std::vector<ordered_json> hints_;
  std::shared_ptr<FieldPick> pick_;
};

TEST_F(FieldPickFlowTest, AClickOnAFieldStoresItsTargetAndTellsOnlyTheMainWindow) {
  const Id clip = saved_clip("me@example.com");
  const os::Hwnd window = form_program();
  ASSERT_TRUE(begin(clip));
  EXPECT_EQ(minimised_, 1);
  ASSERT_EQ(hints_.size(), 1u);
  EXPECT_EQ(hints_[0], (ordered_json{{"key", "toast.fieldPick.hint"}, {"args", {{"keys", {"Ctrl", "Space"}}}}}));

  click(window, 350, 210);
  EXPECT_FALSE(pick_->running());
  const auto done = done_events();
  ASSERT_EQ(done.size(), 1u);
  std::vector<std::string> keys;
  for (const auto& [key, value] : done[0].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"kind", "clipId", "pick", "control", "label", "app", "domain", "alike",
                                            "already", "taken"}));
  EXPECT_EQ(done[0]["kind"], "picked");
  EXPECT_EQ(done[0]["clipId"], id_text(clip));
  EXPECT_EQ(done[0]["control"], "edit");
  EXPECT_EQ(done[0]["alike"], false);
  EXPECT_TRUE(done_events("popup").empty());
  EXPECT_TRUE(done_events("notice").empty());
  EXPECT_EQ(brought_back_, 1);
  EXPECT_EQ(capture_state_, 2) << "the capture stops";
  EXPECT_EQ(hints_.back(), "cleared");
  std::lock_guard lock(assignments_->pick_result_mutex);
  ASSERT_TRUE(assignments_->pick_result);
  EXPECT_EQ(assignments_->pick_result->pick_id, done[0]["pick"]);
  EXPECT_EQ(assignments_->pick_result->clip_id, clip);
  EXPECT_EQ(assignments_->pick_result->origin, 0);
  EXPECT_EQ(std::string(done[0]["pick"]).size(), 36u);
}

// "already" and "taken" come from the field assignments, read while the reader reads the click:
// the picked clip's own assignment of that field, then another clip's.
TEST_F(FieldPickFlowTest, ThePickedPayloadTellsWhichClipAlreadyHasTheField) {
  const Id clip = saved_clip("me@example.com");
  const Id other = saved_clip("you@example.com");
  const os::Hwnd window = form_program();
  ASSERT_TRUE(begin(clip));
  click(window, 350, 210);
  std::optional<AssignmentTarget> target;
  {
    std::lock_guard lock(assignments_->pick_result_mutex);
    ASSERT_TRUE(assignments_->pick_result && assignments_->pick_result->target);
    target = assignments_->pick_result->target;
  }
  const std::vector<StoredAssignment> entries{{Id::random_v4(), *target, std::nullopt, std::nullopt}};
  ASSERT_TRUE(set_clip_assignments(*state_->store, clip, entries, std::chrono::year_month_day{}, 0));

  for (const auto& [who, already, taken] : {std::tuple{clip, true, false}, std::tuple{other, false, true}}) {
    ASSERT_TRUE(begin(who));
    click(window, 350, 210);
    const auto done = done_events();
    ASSERT_FALSE(done.empty());
    EXPECT_EQ(done.back()["clipId"], id_text(who));
    EXPECT_EQ(done.back()["already"], already);
    EXPECT_EQ(done.back()["taken"], taken);
  }
}

TEST_F(FieldPickFlowTest, APickBeginsOnlyForASavedTextClip) {
  CapturedClip copied;
  copied.content = Bytes{'h', 'i'};
  copied.size_bytes = 2;
  auto unsaved = state_->store->insert_captured(copied);
  ASSERT_TRUE(unsaved);
  CapturedClip files;
  files.kind = ClipKind::Files;
  const std::string list = R"(["C:\\report.txt"])";
  files.content = Bytes(list.begin(), list.end());
  files.size_bytes = list.size();
  auto file_clip = state_->store->insert_captured(files);
  ASSERT_TRUE(file_clip);
  for (const Id& clip : {unsaved->clip.id, file_clip->clip.id, Id::random_v4()}) {
    EXPECT_FALSE(begin(clip));
    EXPECT_FALSE(pick_->running());
  }
  EXPECT_TRUE(hints_.empty()) << "nothing shown";
  EXPECT_EQ(minimised_, 0);

  capture_starts_ = false;
  EXPECT_FALSE(begin(saved_clip("text"))) << "no capture: no pick";
  EXPECT_EQ(brought_back_, 1);
}

TEST_F(FieldPickFlowTest, ARefusedOrMissedClickLeavesThePickOpen) {
  os::AutomationNode secret = edit("Secret", kEmail);
  secret.is_password = true;
  const os::Hwnd window = form_program({secret, edit("Name", kName)}, "Secret");
  ASSERT_TRUE(begin(saved_clip("text")));
  click(window, 350, 210);
  EXPECT_EQ(last_hint_key(), "toast.fieldPick.password");
  EXPECT_TRUE(pick_->running());
  EXPECT_EQ(capture_state_, 0) << "ready for the next click";

  // Focus on a button, a click on empty space: the first miss says nothing.
  os::AutomationNode ok = node(os::kUiaButtonControlType, "OK", os::Rect{600, 600, 680, 630});
  const os::Hwnd other = form_program({ok}, "OK");
  const std::size_t shown = hints_.size();
  click(other, 150, 650);
  EXPECT_EQ(hints_.size(), shown);
  EXPECT_TRUE(pick_->running());
  EXPECT_TRUE(done_events().empty());
}

TEST_F(FieldPickFlowTest, AReadingThatKeepsAskingForRetriesEndsUnreadableAfterThreeAndAMissLaterShowsTheHint) {
  const os::Hwnd window = form_program();
  ASSERT_TRUE(begin(saved_clip("text")));
  const Moment start = desktop_.clock().steady_now();
  click(window, 350, 310);  // on "Name" while "Email" has the focus: read again later
  EXPECT_EQ(pick_due(), start + 300ms);
  EXPECT_EQ(last_hint_key(), "toast.fieldPick.wait");
  desktop_.clock().advance(300ms);
  pick_->attempt_due();
  EXPECT_EQ(pick_due(), start + 600ms) << "from the first attempt";
  desktop_.clock().advance(300ms);
  pick_->attempt_due();
  EXPECT_EQ(pick_due(), start + 1000ms);
  desktop_.clock().advance(400ms);
  pick_->attempt_due();
  EXPECT_EQ(pick_due(), std::nullopt);
  EXPECT_EQ(last_hint_key(), "toast.fieldPick.unreadable");
  EXPECT_TRUE(pick_->running());

  // A miss on empty space on a later attempt shows the hint again.
  os::AutomationNode ok = node(os::kUiaButtonControlType, "OK", os::Rect{600, 600, 680, 630});
  const os::Hwnd buttons = form_program({ok}, "OK");
  hints_.clear();
  pick_->attempt_field_pick(buttons, PickPointKind::AtPoint, 150, 650, 1);
  ASSERT_EQ(hints_.size(), 1u);
  EXPECT_EQ(last_hint_key(), "toast.fieldPick.hint");
}

TEST_F(FieldPickFlowTest, ASecondBeginCancelsTheFirstAsInterrupted) {
  form_program();
  const Id first = saved_clip("first");
  const Id second = saved_clip("second");
  ASSERT_TRUE(begin(first));
  ASSERT_TRUE(begin(second));
  const auto done = done_events();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0], (ordered_json{{"kind", "cancelled"}, {"clipId", id_text(first)}, {"reason", "interrupted"}}));
  EXPECT_EQ(brought_back_, 0) << "an interrupted pick does not bring the main window back";
  EXPECT_TRUE(pick_->running());

  FieldAssistEvent closed = assist_event::PickClose{true};
  pick_->handle(closed);
  EXPECT_EQ(done_events().back()["reason"], "user");
  EXPECT_EQ(brought_back_, 1);
}

TEST_F(FieldPickFlowTest, AFieldOfAnExcludedSiteIsRefusedWithItsSite) {
  ASSERT_TRUE(state_->settings->update_settings([](AppSettings& s) { s.excluded_sites = {"example.com"}; }));
  const std::uint32_t pid = [&] {
    os::ProgramStart program;
    program.image_path = "C:\\Chrome\\chrome.exe";
    return desktop_.processes().start_program(program);
  }();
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
  os::AutomationNode tree = os::chromium_window_tree("https://shop.example.com/cart", content);
  tree.children[0].children[1].value = "";
  os::AutomationNode email = edit("Email", kEmail);
  email.framework_id = "Chrome";
  tree.children[0].children[1].children = {email};
  desktop_.automation().set_window_tree(window, std::move(tree));
  desktop_.windows().user_activates(window);
  ASSERT_TRUE(desktop_.automation().focus_element(window, "Email"));

  ASSERT_TRUE(begin(saved_clip("text")));
  FieldAssistEvent key = assist_event::OfferKey{platform::kSignalPickToggle, 0, 0};
  capture_state_ = 1;
  pick_->handle(key);
  ASSERT_FALSE(hints_.empty());
  EXPECT_EQ(hints_.back(), (ordered_json{{"key", "toast.fieldPick.excludedSite"}, {"args", {{"site", "shop.example.com"}}}}));
  EXPECT_TRUE(pick_->running());
}

std::vector<std::string> keys_of(const ordered_json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

TEST_F(FieldPickFlowTest, AClickOverAServedPageIsJudgedByThePagesOwnReports) {
  const auto [window, pid] = browser_program();
  serve_page(pid, page_answer(0));
  ASSERT_TRUE(begin(saved_clip("me@example.com")));

  click(window, 250, 290);  // a password field of the page
  EXPECT_EQ(last_hint_key(), "toast.fieldPick.password");
  click(window, 250, 340);  // a field of the page, but not the one it reports focused: read again
  EXPECT_EQ(last_hint_key(), "toast.fieldPick.wait");
  EXPECT_TRUE(pick_due());
  const std::size_t shown = hints_.size();
  click(window, 150, 650);  // none of the page's fields: a miss, quietly
  EXPECT_EQ(hints_.size(), shown);
  EXPECT_EQ(pick_due(), std::nullopt);
  EXPECT_EQ(readings_, 0) << "the page answered everything so far";
  click(window, 250, 390);  // a field the page has not seen: the reader reads the window
  EXPECT_EQ(readings_, 1);
  ASSERT_TRUE(pick_->running());

  click(window, 250, 230);  // the page's focused field
  EXPECT_FALSE(pick_->running());
  EXPECT_EQ(readings_, 1);
  const auto done = done_events();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0]["kind"], "picked");
  EXPECT_EQ(done[0]["domain"], "shop.example.com");
  EXPECT_EQ(done[0]["alike"], false);
  std::lock_guard lock(assignments_->pick_result_mutex);
  ASSERT_TRUE(assignments_->pick_result && assignments_->pick_result->target);
  const auto* field = assignments_->pick_result->target->field();
  ASSERT_TRUE(field);
  ASSERT_TRUE(field->fingerprint.page);
  EXPECT_EQ(field->fingerprint.page->name_attribute, "email");
}

TEST_F(FieldPickFlowTest, ThePickKeyTakesThePagesFocusedFieldAndAnAnswerFromBeforeThePickIsNotUsed) {
  const auto [window, pid] = browser_program();
  serve_page(pid, page_answer(4));
  bridge_->pick_counter = 5;  // answers numbered below 5 came before this pick
  ASSERT_TRUE(begin(saved_clip("text")));
  click(window, 150, 650);  // with no answer of its own, a point outside the focused field waits
  EXPECT_EQ(last_hint_key(), "toast.fieldPick.wait");

  FieldAssistEvent key = assist_event::OfferKey{platform::kSignalPickToggle, 0, 0};
  capture_state_ = 1;
  pick_->handle(key);
  EXPECT_EQ(readings_, 0);
  ASSERT_EQ(done_events().size(), 1u);
  EXPECT_EQ(done_events()[0]["kind"], "picked");
}

TEST_F(FieldPickFlowTest, ABrowserWhosePageIsNotServedIsReadAndAskedNothing) {
  const auto [window, pid] = browser_program();
  auto queue = serve_page(pid, page_answer(0), false);
  ASSERT_TRUE(begin(saved_clip("text")));
  click(window, 250, 230);
  EXPECT_EQ(readings_, 1);
  queue->close();
  EXPECT_FALSE(queue->receive()) << "no page may be asked";
}

TEST_F(FieldPickFlowTest, AFieldPickedThroughAPageIsKeptForItsClipToBeChosen) {
  const auto [window, pid] = browser_program();
  serve_page(pid, std::nullopt);
  page_news({"shop.example.com", page_field(), false, false}, pid);
  const auto done = done_events();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(keys_of(done[0]), (std::vector<std::string>{"kind", "pick", "control", "label", "app", "domain"}));
  EXPECT_EQ(done[0]["kind"], "choose");
  EXPECT_EQ(done[0]["domain"], "shop.example.com");
  EXPECT_EQ(brought_forward_, 1);
  {
    std::lock_guard lock(assignments_->pick_result_mutex);
    ASSERT_TRUE(assignments_->pick_result);
    EXPECT_EQ(assignments_->pick_result->pick_id, done[0]["pick"]);
    EXPECT_EQ(assignments_->pick_result->origin, 1);
    EXPECT_EQ(assignments_->pick_result->page_process, pid);
    EXPECT_EQ(assignments_->pick_result->clip_id, std::nullopt);
  }
  std::lock_guard lock(record_->timers_mutex);
  EXPECT_TRUE(record_->timers.pick_result_expires_at);
}

TEST_F(FieldPickFlowTest, APagePickIsRefusedWithItsReasonAndIgnoredWhileAPickRuns) {
  ASSERT_TRUE(state_->settings->update_settings([](AppSettings& s) { s.excluded_sites = {"example.org"}; }));
  const auto [window, pid] = browser_program();
  struct Row {
    bp::ContextPick pick;
    std::uint32_t pid;
    ordered_json message;
  };
  const std::vector<Row> rows{
      {{"shop.example.com", page_field(), false, false}, pid + 1, {{"key", "toast.fieldPick.unreadable"}}},
      {{"www.example.org", page_field(), false, false}, pid, {{"key", "toast.fieldPick.excludedSite"}, {"args", {{"site", "example.org"}}}}},
      {{"shop.example.com", std::nullopt, true, false}, pid, {{"key", "toast.fieldPick.unreadable"}}},
  };
  for (const Row& row : rows) {
    page_news(row.pick, row.pid);
    ASSERT_FALSE(done_events().empty());
    EXPECT_EQ(done_events().back(), (ordered_json{{"kind", "refused"}, {"message", row.message}}));
  }
  EXPECT_EQ(brought_forward_, 3);
  std::lock_guard lock(assignments_->pick_result_mutex);
  EXPECT_FALSE(assignments_->pick_result);
}

TEST_F(FieldPickFlowTest, APagePickArrivingDuringAPickIsIgnored) {
  const auto [window, pid] = browser_program();
  ASSERT_TRUE(begin(saved_clip("text")));
  page_news({"shop.example.com", page_field(), false, false}, pid);
  EXPECT_TRUE(done_events().empty());
  EXPECT_TRUE(pick_->running());
  EXPECT_EQ(brought_forward_, 0);
}

}  // namespace
}  // namespace qm::app
