// The field commands through the real dispatcher over a real start on the simulated desktop: a
// pick begun by its command, picked with a click on another program's edit box, and the kept
// result steered by the main window's commands.
#include "app/commands/fields/fields_commands.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/assignments/assignments_record.h"
#include "app/bridge/bridge_record.h"
#include "app/startup/bridge_and_sync_start.h"
#include "app/startup/bridge_wiring.h"
#include "app/field_assist/field_assist_record.h"
#include "app/shell/headless_shell.h"
#include "app/startup/exit_cleanup.h"
#include "app/startup/program_windows.h"
#include "app/startup/testing/headless_start.h"
#include "app/state/app_state.h"
#include "app/windows/notice/notice_record.h"
#include "app/windows/notice/toast.h"
#include "core/settings/settings_store.h"
#include "core/store/clips/captured_clip.h"
#include "core/store/clips/save_new_clip.h"
#include "core/store/sqlite_clip_store.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_automation.h"
#include "os/simulated/simulated_input.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_windows.h"
#include "os/window_constants.h"
#include "runtime/runtime.h"
#include "testing/temp_env.h"

namespace qm::app {
namespace {

using namespace std::chrono_literals;
using nlohmann::ordered_json;

constexpr os::Rect kEmail{300, 200, 500, 230};

class FieldCommandsTest : public ::testing::Test {
 public:
  void SetUp() override {
    auto started = start_headless(shell_, desktop_, env_.data_dir(), source_);
    ASSERT_TRUE(started) << (started ? "" : started.error());
    records_ = started->records;
    windows_ = std::move(started->windows);
    state_ = records_->find<AppState>();
    assignments_ = records_->find<AssignmentsRecord>();
    notice_ = records_->find<NoticeRecord>();
  }
  void TearDown() override {
    if (state_) exit_cleanup(*state_);
    windows_.reset();
    // The urgent reader lives as long as the application state; every other thread, the pick's
    // overlay and scan among them, ends with the exit.
    std::vector<std::string> running = desktop_.threads().running_threads();
    std::erase(running, "quillmere-field-urgent");
    EXPECT_EQ(running, std::vector<std::string>{});
    shell_.state().manage_all(StateStore{});
    records_.reset();
  }

  // An order form in front, its classic edit box "Email" focused.
  os::Hwnd form_program() {
    os::ProgramStart program;
    program.image_path = "C:\\Program Files\\Forms\\forms.exe";
    const std::uint32_t pid = desktop_.processes().start_program(program);
    const os::Hwnd window = desktop_.windows().create_foreign_window(
        {.process_id = pid, .class_name = "FormsWindow", .title = "Order - Forms", .rect = {100, 100, 900, 700}});
    os::AutomationNode email;
    email.control_type = os::kUiaEditControlType;
    email.name = "Email";
    email.value = "";
    email.text = "";
    email.rect = kEmail;
    email.framework_id = "Win32";
    os::AutomationNode root;
    root.control_type = os::kUiaWindowControlType;
    root.name = "Forms";
    root.rect = os::Rect{100, 100, 900, 700};
    root.children = {email};
    desktop_.automation().set_window_tree(window, std::move(root));
    desktop_.windows().user_activates(window);
    EXPECT_TRUE(desktop_.automation().focus_element(window, "Email"));
    return window;
  }
  Id saved_clip(std::string text) {
    auto clip = save_new_clip(*state_->store, text, std::nullopt, {}, false, std::nullopt, false);
    EXPECT_TRUE(clip && *clip);
    return (*clip)->id;
  }
  Id files_clip() {
    CapturedClip files;
    files.kind = ClipKind::Files;
    const std::string list = R"(["C:\\report.txt"])";
    files.content = Bytes(list.begin(), list.end());
    files.size_bytes = list.size();
    auto stored = state_->store->insert_captured(files);
    EXPECT_TRUE(stored);
    return stored->clip.id;
  }
  // The answer's JSON text, or "error: " and its text.
  std::string call(std::string_view command, ordered_json args = ordered_json::object()) {
    auto answer = shell_.invoke("settings", std::string(command), args).wait();
    settle();
    if (!answer) return "no answer";
    return answer->ok ? answer->text : "error: " + answer->text;
  }
  void settle() {
    for (int round = 0; round < 3; ++round) {
      ASSERT_TRUE(desktop_.windows().wait_until_idle());
      shell_.run_posted();
    }
  }
  std::vector<ordered_json> done_events(std::string_view window = "settings") {
    std::vector<ordered_json> out;
    for (const auto& d : shell_.delivered())
      if (d.event == "field-pick:done" && d.window == window) out.push_back(ordered_json::parse(d.payload));
    return out;
  }
  // The field-assist thread and key capture's worker run on their own: wait (bounded).
  std::vector<ordered_json> wait_for_done(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (done_events().size() < count && std::chrono::steady_clock::now() < deadline) {
      settle();
      std::this_thread::sleep_for(1ms);
    }
    return done_events();
  }
  std::size_t events_named(std::string_view name) {
    std::size_t n = 0;
    for (const auto& d : shell_.delivered()) n += d.event == name && d.window == "settings";
    return n;
  }
  // A page's pick (origin 1) kept `age` ago, with or without its clip.
  void keep_page_pick(std::string pick, std::chrono::seconds age, std::optional<Id> clip = std::nullopt) {
    AssignmentTarget::Field field;
    field.app = "Chrome";
    field.process = "chrome";
    field.domain = "shop.example.com";
    field.label = "Email";
    AssignmentTarget target;
    target.value = field;
    std::lock_guard lock(assignments_->pick_result_mutex);
    assignments_->pick_result =
        PickResultSlot{std::move(pick), target, 1, 4242, assignments_->monotonic_now() - age, clip};
  }
  std::optional<PickResultSlot> kept() {
    std::lock_guard lock(assignments_->pick_result_mutex);
    return assignments_->pick_result;
  }

  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
  HeadlessShell shell_;
  runtime::Runtime runtime_{{.worker_threads = 2}};
  RuntimeSource source_ = [this]() -> runtime::Runtime& { return runtime_; };
  std::shared_ptr<StateStore> records_;
  std::unique_ptr<ProgramWindows> windows_;
  std::shared_ptr<AppState> state_;
  std::shared_ptr<AssignmentsRecord> assignments_;
  std::shared_ptr<NoticeRecord> notice_;
};

TEST_F(FieldCommandsTest, AClickOnANativeEditBoxEndsTheBegunPickWithItsField) {
  const os::Hwnd window = form_program();
  const Id clip = saved_clip("me@example.com");
  ASSERT_EQ(call("field_pick_begin", {{"id", id_text(clip)}}), "true");
  ASSERT_TRUE(notice_->pick_hint.get());
  EXPECT_EQ(notice_->pick_hint.get()->key, "toast.fieldPick.hint");
  desktop_.input().click({350, 210});
  const auto done = wait_for_done(1);
  ASSERT_EQ(done.size(), 1u) << (notice_->pick_hint.get() ? serialize_toast(*notice_->pick_hint.get()).dump() : "");
  EXPECT_EQ(done[0]["kind"], "picked");
  EXPECT_EQ(done[0]["clipId"], id_text(clip));
  EXPECT_EQ(done[0]["app"], "forms");
  EXPECT_TRUE(done_events("popup").empty());
  EXPECT_TRUE(done_events("notice").empty());
  EXPECT_FALSE(notice_->pick_hint.get()) << "the hint is cleared";
  ASSERT_TRUE(kept());
  EXPECT_EQ(kept()->pick_id, done[0]["pick"]);
  (void)window;

  EXPECT_EQ(call("field_pick_discard", {{"pick", "another"}}), "null");
  EXPECT_TRUE(kept()) << "another pick id keeps the result";
  EXPECT_EQ(call("field_pick_again", {{"pick", done[0]["pick"]}}), "true") << "a new pick for its clip";
  EXPECT_FALSE(kept());
  EXPECT_EQ(call("field_pick_close"), "null");
  const auto closed = wait_for_done(2);
  ASSERT_EQ(closed.size(), 2u);
  EXPECT_EQ(closed[1], (ordered_json{{"kind", "cancelled"}, {"clipId", id_text(clip)}, {"reason", "user"}}));
}

TEST_F(FieldCommandsTest, ABeginForAClipThatIsNotASavedTextIsRefusedAndEveryIdFormIsRead) {
  form_program();
  const Id unsaved = [&] {
    CapturedClip copied;
    copied.content = Bytes{'h', 'i'};
    copied.size_bytes = 2;
    return state_->store->insert_captured(copied)->clip.id;
  }();
  for (const Id& clip : {unsaved, files_clip(), Id::random_v4()})
    EXPECT_EQ(call("field_pick_begin", {{"id", id_text(clip)}}), "false");
  EXPECT_FALSE(notice_->pick_hint.get()) << "nothing shown";
  EXPECT_EQ(call("field_pick_begin", {{"id", "abc"}}), "error: invalid clip id abc");
  EXPECT_EQ(call("field_pick_choose", {{"pick", "p"}, {"id", "abc"}}), "error: invalid clip id abc");

  const std::string hex = id_text(saved_clip("text"));
  const std::string hyphenated =
      hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" + hex.substr(20);
  for (const std::string& form : {hex, hyphenated, "{" + hyphenated + "}", "urn:uuid:" + hyphenated})
    EXPECT_EQ(call("field_pick_begin", {{"id", form}}), "true") << form;
  EXPECT_EQ(done_events().size(), 3u) << "each begin interrupted the one before";
  for (const auto& done : done_events()) EXPECT_EQ(done["reason"], "interrupted");
}

TEST_F(FieldCommandsTest, APagePickGetsItsClipOnlyWhileItIsKept) {
  const Id clip = saved_clip("me@example.com");
  keep_page_pick("p1", 599s);
  EXPECT_EQ(call("field_pick_choose", {{"pick", "p1"}, {"id", id_text(files_clip())}}), "null") << "a file clip";
  EXPECT_EQ(call("field_pick_choose", {{"pick", "other"}, {"id", id_text(clip)}}), "null");
  const ordered_json picked = ordered_json::parse(call("field_pick_choose", {{"pick", "p1"}, {"id", id_text(clip)}}));
  EXPECT_EQ(picked, (ordered_json{{"kind", "picked"}, {"clipId", id_text(clip)}, {"pick", "p1"}, {"control", "edit"},
                                  {"label", "Email"}, {"app", "Chrome"}, {"domain", "shop.example.com"},
                                  {"alike", false}, {"already", false}, {"taken", false}}));
  EXPECT_EQ(kept()->clip_id, clip);
  EXPECT_TRUE(done_events().empty()) << "choosing emits nothing";

  keep_page_pick("p2", 600s);
  EXPECT_EQ(call("field_pick_choose", {{"pick", "p2"}, {"id", id_text(clip)}}), "null") << "600 s old";
  EXPECT_FALSE(kept()->clip_id) << "left unchanged";

  keep_page_pick("p3", 10s);
  EXPECT_EQ(call("field_pick_again", {{"pick", "p3"}}), "false") << "a page pick without its clip";
  EXPECT_FALSE(kept()) << "discarded all the same";
}

TEST_F(FieldCommandsTest, AFieldPickedThroughAServedPageReachesTheMainWindowAndTakesItsClip) {
  // Chrome in front, its page in a render widget at (100, 180), served by a connected extension.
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
  const auto bridge = records_->find<BridgeRecord>();
  ASSERT_TRUE(bridge);
  BridgeStartPorts ports;
  connect_bridge_start(ports, bridge, shell_, *state_);
  ports.install_event_sink();

  browser_protocol::PageField field;
  field.ref = 2;
  field.id = "email";
  field.label = "Email";
  field.rect = {40, 20, 300, 24, 1.0};
  bridge->emit_bridge_event(bridge_event::ContextPick{{"shop.example.com", field, false, false}, pid});
  auto done = wait_for_done(1);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0]["kind"], "choose");
  EXPECT_EQ(done[0]["domain"], "shop.example.com");
  EXPECT_EQ(done[0]["app"], "chrome");
  ASSERT_TRUE(kept());
  EXPECT_EQ(kept()->origin, 1);
  EXPECT_EQ(kept()->page_process, pid);

  const Id clip = saved_clip("me@example.com");
  const ordered_json picked = ordered_json::parse(call("field_pick_choose", {{"pick", done[0]["pick"]}, {"id", id_text(clip)}}));
  EXPECT_EQ(picked["kind"], "picked");
  EXPECT_EQ(picked["clipId"], id_text(clip));
  EXPECT_EQ(kept()->clip_id, clip);

  // Another program in front: the page's pick is refused.
  form_program();
  bridge->emit_bridge_event(bridge_event::ContextPick{{"shop.example.com", field, false, false}, pid});
  done = wait_for_done(2);
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(done[1], (ordered_json{{"kind", "refused"}, {"message", {{"key", "toast.fieldPick.unreadable"}}}}));
}

TEST_F(FieldCommandsTest, PickIdsOfAnyTextAreJustOtherPicks) {
  keep_page_pick("p1", 10s);
  for (const std::string& pick : {std::string(), std::string("\xF0\x9F\x98\x80"), std::string(5000, 'x'),
                                 std::string("p1 "), std::string("P1")}) {
    EXPECT_EQ(call("field_pick_discard", {{"pick", pick}}), "null");
    EXPECT_EQ(call("field_pick_again", {{"pick", pick}}), "false");
    EXPECT_EQ(call("field_pick_choose", {{"pick", pick}, {"id", id_text(Id::random_v4())}}), "null");
  }
  EXPECT_TRUE(kept()) << "only the very id takes it";
  EXPECT_EQ(call("field_pick_discard", {{"pick", "p1"}}), "null");
  EXPECT_FALSE(kept());
  EXPECT_EQ(call("field_pick_discard", {{"pick", 5}}).rfind("error: invalid args `pick`", 0), 0u);
}

TEST_F(FieldCommandsTest, CollapsingToTheStoredValueTellsOnlyTheNotice) {
  const std::size_t changes = events_named("settings:changed");
  notice_->bar_collapsed.store(true);
  EXPECT_EQ(call("field_pick_collapse", {{"collapsed", false}}), "null");
  EXPECT_EQ(events_named("settings:changed"), changes) << "already stored";
  EXPECT_FALSE(notice_->bar_collapsed.load()) << "the notice was told";

  EXPECT_EQ(call("field_pick_collapse", {{"collapsed", true}}), "null");
  EXPECT_TRUE(state_->settings->current_settings().pick_bar_collapsed);
  EXPECT_EQ(events_named("settings:changed"), changes + 1);
  EXPECT_TRUE(notice_->bar_collapsed.load());
}

TEST_F(FieldCommandsTest, TheNoticeAnnouncesATextThroughItsWindowButNotBlanks) {
  EXPECT_EQ(call("notice_announce", {{"text", " \t "}}), "false");
  EXPECT_EQ(call("notice_announce", {{"text", "Clip inserted"}}), "true");
  const auto raised = desktop_.automation().raised_notifications();
  ASSERT_EQ(raised.size(), 1u);
  EXPECT_EQ(raised[0], (os::SimulatedAutomation::RaisedNotification{*shell_.window_handle("notice"), 4, 1,
                                                                     "Clip inserted", "quillmere-field"}));
  EXPECT_EQ(desktop_.automation().live_providers(), 0u) << "the provider was released";
  EXPECT_EQ(call("notice_preview_drawn", {{"showing", 7}}), "null");
  EXPECT_EQ(call("field_pick_dim", {{"dimmed", true}}), "null");
}

}  // namespace
}  // namespace qm::app
