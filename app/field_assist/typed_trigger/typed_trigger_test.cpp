// Typed triggers over a real start on the simulated desktop: the user types a clip's trigger in
// an editor, its preview shows beside the caret, the accept key replaces the trigger by the clip;
// every refusal is one line and keeps the key.
#include "app/field_assist/testing/start_waits.h"
#include "app/field_assist/typed_trigger/typed_trigger.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <limits>
#include <fstream>
#include <map>
#include <iostream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/capture/capture_record.h"
#include "app/capture/run_end_notes.h"
#include "app/paste/clip_resolution.h"
#include "app/paste/paste_record.h"
#include "app/commands/program_commands.h"
#include "app/dispatch/dispatch.h"
#include "app/bridge/bridge_record.h"
#include "app/field_assist/field_assist_loop.h"
#include "app/field_assist/field_paste/page_paste.h"
#include "app/startup/field_assist_wiring.h"
#include "app/shell/headless_shell.h"
#include "app/startup/exit_cleanup.h"
#include "app/startup/program_windows.h"
#include "app/startup/run_startup.h"
#include "app/startup/startup_clock.h"
#include "app/state/app_state.h"
#include "app/windows/notice/notice_record.h"
#include "app/windows/notice/notice_window.h"
#include "app/windows/notice/show_toast.h"
#include "base/utf8.h"
#include "core/settings/settings_store.h"
#include "core/store/clips/capture.h"
#include "core/store/clips/save_new_clip.h"
#include "core/store/db/query.h"
#include "core/store/sqlite_clip_store.h"
#include "os/automation.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_automation.h"
#include "os/simulated/simulated_clipboard.h"
#include "os/simulated/simulated_input.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_registry.h"
#include "os/simulated/simulated_windows.h"
#include "os/virtual_keys.h"
#include "os/window_constants.h"
#include "app/key_capture/key_capture_record.h"
#include "platform/key_capture/key_capture.h"
#include "runtime/runtime.h"
#include "testing/log_capture.h"
#include "testing/temp_env.h"

namespace qm::app {
namespace {

using testing::eventually;
using testing::policy_thread_waits;

using namespace std::chrono_literals;

constexpr os::Rect kFieldRect{300, 200, 700, 230};

os::AutomationNode text_field(std::string text) {
  os::AutomationNode n;
  n.control_type = os::kUiaEditControlType;
  n.name = "Text";
  n.caret = code_points(text).size();
  n.value = text;
  n.text = std::move(text);
  n.rect = kFieldRect;
  n.character_box = os::Rect{300, 205, 307, 225};
  return n;
}

class TypedTriggerTest : public ::testing::Test {
 public:
  void SetUp() override {
    StartupContext context{desktop_, env_.data_dir(), clock_};
    context.runtime = &runtime_;
    auto records = run_startup(shell_, context, {});
    ASSERT_TRUE(records) << records.error().message;
    records_ = *records;
    ASSERT_TRUE(records_->find<CaptureRecord>()->run_end->wait_previous_run_checked(std::chrono::seconds(30)));
    auto windows = ProgramWindows::create(desktop_, shell_, kWindowDefinitions);
    ASSERT_TRUE(windows);
    windows_ = std::move(*windows);
    shell_.state().manage_all(*records_);
    name_own_windows_to_key_capture(shell_);
    for (const auto& d : kWindowDefinitions) shell_.open_window(std::string(d.label));
    shell_.set_invoke_handler(
        [this](Invoke invoke) { return dispatch_command(std::move(invoke), program_command_table(), source_); });
    state_ = records_->find<AppState>();
    assist_ = records_->find<FieldAssistRecord>();
    notice_page_ready(records_->find<NoticeRecord>());
    // A dim with no pick running marks how far the thread has got, and can hold it there; the
    // pick still hears of it.
    assist_->handlers.field_pick = [marks = marks_, gate = gate_, pick = assist_->handlers.field_pick](
                                       FieldAssistEvent& event) {
      if (std::holds_alternative<assist_event::PickDim>(event)) {
        const int mark = marks->fetch_add(1) + 1;
        std::unique_lock lock(gate->mutex);
        gate->changed.wait(lock, [&] { return mark <= gate->passes; });
      }
      if (pick) pick(event);
    };
    int asleep = 0;
    ASSERT_TRUE(eventually([&] {
      asleep = policy_thread_waits() ? asleep + 1 : 0;
      return asleep >= 3;
    }));
  }
  void TearDown() override {
    release_thread();
    desktop_.input().set_injection_observer(nullptr);
    if (HasFailure())
      for (const auto& line : log_.lines()) std::cerr << line.target << ": " << line.message << "\n";
    if (state_) exit_cleanup(*state_);
    windows_.reset();
    shell_.state().manage_all(StateStore{});
    records_.reset();
  }

  // An editor of another program in front, its text field focused and holding `text`.
  void open_editor(std::string text, std::uint32_t integrity = os::kIntegrityMedium) {
    os::ProgramStart start;
    start.image_path = "C:\\Program Files\\Editor\\editor.exe";
    start.integrity = integrity;
    const std::uint32_t pid = desktop_.processes().start_program(start);
    editor_ = desktop_.windows().create_foreign_window(
        {.process_id = pid, .class_name = "Editor", .title = "notes.txt", .rect = {100, 100, 900, 700}});
    text_ = desktop_.windows().create_foreign_window(
        {.process_id = pid,
         .thread_id = desktop_.windows().get_window_thread_process_id(editor_).thread_id,
         .class_name = "Edit",
         .title = "",
         .style = os::kWsVisible | 0x40000000,
         .rect = kFieldRect,
         .parent = editor_});
    os::AutomationNode root;
    root.control_type = os::kUiaWindowControlType;
    root.name = "notes.txt";
    root.children = {text_field(std::move(text))};
    desktop_.automation().set_window_tree(editor_, std::move(root));
    desktop_.input().paste_on_ctrl_v(text_, [this] { return desktop_.clipboard().text_of_another_program(); });
    desktop_.windows().user_activates(text_);
    ASSERT_TRUE(desktop_.automation().focus_element(editor_, "Text"));
    settle();  // key capture hears of the new foreground before the first key: it cuts the typed text
  }
  // Types as a person does, one key at a time: key capture's hook only tries its lock, and a key
  // that arrives while the worker still holds it for the previous one passes unseen.
  void type_slowly(std::string_view text) {
    for (char32_t c : code_points(text)) {
      std::string one;
      append_utf8(one, c);
      desktop_.input().type_text(one);
      settle();
    }
  }
  void settle() {
    for (int round = 0; round < 3; ++round) {
      ASSERT_TRUE(desktop_.windows().wait_until_idle());
      shell_.run_posted();
    }
  }
  Id clip_with_trigger(const std::string& text, const std::string& trigger) {
    CapturedClip clip;
    clip.content = Bytes(text.begin(), text.end());
    clip.source_app = "Text Editor";
    clip.source_process = "editor.exe";
    clip.size_bytes = text.size();
    auto stored = state_->store->insert_captured(std::move(clip));
    EXPECT_TRUE(stored);
    {
      auto locked = state_->store->lock();
      auto set = run_changes(locked.db(), "UPDATE clips SET text_trigger = ?, trigger_ignore_case = 0 WHERE id = ?",
                             {SqlValue::text(trigger), SqlValue::text(id_text(stored->clip.id))});
      EXPECT_TRUE(set && *set == 1);
    }
    state_->refresh_clip_triggers();
    return stored->clip.id;
  }
  void set_policy(std::string_view name) {
    desktop_.registry().set_dword(os::kHkeyLocalMachine, "SOFTWARE\\Policies\\Quillmere", std::string(name), 1);
  }
  bool logged(const std::string& line) {
    return eventually([&] { return log_.has(spdlog::level::info, line); });
  }
  // The number the latest trigger preview was shown under, once one was.
  std::optional<std::uint64_t> preview_number() {
    std::optional<std::uint64_t> number;
    (void)eventually([&] {
      shell_.run_posted();
      for (const auto& d : shell_.delivered())
        if (d.window == "notice" && d.event == "notice:preview")
          number = nlohmann::json::parse(d.payload)["showing"].get<std::uint64_t>();
      return number.has_value();
    });
    return number;
  }
  // The editor's text as the user sees it: the characters it received (Backspace erasing), then
  // what it pasted.
  std::string editor_text() {
    std::u32string chars;
    for (char32_t c : code_points(desktop_.input().text_received(text_))) {
      if (c < 0x20 && c != U'\b') continue;  // the paste chord's own character
      if (c == U'\b') {
        if (!chars.empty()) chars.pop_back();
      } else {
        chars.push_back(c);
      }
    }
    std::string text;
    for (char32_t c : chars) append_utf8(text, c);
    return text + desktop_.input().text_pasted(text_);
  }
  std::size_t backspaces_before_paste() {
    std::size_t count = 0;
    for (const os::KeyboardInput& key : desktop_.input().injected_keys()) {
      if (key.vk == 0x56 && (key.flags & os::kKeyeventfKeyUp) == 0) return count;
      if (key.vk == os::kVkBack && (key.flags & os::kKeyeventfKeyUp) == 0) ++count;
    }
    return 0;
  }
  // What the typing watch reports when it sees `trigger` typed into the window in front.
  void trigger_seen(std::string trigger, bool exact) {
    const os::Hwnd front = desktop_.windows().get_foreground_window();
    const platform::HeldOffer held = records_->find<KeyCaptureRecord>()->key_capture->hold_trigger_offer(front, false);
    ASSERT_TRUE(held.held);
    ASSERT_TRUE(post_field_assist(*assist_, platform::capture_event::Trigger{platform::capture_event::TriggerTyped{
                                                std::move(trigger), front, held.id, exact}}));
  }
  // The accept key goes through the hook as the user presses it, once the preview says it is up.
  void preview_drawn_then_tab() {
    const auto number = preview_number();
    ASSERT_TRUE(number);
    ASSERT_TRUE(post_field_assist(*assist_, assist_event::PreviewDrawn{*number, 0}));
    std::this_thread::sleep_for(50ms);  // the thread marks the preview drawn in key capture
    desktop_.input().press(os::kVkTab);
  }

  // Runs the field-assist thread's queue dry: marker events it handles after everything posted.
  // A pass handles its event before the timers then due, so the second marker is handled only
  // once the first one's pass, timers and all, is over.
  void drain() {
    for (int marker = 0; marker < 2; ++marker) {
      const int before = marks_->load();
      ASSERT_TRUE(post_field_assist(*assist_, assist_event::PickDim{}));
      ASSERT_TRUE(eventually([&] { return marks_->load() > before; }));
    }
    settle();
  }
  // The thread stops at a marker: what is posted meanwhile waits, in order, until it goes on
  // past that marker (`step_thread`, to stop at the next one) or past every marker.
  void hold_thread() {
    const int before = marks_->load();
    set_passes(before);
    ASSERT_TRUE(post_field_assist(*assist_, assist_event::PickDim{}));
    ASSERT_TRUE(eventually([&] { return marks_->load() > before; }));
  }
  void step_thread() {
    std::lock_guard lock(gate_->mutex);
    ++gate_->passes;
    gate_->changed.notify_all();
  }
  void release_thread() { set_passes(std::numeric_limits<int>::max()); }
  void set_passes(int passes) {
    std::lock_guard lock(gate_->mutex);
    gate_->passes = passes;
    gate_->changed.notify_all();
  }
  std::optional<Moment> recheck_at() {
    std::lock_guard lock(assist_->timers_mutex);
    return assist_->timers.trigger_recheck_at;
  }
  // The typing watch said typing stopped: 150 ms on, the thread looks before the caret. Returns
  // once that look is over.
  void recheck_runs() {
    ASSERT_TRUE(eventually([&] { return recheck_at().has_value(); })) << "the watch's word reached the thread";
    desktop_.clock().advance(150ms);
    ASSERT_TRUE(eventually([&] { return !recheck_at().has_value(); })) << "the re-check's time came";
    drain();
  }
  std::size_t lines_of(const std::string& message) {
    const auto lines = log_.lines();
    return static_cast<std::size_t>(
        std::ranges::count_if(lines, [&](const testing::LogLine& line) { return line.message == message; }));
  }
  std::vector<nlohmann::json> to_notice(const std::string& event) {
    shell_.run_posted();
    std::vector<nlohmann::json> out;
    for (const auto& d : shell_.delivered())
      if (d.window == "notice" && d.event == event) out.push_back(nlohmann::json::parse(d.payload));
    return out;
  }
  std::size_t tabs_sent() {
    std::size_t count = 0;
    for (const os::KeyboardInput& key : desktop_.input().injected_keys())
      if (key.vk == os::kVkTab && (key.flags & os::kKeyeventfKeyUp) == 0) ++count;
    return count;
  }

  testing::TempEnv env_;
  testing::LogCapture log_;
  os::Desktop desktop_{env_.os_root()};
  std::shared_ptr<StartupClock> clock_ = std::make_shared<StartupClock>();
  HeadlessShell shell_;
  runtime::Runtime runtime_{{.worker_threads = 2}};
  RuntimeSource source_ = [this]() -> runtime::Runtime& { return runtime_; };
  std::shared_ptr<StateStore> records_;
  std::unique_ptr<ProgramWindows> windows_;
  std::shared_ptr<AppState> state_;
  std::shared_ptr<FieldAssistRecord> assist_;
  std::shared_ptr<std::atomic<int>> marks_ = std::make_shared<std::atomic<int>>(0);
  struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    int passes = std::numeric_limits<int>::max();  // markers the thread may pass
  };
  std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
  os::Hwnd editor_ = 0;
  os::Hwnd text_ = 0;
  std::mutex batches_mutex_;
  std::vector<std::vector<std::uint16_t>> batches_;  // the key-downs of each synthetic batch
};

TEST_F(TypedTriggerTest, ATriggerTypedInAnEditorIsOfferedAndTabPutsTheClipInItsPlace) {
  clip_with_trigger("12 Main St", "addr");
  open_editor("addr");
  type_slowly("addr");
  ASSERT_TRUE(eventually([&] { return log_.contains("a typed trigger is offered ("); }));
  preview_drawn_then_tab();
  ASSERT_TRUE(eventually([&] { return desktop_.input().text_pasted(text_) == "12 Main St"; }));
  EXPECT_EQ(editor_text(), "12 Main St") << "the trigger is erased, the clip stands in its place";
  const auto delivered = shell_.delivered();
  const auto preview = std::ranges::find_if(delivered, [](const HeadlessShell::Delivered& d) {
    return d.window == "notice" && d.event == "notice:preview";
  });
  ASSERT_NE(preview, delivered.end());
  const auto payload = nlohmann::json::parse(preview->payload);
  EXPECT_EQ(payload["text"]["text"], "12 Main St") << "the clip's label beside the caret";
  EXPECT_EQ(payload["acceptKey"], nlohmann::json::array({"Tab"}));
  EXPECT_EQ(backspaces_before_paste(), 4u);
  EXPECT_EQ(assist_->current_trigger_offer.load(), 0u) << "the offer ended with its acceptance";
}

TEST_F(TypedTriggerTest, ASevenCharacterTriggerIsErasedBySevenBackspacesInThePastesBatch) {
  clip_with_trigger("12 Main Street, Springfield", "address");
  open_editor("address");
  desktop_.input().set_injection_observer([this](std::span<const os::KeyboardInput> keys) {
    std::vector<std::uint16_t> downs;
    for (const auto& key : keys)
      if ((key.flags & os::kKeyeventfKeyUp) == 0) downs.push_back(key.vk);
    std::lock_guard lock(batches_mutex_);
    batches_.push_back(std::move(downs));
  });
  type_slowly("address");
  ASSERT_TRUE(eventually([&] { return log_.contains("a typed trigger is offered ("); }));
  preview_drawn_then_tab();
  const auto paste_batch = [&]() -> std::optional<std::vector<std::uint16_t>> {
    std::lock_guard lock(batches_mutex_);
    for (const auto& downs : batches_)
      if (std::ranges::count(downs, 0x56) == 1) return downs;
    return std::nullopt;
  };
  ASSERT_TRUE(eventually([&] { return paste_batch().has_value(); }));
  const std::vector<std::uint16_t> paste = *paste_batch();
  EXPECT_EQ(std::ranges::count(paste, os::kVkBack), 7);
  const auto v = std::ranges::find(paste, 0x56);
  EXPECT_EQ(std::count(paste.begin(), v, static_cast<std::uint16_t>(os::kVkBack)), 7) << "all before Ctrl+V";
}

TEST_F(TypedTriggerTest, TriggersSwitchedOffByPolicyAreRefusedAndTheHeldTabGoesOn) {
  clip_with_trigger("12 Main St", "addr");
  open_editor("addr");
  set_policy("DisableTriggers");  // after the watch was armed: the watch still sees the trigger
  trigger_seen("addr", true);
  EXPECT_TRUE(logged("a typed trigger is not offered: triggers off, or the popup or a pick has the keys"));
  EXPECT_EQ(assist_->current_trigger_offer.load(), 0u);
}

TEST_F(TypedTriggerTest, AnElevatedEditorGetsRefusalB) {
  clip_with_trigger("12 Main St", "addr");
  open_editor("addr", os::kIntegrityHigh);
  trigger_seen("addr", true);
  EXPECT_TRUE(logged("a typed trigger is not offered: higher rights, an input method, or an application left alone"));
}

TEST_F(TypedTriggerTest, AJapaneseLayoutGetsRefusalB) {
  clip_with_trigger("12 Main St", "addr");
  open_editor("addr");
  desktop_.input().set_thread_layout(desktop_.windows().get_window_thread_process_id(editor_).thread_id, 0x04110411);
  trigger_seen("addr", true);  // the watch types nothing through an input method: the event stands in
  EXPECT_TRUE(logged("a typed trigger is not offered: higher rights, an input method, or an application left alone"));
}

struct ReaderRow {
  const char* what;
  std::function<void(os::AutomationNode&)> field;
  bool caret = false;     // the editor shows a system caret
  bool exact = true;      // the keys alone show the trigger standing on its own
  std::string line;
};
void PrintTo(const ReaderRow& row, std::ostream* out) { *out << row.what; }

class ReaderRefusalTest : public TypedTriggerTest, public ::testing::WithParamInterface<ReaderRow> {};

TEST_P(ReaderRefusalTest, TheReadersAnswerIsOneLine) {
  const ReaderRow& row = GetParam();
  const Id clip = clip_with_trigger("12 Main St", "addr");
  (void)clip;
  open_editor("addr");
  os::AutomationNode root;
  root.control_type = os::kUiaWindowControlType;
  root.name = "notes.txt";
  root.children = {text_field("addr")};
  row.field(root.children[0]);
  desktop_.automation().set_window_tree(editor_, std::move(root));
  ASSERT_TRUE(desktop_.automation().focus_element(editor_, "Text"));
  if (row.caret) desktop_.windows().set_caret(text_, os::Rect{40, 5, 41, 25});
  trigger_seen("addr", row.exact);
  EXPECT_TRUE(logged(row.line));
  EXPECT_EQ(assist_->current_trigger_offer.load(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ReaderRefusalTest,
    ::testing::Values(
        ReaderRow{"a password box", [](os::AutomationNode& f) { f.is_password = true; }, false, true,
                  "a typed trigger is not offered: Password at the caret"},
        ReaderRow{"no Text pattern and no caret", [](os::AutomationNode& f) { f.text.reset(); }, false, true,
                  "a typed trigger is not offered: no text field, NoCaret at the caret"},
        ReaderRow{"no Text pattern, a caret, the keys not enough",
                  [](os::AutomationNode& f) { f.text.reset(); }, true, false,
                  "a typed trigger is not offered: not known to stand on its own, NoCaret at the caret"}));

TEST_F(TypedTriggerTest, AnAcceptKeyPressedBeforeThePreviewShowedReplacesTheTriggerAtOnce) {
  clip_with_trigger("12 Main St", "addr");
  open_editor("addr");
  const os::Hwnd front = desktop_.windows().get_foreground_window();
  const platform::HeldOffer held = records_->find<KeyCaptureRecord>()->key_capture->hold_trigger_offer(front, false);
  ASSERT_TRUE(held.held);
  desktop_.input().press(os::kVkTab);  // held back before any offer is tied to the hold
  ASSERT_TRUE(post_field_assist(*assist_, platform::capture_event::Trigger{
                                              platform::capture_event::TriggerTyped{"addr", front, held.id, true}}));
  EXPECT_TRUE(logged("a typed trigger was accepted before its preview showed"));
  EXPECT_TRUE(eventually([&] { return desktop_.input().text_pasted(text_) == "12 Main St"; }));
}

TEST_F(TypedTriggerTest, WithTheSearchOnTheHotkeyAClipsTriggerQqqIsTheClipsNotASearch) {
  ASSERT_TRUE(state_->settings->update_settings([](AppSettings& s) { s.field_search_mode = FieldSearchMode::Hotkey; }));
  clip_with_trigger("a clip named by qqq", "qqq");
  open_editor("qqq");
  type_slowly("qqq");
  ASSERT_TRUE(eventually([&] { return log_.contains("a typed trigger is offered ("); }));
  preview_drawn_then_tab();
  EXPECT_TRUE(eventually([&] { return desktop_.input().text_pasted(text_) == "a clip named by qqq"; }));
}

TEST_F(TypedTriggerTest, TextThatChangedBeforeTheCaretSinceTheOfferIsNotErased) {
  clip_with_trigger("12 Main St", "addr");
  open_editor("addr");
  type_slowly("addr");
  ASSERT_TRUE(eventually([&] { return log_.contains("a typed trigger is offered ("); }));
  // The program put other text before the caret meanwhile: Backspace would erase the user's.
  os::AutomationNode root;
  root.control_type = os::kUiaWindowControlType;
  root.name = "notes.txt";
  root.children = {text_field("adds")};
  desktop_.automation().set_window_tree(editor_, std::move(root));
  ASSERT_TRUE(desktop_.automation().focus_element(editor_, "Text"));
  preview_drawn_then_tab();
  EXPECT_TRUE(logged("an accepted trigger is not replaced: Different at the caret"));
  EXPECT_TRUE(desktop_.input().text_pasted(text_).empty());
  EXPECT_EQ(backspaces_before_paste(), 0u);
  EXPECT_TRUE(eventually([&] {
    const auto keys = desktop_.input().injected_keys();
    return std::ranges::any_of(keys, [](const os::KeyboardInput& k) { return k.vk == os::kVkTab; });
  })) << "the Tab goes on to the editor";
}

TEST_F(TypedTriggerTest, AnOfferMadeOnTheKeysAloneIsStillReplaced) {
  clip_with_trigger("12 Main St", "addr");
  open_editor("addr");
  os::AutomationNode root;
  root.control_type = os::kUiaWindowControlType;
  root.name = "notes.txt";
  root.children = {text_field("addr")};
  root.children[0].text.reset();  // no Text pattern: the reader cannot tell
  desktop_.automation().set_window_tree(editor_, std::move(root));
  ASSERT_TRUE(desktop_.automation().focus_element(editor_, "Text"));
  desktop_.windows().set_caret(text_, os::Rect{40, 5, 41, 25});
  settle();
  type_slowly("addr");
  EXPECT_TRUE(logged("a typed trigger is offered from the keys alone: NoCaret at the caret"));
  preview_drawn_then_tab();
  EXPECT_TRUE(eventually([&] { return desktop_.input().text_pasted(text_) == "12 Main St"; }));
  EXPECT_EQ(backspaces_before_paste(), 4u);
}

// ---- the look before the caret once typing stops ----

TEST_F(TypedTriggerTest, ATriggerStandingBeforeTheCaretWhenTypingStopsIsOfferedTheLongestFirst) {
  clip_with_trigger("12 Main St", "addr");
  clip_with_trigger("12 Main Street, Springfield", "address");
  open_editor("address");  // there before the watch began: it saw none of it typed
  desktop_.input().press(os::kVkRight);  // a caret key at the end: typing stopped
  recheck_runs();
  EXPECT_TRUE(logged("a trigger stands before the caret"));
  ASSERT_TRUE(eventually([&] { return log_.contains("a typed trigger is offered ("); }));
  ASSERT_TRUE(eventually([&] { return !to_notice("notice:preview").empty(); }));
  EXPECT_EQ(to_notice("notice:preview").back()["text"]["text"], "12 Main Street, Springfield") << "address, not addr";
  preview_drawn_then_tab();
  ASSERT_TRUE(eventually([&] { return desktop_.input().text_pasted(text_) == "12 Main Street, Springfield"; }));
  EXPECT_EQ(backspaces_before_paste(), 7u);
}

struct SkipRow {
  const char* what;
  std::function<void(TypedTriggerTest&)> before;
  std::uint32_t integrity = os::kIntegrityMedium;
  bool looks = false;  // the re-check asks the reader and finds the trigger
};
void PrintTo(const SkipRow& row, std::ostream* out) { *out << row.what; }

class RecheckSkipTest : public TypedTriggerTest, public ::testing::WithParamInterface<SkipRow> {
 public:
  void SetUp() override {
    TypedTriggerTest::SetUp();
    // Counts the re-check's questions to the reader; nothing has typed yet, so no re-check runs.
    assist_->parts.find_trigger = [asked = asked_, ask = assist_->parts.find_trigger](
                                      std::uint64_t window, std::vector<platform::TriggerCandidate> triggers) {
      asked->fetch_add(1);
      return ask(window, std::move(triggers));
    };
  }
  std::shared_ptr<std::atomic<int>> asked_ = std::make_shared<std::atomic<int>>(0);
};

TEST_P(RecheckSkipTest, TheReCheckLooksOnlyWhenNothingStandsInItsWay) {
  const SkipRow& row = GetParam();
  clip_with_trigger("12 Main St", "addr");
  open_editor("addr", row.integrity);
  row.before(*this);
  settle();
  const std::size_t found = lines_of("a typed trigger was found");
  ASSERT_TRUE(post_field_assist(*assist_, platform::capture_event::Trigger{platform::capture_event::TriggerReset{}}));
  recheck_runs();
  EXPECT_EQ(asked_->load(), row.looks ? 1 : 0) << "whether the field was read for a trigger";
  EXPECT_EQ(log_.contains("a trigger stands before the caret"), row.looks);
  EXPECT_EQ(lines_of("a typed trigger was found"), found + (row.looks ? 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RecheckSkipTest,
    ::testing::Values(
        SkipRow{"nothing in the way", [](TypedTriggerTest&) {}, os::kIntegrityMedium, true},
        SkipRow{"a typed trigger's offer is open",
                [](TypedTriggerTest& t) {
                  t.type_slowly("addr");
                  ASSERT_TRUE(eventually([&] { return t.log_.contains("a typed trigger is offered ("); }));
                }},
        SkipRow{"a field pick is pending",
                [](TypedTriggerTest& t) {
                  auto clip = save_new_clip(*t.state_->store, "a saved text", std::nullopt, {}, false, std::nullopt, false);
                  ASSERT_TRUE(clip && *clip);
                  auto answer = t.shell_.invoke("settings", "field_pick_begin", json::Json{{"id", id_text((*clip)->id)}}).wait();
                  ASSERT_TRUE(answer && answer->ok && answer->text == "true") << (answer ? answer->text : "no answer");
                  t.desktop_.windows().user_activates(t.text_);  // the pick's click went to the editor
                }},
        SkipRow{"the popup is on screen",
                [](TypedTriggerTest& t) {
                  const auto popup = t.shell_.window_handle("popup");
                  ASSERT_TRUE(popup);
                  (void)t.desktop_.windows().show_window(*popup, os::kSwShowNoActivate);
                }},
        SkipRow{"the program's own window is in front",
                [](TypedTriggerTest& t) {
                  const auto main = t.shell_.window_handle("settings");
                  ASSERT_TRUE(main);
                  t.desktop_.windows().user_activates(*main);
                }},
        SkipRow{"an elevated program is in front", [](TypedTriggerTest&) {}, os::kIntegrityHigh},
        SkipRow{"a Chinese keyboard layout",
                [](TypedTriggerTest& t) {
                  t.desktop_.input().set_thread_layout(
                      t.desktop_.windows().get_window_thread_process_id(t.editor_).thread_id, 0x08040804);
                }},
        SkipRow{"a Korean keyboard layout",
                [](TypedTriggerTest& t) {
                  t.desktop_.input().set_thread_layout(
                      t.desktop_.windows().get_window_thread_process_id(t.editor_).thread_id, 0x04120412);
                }},
        SkipRow{"triggers switched off by policy", [](TypedTriggerTest& t) { t.set_policy("DisableTriggers"); }},
        SkipRow{"the settings leave the application alone",
                [](TypedTriggerTest& t) {
                  ASSERT_TRUE(t.state_->settings->update_settings(
                      [](AppSettings& s) { s.excluded_apps = {ExcludedApp{"Editor"}}; }));
                }},
        SkipRow{"the policy blocks the application", [](TypedTriggerTest& t) {
                  t.desktop_.registry().set_multi_string(os::kHkeyLocalMachine, "SOFTWARE\\Policies\\Quillmere",
                                                         "AdditionalBlockedProcesses", {"editor.exe"});
                }}));

// ---- refusals before anyone reads the field ----

TEST_F(TypedTriggerTest, ATriggerTypedOnTheDesktopOrATaskbarIsRefusedAndTheHeldTabGoesOn) {
  clip_with_trigger("12 Main St", "addr");
  os::ProgramStart start;
  start.image_path = "C:\\Windows\\explorer.exe";
  const std::uint32_t explorer = desktop_.processes().start_program(start);
  for (const char* name : {"Progman", "Shell_TrayWnd"}) {
    const os::Hwnd shell_window = desktop_.windows().create_foreign_window(
        {.process_id = explorer, .class_name = name, .title = "", .rect = {0, 0, 1920, 1040}});
    desktop_.windows().user_activates(shell_window);
    settle();
    const std::size_t refused = lines_of("a typed trigger is not offered: the desktop or a taskbar has no text field");
    const std::size_t tabs = tabs_sent();
    const platform::HeldOffer held =
        records_->find<KeyCaptureRecord>()->key_capture->hold_trigger_offer(shell_window, false);
    ASSERT_TRUE(held.held) << name;
    desktop_.input().press(os::kVkTab);  // held back: no offer is tied to the hold yet
    ASSERT_TRUE(post_field_assist(*assist_, platform::capture_event::Trigger{platform::capture_event::TriggerTyped{
                                                "addr", shell_window, held.id, true}}));
    EXPECT_TRUE(eventually([&] {
      return lines_of("a typed trigger is not offered: the desktop or a taskbar has no text field") == refused + 1;
    })) << name;
    EXPECT_TRUE(eventually([&] { return tabs_sent() == tabs + 1; })) << name << ": the user's Tab is not lost";
  }
  EXPECT_EQ(assist_->current_trigger_offer.load(), 0u);
}

TEST_F(TypedTriggerTest, ATriggerInAFrameOfASiteLeftAloneIsRefused) {
  ASSERT_TRUE(state_->settings->update_settings([](AppSettings& s) { s.excluded_sites = {"example.org"}; }));
  clip_with_trigger("12 Main St", "addr");
  os::ProgramStart start;
  start.image_path = "C:\\Chrome\\chrome.exe";
  const std::uint32_t pid = desktop_.processes().start_program(start);
  const os::Hwnd browser = desktop_.windows().create_foreign_window(
      {.process_id = pid, .class_name = "Chrome_WidgetWin_1", .title = "", .rect = {100, 100, 900, 700}});
  const os::Hwnd content = desktop_.windows().create_foreign_window(
      {.process_id = pid,
       .thread_id = desktop_.windows().get_window_thread_process_id(browser).thread_id,
       .class_name = "Chrome_RenderWidgetHostHWND",
       .title = "",
       .style = os::kWsVisible | os::kWsChild,
       .rect = {100, 180, 900, 700},
       .parent = browser});
  // A shop of another site, its payment frame from a site left alone.
  os::AutomationNode tree = os::chromium_window_tree("https://shop.example.com/cart", content);
  os::AutomationNode frame;
  frame.control_type = os::kUiaDocumentControlType;
  frame.name = "payment";
  frame.value = "https://pay.example.org/frame";
  frame.children = {text_field("addr")};
  tree.children[0].children[1].value = "https://shop.example.com/cart";
  tree.children[0].children[1].native_window = 0;
  tree.children[0].children[1].children = {std::move(frame)};
  desktop_.automation().set_window_tree(browser, std::move(tree));
  desktop_.windows().user_activates(browser);
  ASSERT_TRUE(desktop_.automation().focus_element(browser, "Text"));
  settle();
  trigger_seen("addr", true);
  EXPECT_TRUE(logged("a typed trigger is not offered: a frame of a website left alone"));
  EXPECT_EQ(assist_->current_trigger_offer.load(), 0u);
  EXPECT_TRUE(to_notice("notice:preview").empty());
}

// ---- the offer's preview and its end ----

TEST_F(TypedTriggerTest, APreviewShownForAnOfferWithdrawnMeanwhileIsCleared) {
  clip_with_trigger("12 Main St", "addr");
  open_editor("addr");
  const os::Hwnd front = desktop_.windows().get_foreground_window();
  const platform::HeldOffer held = records_->find<KeyCaptureRecord>()->key_capture->hold_trigger_offer(front, false);
  ASSERT_TRUE(held.held);
  const std::uint64_t offer = assist_->trigger_offer_seq.load() + 1;
  hold_thread();
  ASSERT_TRUE(post_field_assist(*assist_, platform::capture_event::Trigger{
                                              platform::capture_event::TriggerTyped{"addr", front, held.id, true}}));
  ASSERT_TRUE(post_field_assist(*assist_, assist_event::PickDim{}));
  // The user typed on: the key capture withdraws the offer, whose preview is still on its way.
  ASSERT_TRUE(post_field_assist(*assist_, platform::capture_event::Trigger{
                                              platform::capture_event::TriggerOfferEnded{1, 0, offer}}));
  step_thread();  // the offer is made; the thread stops before the withdrawal
  std::optional<std::uint64_t> shown = preview_number();
  ASSERT_TRUE(shown) << "the preview came up while the offer stood";
  release_thread();  // the withdrawal, then the notice's word that the preview is up
  ASSERT_TRUE(eventually([&] {
    const auto cleared = to_notice("notice:clear");
    return std::ranges::any_of(cleared, [&](const nlohmann::json& n) { return n == *shown; });
  })) << "no preview stays up for an offer that went";
  EXPECT_EQ(assist_->current_trigger_offer.load(), 0u);
}

TEST_F(TypedTriggerTest, EscapeOnTheShownPreviewWithdrawsTheOfferAndTypesNothing) {
  clip_with_trigger("12 Main St", "addr");
  open_editor("addr");
  type_slowly("addr");
  const auto number = preview_number();
  ASSERT_TRUE(number);
  ASSERT_TRUE(post_field_assist(*assist_, assist_event::PreviewDrawn{*number, 0}));
  drain();
  desktop_.input().press(os::kVkEscape);
  ASSERT_TRUE(eventually([&] {
    const auto cleared = to_notice("notice:clear");
    return std::ranges::any_of(cleared, [&](const nlohmann::json& n) { return n == *number; });
  }));
  drain();
  EXPECT_EQ(assist_->current_trigger_offer.load(), 0u);
  EXPECT_TRUE(desktop_.input().text_pasted(text_).empty());
  EXPECT_EQ(backspaces_before_paste(), 0u);
  EXPECT_EQ(tabs_sent(), 0u);
  EXPECT_EQ(editor_text(), "addr") << "nothing typed, erased or sent";
}

TEST_F(TypedTriggerTest, APreviewTakenAwayByAToastEndsTheOfferAndTabReachesTheEditor) {
  clip_with_trigger("12 Main St", "addr");
  open_editor("addr");
  type_slowly("addr");
  ASSERT_TRUE(preview_number());
  show_toast(shell_, Toast{"toast.copied"});
  ASSERT_TRUE(eventually([&] {
    shell_.run_posted();  // the toast's job
    return assist_->current_trigger_offer.load() == 0;
  })) << "the offer went with it";
  drain();
  desktop_.input().press(os::kVkTab);
  settle();
  const auto got_tab = [&](os::Hwnd window) {
    return std::ranges::any_of(desktop_.windows().messages_received(window), [](const os::Msg& m) {
      return m.message == os::kWmKeyDown && m.wparam == os::kVkTab;
    });
  };
  EXPECT_TRUE(got_tab(text_) || got_tab(editor_)) << "the Tab is the editor's again";
  EXPECT_TRUE(desktop_.input().text_pasted(text_).empty());
  EXPECT_EQ(backspaces_before_paste(), 0u);
}

// The end of a shown offer without its accept key (the key capture's withdrawal, or the preview
// taken away), beside an open field offer that had taken the trigger as its lead entry.
struct WithdrawRow {
  const char* what;
  std::function<FieldAssistEvent()> event;  // for the offer 5, shown as the notice's preview 3
  bool withdrawn;
  std::uint32_t index;  // the field offer's place: 0 the lead entry
  FieldOfferState state;
  bool lead;
  std::uint32_t index_after;
};
void PrintTo(const WithdrawRow& row, std::ostream* out) { *out << row.what; }
class TriggerWithdrawnTest : public ::testing::TestWithParam<WithdrawRow> {};

TEST_P(TriggerWithdrawnTest, TheFieldOfferGoesOnWhereTheRowSays) {
  const WithdrawRow& row = GetParam();
  auto record = std::make_shared<FieldAssistRecord>();
  TypedTriggers triggers;
  AppState state;
  triggers.offer.state = TriggerOfferState::PreviewShown;
  triggers.offer.notice_id = 3;
  triggers.offer.trigger = "addr";
  triggers.offer.id = 5;
  record->current_trigger_offer.store(5);
  record->offer.state = FieldOfferState::Showing;
  record->offer.lead = true;
  record->offer.lead_text = "addr";
  record->offer.index = row.index;
  record->offer.candidates = {Id::random_v4(), Id::random_v4()};
  FieldAssistEvent event = row.event();
  (void)handle_typed_trigger_event(triggers, *record, state, event);
  EXPECT_EQ(triggers.offer.state == TriggerOfferState::None, row.withdrawn);
  EXPECT_EQ(record->current_trigger_offer.load() == 0, row.withdrawn);
  EXPECT_EQ(record->offer.state, row.state);
  EXPECT_EQ(record->offer.lead, row.lead);
  EXPECT_EQ(record->offer.index, row.index_after);
}

FieldAssistEvent capture_withdrew(std::uint64_t offer, std::uint8_t resume) {
  return platform::capture_event::Trigger{platform::capture_event::TriggerOfferEnded{1, resume, offer}};
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TriggerWithdrawnTest,
    ::testing::Values(
        WithdrawRow{"withdrawn on the lead, resumed: the offer waits again with its lead",
                    [] { return capture_withdrew(5, 1); }, true, 0, FieldOfferState::Offered, true, 0},
        WithdrawRow{"withdrawn on the lead, not resumed: the lead goes", [] { return capture_withdrew(5, 0); }, true,
                    0, FieldOfferState::Offered, false, 0},
        WithdrawRow{"withdrawn while stepping on a clip: the field offer stays as it is",
                    [] { return capture_withdrew(5, 0); }, true, 2, FieldOfferState::Showing, true, 2},
        WithdrawRow{"an older offer withdrawn: nothing changes", [] { return capture_withdrew(4, 0); }, false, 0,
                    FieldOfferState::Showing, true, 0},
        WithdrawRow{"its preview gone on the lead: the offer waits again", [] {
                      return FieldAssistEvent{assist_event::PreviewGone{3}};
                    }, true, 0, FieldOfferState::Offered, true, 0},
        WithdrawRow{"another preview gone: nothing changes", [] {
                      return FieldAssistEvent{assist_event::PreviewGone{2}};
                    }, false, 0, FieldOfferState::Showing, true, 0}));

// The preview's place from the caret's, on one monitor of 1920 x 1080 (work area 1040 high).
struct PlaceRow {
  const char* what;
  std::uint32_t dpi;
  core::ScreenRect caret;
  core::ScreenRect expected;
};
void PrintTo(const PlaceRow& row, std::ostream* out) { *out << row.what; }
class PreviewPlaceTest : public ::testing::TestWithParam<PlaceRow> {};

TEST_P(PreviewPlaceTest, ThePreviewStandsBesideTheCaretInsideTheWorkArea) {
  const PlaceRow& row = GetParam();
  TypedTriggerParts parts;
  parts.caret_rect = [&](std::uint64_t) { return std::optional(row.caret); };
  parts.monitor_of_rect = [&](const core::ScreenRect&) {
    core::MonitorContext monitor;
    monitor.work_area = {0, 0, 1920, 1040};
    monitor.dpi = row.dpi;
    return std::optional(monitor);
  };
  EXPECT_EQ(trigger_preview_anchor(parts, 1, {}, 0, false), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PreviewPlaceTest,
    ::testing::Values(PlaceRow{"below the caret at 96 DPI", 96, {500, 300, 1, 20}, {484, 316, 400, 64}},
                      PlaceRow{"below the caret at 144 DPI", 144, {500, 300, 1, 20}, {476, 314, 600, 96}},
                      PlaceRow{"above a caret near the bottom", 96, {500, 1010, 1, 20}, {484, 966, 400, 64}},
                      PlaceRow{"a caret near the right edge", 96, {1900, 300, 1, 20}, {1520, 316, 400, 64}}));

TEST(TriggerOfferTest, ASiteLeftAloneIsToldByItsFrame) {
  const std::vector<std::string> excluded{"example.org"};
  EXPECT_FALSE(frame_site_left_alone(platform::frame_address::NoFrame{}, excluded));
  EXPECT_TRUE(frame_site_left_alone(platform::frame_address::Address{"https://mail.example.org/inbox"}, excluded));
  EXPECT_FALSE(frame_site_left_alone(platform::frame_address::Address{"https://example.com/"}, excluded));
  EXPECT_TRUE(frame_site_left_alone(platform::frame_address::Unsure{}, excluded)) << "a frame that cannot be told";
  EXPECT_FALSE(frame_site_left_alone(platform::frame_address::Unsure{}, {}));
}

// The page route of a clip: an extension connection of the editor's "browser" that reports the
// focused field 5, the insert sent to it, the page's answer (or none) deciding what follows.
class PagePasteTest : public TypedTriggerTest {
 public:
  void SetUp() override {
    TypedTriggerTest::SetUp();
    bridge_ = records_->find<BridgeRecord>();
    ASSERT_TRUE(bridge_);
    paste_ = field_paste(shell_, desktop_, runtime_, records_->find<KeyCaptureRecord>());
    clip_ = clip_with_trigger("12 Main St", "addr");
    open_editor("addr");
    browser_pid_ = desktop_.windows().get_window_thread_process_id(editor_).process_id;
    connect(1);
  }
  void TearDown() override {
    if (answering_.joinable()) answering_.join();
    TypedTriggerTest::TearDown();
  }
  void connect(std::uint64_t id) {
    ConnectionEntry entry;
    entry.browser_pid = browser_pid_;
    entry.extension_version = "1.0";
    entry.tab = browser_protocol::TabState{.permitted = true, .domain = "example.com", .incognito = false};
    browser_protocol::PageField field;
    field.ref = 5;
    entry.field = field;
    auto queue = std::make_shared<MessageQueue>();
    queues_[id] = queue;
    bridge_->insert_connection(id, std::move(entry), queue);
  }
  // The connection `from` answers the insert that reaches connection 1 after `delay`.
  void page_answers(std::uint64_t from, std::chrono::milliseconds delay, InsertAnswer answer) {
    answering_ = std::thread([this, from, delay, answer] {
      auto got = queues_[1]->receive_until(std::chrono::steady_clock::now() + 2s);
      auto* message = std::get_if<browser_protocol::Message>(&got);
      if (!message) return;
      sent_ = browser_protocol::serialize_message(*message);
      const auto* insert = std::get_if<InsertRequest>(message);
      if (!insert) return;
      std::this_thread::sleep_for(delay);
      (void)bridge_->inserts.answer(insert->id, from, answer);
    });
  }
  PagePasteJob job() {
    auto resolved = resolve_clip_text(*records_->find<PasteRecord>(), clip_, true);
    EXPECT_TRUE(resolved && *resolved);
    return PagePasteJob{browser_pid_, 5, "12 Main St", PageReplace{"addr", false},
                        DesktopPasteJob{(**resolved).content, (**resolved).source, editor_, 4,
                                        std::string("an accepted trigger could not be replaced"), std::nullopt}};
  }
  std::chrono::milliseconds run(PagePasteJob job) {
    const auto start = std::chrono::steady_clock::now();
    paste_into_page_field(*paste_, std::move(job));
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  }
  bool announced_inserted() {
    shell_.run_posted();
    return std::ranges::any_of(shell_.delivered(), [](const HeadlessShell::Delivered& d) {
      return d.event == "notice:announce" && nlohmann::json::parse(d.payload)["announce"] == "inserted";
    });
  }
  bool tab_sent() {
    const auto keys = desktop_.input().injected_keys();
    return std::ranges::any_of(keys, [](const os::KeyboardInput& k) { return k.vk == os::kVkTab; });
  }

  std::shared_ptr<BridgeRecord> bridge_;
  std::shared_ptr<const FieldPaste> paste_;
  Id clip_;
  std::uint32_t browser_pid_ = 0;
  std::map<std::uint64_t, std::shared_ptr<MessageQueue>> queues_;
  std::thread answering_;
  std::optional<std::string> sent_;
};

TEST_F(PagePasteTest, AnAnswerWithinTheInsertsLifeIsInsertedAndLeavesTheClipboardAlone) {
  const std::uint32_t sequence = desktop_.clipboard().get_clipboard_sequence_number();
  page_answers(1, 100ms, InsertAnswer::kInserted);
  EXPECT_LT(run(job()), 400ms);
  EXPECT_TRUE(announced_inserted());
  EXPECT_EQ(desktop_.clipboard().get_clipboard_sequence_number(), sequence);
  EXPECT_TRUE(desktop_.input().text_pasted(text_).empty());
  ASSERT_TRUE(sent_);
  EXPECT_EQ(*sent_, R"({"type":"insert","id":0,"field":5,"text":"12 Main St","expiresIn":400,)"
                    R"("replace":{"text":"addr","ignoreCase":false}})");
  auto stored = state_->store->get_clip(clip_);
  ASSERT_TRUE(stored && *stored);
  EXPECT_TRUE((*stored)->last_pasted_at);
}

TEST_F(PagePasteTest, NoAnswerGivesUpAfterSevenHundredMillisecondsWithoutADesktopPaste) {
  page_answers(1, 3s, InsertAnswer::kInserted);  // far too late
  const auto took = run(job());
  EXPECT_GE(took, 700ms);
  EXPECT_LT(took, 1500ms);
  EXPECT_TRUE(log_.has(spdlog::level::info, "the page did not say in time whether the clip went in"));
  EXPECT_TRUE(desktop_.input().text_pasted(text_).empty());
  EXPECT_TRUE(tab_sent()) << "the user's accept key is not lost";
}

TEST_F(PagePasteTest, AnAnswerFromAnotherConnectionIsNotTheAnswer) {
  connect(2);
  page_answers(2, 50ms, InsertAnswer::kInserted);
  EXPECT_GE(run(job()), 700ms);
  EXPECT_TRUE(log_.has(spdlog::level::info, "the page did not say in time whether the clip went in"));
  EXPECT_FALSE(announced_inserted());
}

TEST_F(PagePasteTest, APageThatCannotTakeTheTextFallsBackToTheDesktopPasteWithItsErasing) {
  page_answers(1, 50ms, InsertAnswer::kNotInserted);
  (void)run(job());
  EXPECT_EQ(desktop_.input().text_pasted(text_), "12 Main St");
  EXPECT_EQ(backspaces_before_paste(), 4u);
}

TEST_F(PagePasteTest, ASensitiveFieldGetsNothingAndTheKeyGoesOn) {
  page_answers(1, 50ms, InsertAnswer::kSensitive);
  (void)run(job());
  EXPECT_TRUE(log_.has(spdlog::level::info, "the page refused the clip for a field nothing is written into"));
  EXPECT_TRUE(desktop_.input().text_pasted(text_).empty());
  EXPECT_TRUE(tab_sent());
}

TEST_F(PagePasteTest, AClipTooLongForThePageIsPastedThroughTheDesktop) {
  bridge_->update_connection(1, [](ConnectionEntry& e) { e.window_focused = true; });
  const std::string long_text(70000, 'x');
  const Id clip = clip_with_trigger(long_text, "long");
  (void)clip;
  os::AutomationNode root;
  root.control_type = os::kUiaWindowControlType;
  root.name = "notes.txt";
  root.children = {text_field("long")};
  desktop_.automation().set_window_tree(editor_, std::move(root));
  ASSERT_TRUE(desktop_.automation().focus_element(editor_, "Text"));
  trigger_seen("long", true);
  ASSERT_TRUE(eventually([&] { return log_.contains("a typed trigger is offered ("); }));
  preview_drawn_then_tab();
  EXPECT_TRUE(eventually([&] { return desktop_.input().text_pasted(text_) == long_text; }));
  // The page was asked whether the trigger stands, and sent no insert.
  std::vector<std::string> sent;
  while (true) {
    auto got = queues_[1]->receive_until(std::chrono::steady_clock::now());
    auto* message = std::get_if<browser_protocol::Message>(&got);
    if (!message) break;
    sent.push_back(browser_protocol::serialize_message(*message).value_or(""));
  }
  EXPECT_TRUE(std::ranges::none_of(sent, [](const std::string& m) { return m.find("\"insert\"") != std::string::npos; }));
}

// A trigger typed into a page the extension serves: the page says it stands there, and on Tab
// the page puts the clip in its place; the desktop pastes nothing.
TEST_F(PagePasteTest, ATriggerInAPageTheExtensionServesIsReplacedByThePage) {
  bridge_->update_connection(1, [](ConnectionEntry& e) { e.window_focused = true; });
  answering_ = std::thread([this] {
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < until) {
      auto got = queues_[1]->receive_until(std::chrono::steady_clock::now() + 50ms);
      const auto* message = std::get_if<browser_protocol::Message>(&got);
      if (!message) continue;
      if (const auto* check = std::get_if<browser_protocol::to_extension::CheckTrigger>(message))
        (void)bridge_->triggers.answer(check->id, 1, browser_protocol::TriggerAnswer::kFound);
      if (const auto* insert = std::get_if<InsertRequest>(message)) {
        sent_ = browser_protocol::serialize_message(*message);
        (void)bridge_->inserts.answer(insert->id, 1, InsertAnswer::kInserted);
        return;
      }
    }
  });
  trigger_seen("addr", true);
  ASSERT_TRUE(eventually([&] { return log_.contains("a typed trigger is offered ("); }));
  preview_drawn_then_tab();
  EXPECT_TRUE(eventually([&] { return announced_inserted(); }));
  answering_.join();
  ASSERT_TRUE(sent_);
  EXPECT_NE(sent_->find(R"("replace":{"text":"addr","ignoreCase":false})"), std::string::npos) << *sent_;
  EXPECT_TRUE(desktop_.input().text_pasted(text_).empty()) << "the page put it in";
  EXPECT_EQ(backspaces_before_paste(), 0u);
}

TEST_F(PagePasteTest, ATriggerOnASiteLeftAloneIsRefusedBeforeThePageIsAsked) {
  ASSERT_TRUE(state_->settings->update_settings([](AppSettings& s) { s.excluded_sites = {"example.org"}; }));
  bridge_->update_connection(1, [](ConnectionEntry& e) {
    e.window_focused = true;
    e.tab->domain = "mail.example.org";
  });
  trigger_seen("addr", true);
  EXPECT_TRUE(logged("a typed trigger is not offered: a website left alone"));
  EXPECT_EQ(assist_->current_trigger_offer.load(), 0u);
  auto got = queues_[1]->receive_until(std::chrono::steady_clock::now());
  EXPECT_FALSE(std::holds_alternative<browser_protocol::Message>(got)) << "the page is not asked about the trigger";
}

TEST_F(PagePasteTest, AClipFromAProgramThePolicyBlocksStaysOutOfTheClipboardHistory) {
  const std::uint32_t history = desktop_.clipboard().register_clipboard_format("CanIncludeInClipboardHistory");
  const auto paste_clip = [&] {
    auto resolved = resolve_clip_text(*records_->find<PasteRecord>(), clip_, true);
    ASSERT_TRUE(resolved && *resolved);
    desktop_paste_job(*paste_, DesktopPasteJob{(**resolved).content, (**resolved).source, editor_, 0, std::nullopt,
                                               std::nullopt});
  };
  paste_clip();
  EXPECT_FALSE(desktop_.clipboard().block_of(history)) << "no list names the editor";
  desktop_.registry().set_multi_string(os::kHkeyLocalMachine, "SOFTWARE\\Policies\\Quillmere",
                                       "AdditionalBlockedProcesses", {"editor.exe"});
  paste_clip();
  EXPECT_TRUE(desktop_.clipboard().block_of(history)) << "the policy's programs count as excluded ones";
  EXPECT_EQ(desktop_.input().text_pasted(text_), "12 Main St12 Main St");
}

}  // namespace
}  // namespace qm::app
