// The offer of the clips assigned to a watched field over a real start on the simulated desktop:
// the field gets the focus, its clip is previewed beside the caret, the toggle key steps, the
// accept key puts the clip in; whatever ends the offer ends it, and a held key goes on only into
// the offer's own window.
#include "app/field_assist/testing/start_waits.h"
#include "app/field_assist/field_offer/field_offer.h"
#include "app/field_assist/watch_list_reload.h"
#include "core/field_matching/field_matching.h"
#include "core/store/assignments/assignment_edits.h"
#include "platform/field_watch/field_watch.h"
#include "os/simulated/simulated_clipboard.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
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
#include "base/utf8.h"
#include "core/settings/settings_store.h"
#include "core/store/clips/capture.h"
#include "core/store/db/query.h"
#include "core/store/sqlite_clip_store.h"
#include "os/automation.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_automation.h"
#include "os/simulated/simulated_clipboard.h"
#include "os/simulated/simulated_input.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_registry.h"
#include "os/simulated/simulated_win_events.h"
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


class FieldOfferTest : public ::testing::Test {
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
    // No pick runs in these tests: its dim event marks how far the thread has got.
    assist_->handlers.field_pick = [marks = marks_, hold = hold_](FieldAssistEvent& event) {
      if (!std::holds_alternative<assist_event::PickDim>(event)) return;
      marks->fetch_add(1);
      std::unique_lock lock(hold->mutex);
      hold->changed.wait(lock, [&] { return !hold->held; });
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

  // A mail program in front, its "Email" field focused and holding `text`.
  void open_mail(std::string text = "") {
    os::ProgramStart start;
    start.image_path = "C:\\Program Files\\Mail\\editor.exe";
    const std::uint32_t pid = desktop_.processes().start_program(start);
    mail_ = desktop_.windows().create_foreign_window(
        {.process_id = pid, .class_name = "MailWindow", .title = "New message", .rect = {100, 100, 900, 700}});
    email_ = desktop_.windows().create_foreign_window(
        {.process_id = pid,
         .thread_id = desktop_.windows().get_window_thread_process_id(mail_).thread_id,
         .class_name = "Edit",
         .title = "",
         .style = os::kWsVisible | 0x40000000,
         .rect = kFieldRect,
         .parent = mail_});
    os::AutomationNode field = text_field(std::move(text));
    field.name = "Email";
    os::AutomationNode root;
    root.control_type = os::kUiaWindowControlType;
    root.name = "New message";
    root.children = {field};
    desktop_.automation().set_window_tree(mail_, std::move(root));
    desktop_.input().paste_on_ctrl_v(email_, [this] { return desktop_.clipboard().text_of_another_program(); });
    desktop_.windows().user_activates(email_);
    ASSERT_TRUE(desktop_.automation().focus_element(mail_, "Email"));
    settle();
  }
  void settle() {
    for (int round = 0; round < 3; ++round) {
      ASSERT_TRUE(desktop_.windows().wait_until_idle());
      shell_.run_posted();
    }
  }
  // The field as field reading describes it: the watch's own program name stays apart from the
  // simulated process, so only the news this test posts reaches the offer.
  FocusedField described(std::optional<bool> has_text) {
    FocusedField f;
    f.process_name = "mail.exe";
    f.app_name = "Mail";
    f.window_class = "MailWindow";
    f.window_title = "New message";
    f.automation_id = "email";
    f.name = "Email";
    f.class_name = "Edit";
    f.kind = ControlKind::Edit;
    f.runtime_id = {42, static_cast<std::int32_t>(desktop_.automation().element_named(mail_, "Email"))};
    f.has_text = has_text;
    return f;
  }
  Id assigned_clip(const std::string& text, const FocusedField& field, bool preview_immediately = true) {
    CapturedClip clip;
    clip.content = Bytes(text.begin(), text.end());
    clip.source_app = "Mail";
    clip.source_process = "mail.exe";
    clip.size_bytes = text.size();
    auto stored = state_->store->insert_captured(std::move(clip));
    EXPECT_TRUE(stored);
    auto target = std::get<AssignmentTarget>(field_fingerprint_of(field, false));
    std::get<AssignmentTarget::Field>(target.value).preview_immediately = preview_immediately;
    const StoredAssignment entry{Id::random_v4(), target, std::nullopt, std::nullopt};
    EXPECT_TRUE(set_clip_assignments(*state_->store, stored->clip.id, std::span(&entry, 1),
                                     std::chrono::year_month_day{std::chrono::year{2026}, std::chrono::month{1},
                                                                 std::chrono::day{1}}, 0));
    ++assigned_;
    return stored->clip.id;
  }
  void watch_list_read() {
    // The reload's delay runs on the desktop's clock, which these tests leave standing.
    reload_field_assignments(*assist_, *state_);
    ASSERT_EQ(watched_fields(*assist_)->size(), assigned_);
  }
  std::uint64_t serial() { return platform::field_watch_slot()->generation->load(); }
  void focus_news(FocusedField field, std::optional<std::uint64_t> at = std::nullopt) {
    platform::FieldWatchEvent news{platform::FieldWatchEvent::Found{
        at.value_or(serial()), mail_, std::make_unique<FocusedField>(std::move(field))}};
    ASSERT_TRUE(post_field_assist(*assist_, assist_event::FieldNews{std::move(news)}));
  }
  void news(platform::FieldWatchEvent event) {
    ASSERT_TRUE(post_field_assist(*assist_, assist_event::FieldNews{std::move(event)}));
  }
  bool offer_open() {
    std::lock_guard lock(assist_->offer.lock);
    return assist_->offer.state != FieldOfferState::None;
  }
  std::uint8_t pick() {
    std::lock_guard lock(assist_->offer.lock);
    return assist_->offer.pick;
  }
  std::uint64_t opened_by() {
    std::lock_guard lock(assist_->offer.lock);
    return assist_->offer.opened_by;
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
  std::vector<nlohmann::json> delivered(const std::string& event) {
    std::vector<nlohmann::json> out;
    for (const auto& d : shell_.delivered())
      if (d.window == "notice" && d.event == event) out.push_back(nlohmann::json::parse(d.payload));
    return out;
  }
  // The key capture's word for a key the user pressed on the offer.
  void offer_key(std::uint8_t reason) {
    ASSERT_TRUE(post_field_assist(*assist_, platform::capture_event::Signal{reason, 0, opened_by()}));
  }
  // The number of the latest preview once it shows, and the page's word that it is drawn.
  std::optional<std::uint64_t> preview_up() {
    std::optional<std::uint64_t> number;
    (void)eventually([&] {
      shell_.run_posted();
      const auto shown = delivered("notice:preview");
      if (!shown.empty()) number = shown.back()["showing"].get<std::uint64_t>();
      return number.has_value() && pick() == 1;
    });
    if (!number) return number;
    EXPECT_TRUE(post_field_assist(*assist_, assist_event::PreviewDrawn{*number, desktop_.clock().tick_count()}));
    EXPECT_TRUE(eventually([&] { return pick() == 2; }));
    return number;
  }
  // Tab as the user presses it, once the accept key counts: the preview has been up for 400 ms.
  void press_accept_key() {
    desktop_.clock().advance(400ms);
    desktop_.input().press(os::kVkTab);
  }
  // Whether the mail program's windows got this key pressed.
  bool mail_got_key(std::uint32_t vk) {
    for (const os::Hwnd window : {mail_, email_})
      for (const os::Msg& m : desktop_.windows().messages_received(window))
        if (m.message == os::kWmKeyDown && m.wparam == vk) return true;
    return false;
  }
  void restore_clipboard() {
    ASSERT_TRUE(state_->settings->update_settings([](AppSettings& s) { s.restore_clipboard_after_paste = true; }));
  }
  std::size_t tabs_sent() {
    std::size_t count = 0;
    for (const os::KeyboardInput& key : desktop_.input().injected_keys())
      if (key.vk == os::kVkTab && (key.flags & os::kKeyeventfKeyUp) == 0) ++count;
    return count;
  }
  bool logged(const std::string& line) {
    return eventually([&] { return log_.has(spdlog::level::info, line); });
  }
  // The mail program's empty "Email" field offered its clip, the preview up.
  void previewed_offer() {
    open_mail();
    assigned_clip("me@example.org", described(false));
    watch_list_read();
    focus_news(described(false));
    ASSERT_TRUE(preview_up());
  }
  os::Hwnd other_program_window() {
    os::ProgramStart start;
    start.image_path = "C:\\Program Files\\Other\\other.exe";
    return desktop_.windows().create_foreign_window(
        {.process_id = desktop_.processes().start_program(start), .class_name = "Other", .title = "other"});
  }
  void set_policy(std::string_view name) {
    desktop_.registry().set_dword(os::kHkeyLocalMachine, "SOFTWARE\\Policies\\Quillmere", std::string(name), 1);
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
  os::Hwnd mail_ = 0;
  os::Hwnd email_ = 0;
  std::size_t assigned_ = 0;
  std::shared_ptr<std::atomic<int>> marks_ = std::make_shared<std::atomic<int>>(0);
  // While held, the thread stops at its next marker event: what is posted meanwhile waits in order.
  struct Hold {
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
  };
  std::shared_ptr<Hold> hold_ = std::make_shared<Hold>();
  void hold_thread() {
    const int before = marks_->load();
    {
      std::lock_guard lock(hold_->mutex);
      hold_->held = true;
    }
    ASSERT_TRUE(post_field_assist(*assist_, assist_event::PickDim{}));
    ASSERT_TRUE(eventually([&] { return marks_->load() > before; }));
  }
  void release_thread() {
    {
      std::lock_guard lock(hold_->mutex);
      hold_->held = false;
    }
    hold_->changed.notify_all();
  }
};

TEST_F(FieldOfferTest, AnEmptyEmailFieldShowsItsClipAtOnceAndTabPutsItInWithTheClipboardBack) {
  restore_clipboard();
  open_mail();
  ASSERT_TRUE(desktop_.clipboard().copy({.window = mail_, .formats = {os::unicode_text_data("what the user copied")}}));
  assigned_clip("me@example.org", described(false));
  watch_list_read();
  focus_news(described(false));
  EXPECT_TRUE(logged("a watched field was armed, read through Windows; its preview is asked for at once"));
  ASSERT_TRUE(preview_up());
  EXPECT_EQ(delivered("notice:preview").back()["text"]["text"], "me@example.org");
  press_accept_key();
  ASSERT_TRUE(eventually([&] { return desktop_.input().text_pasted(email_) == "me@example.org"; }));
  EXPECT_TRUE(eventually([&] { return desktop_.clipboard().text_of_another_program() == "what the user copied"; }))
      << "the old clipboard comes back";
  EXPECT_FALSE(mail_got_key(os::kVkTab)) << "the Tab was the offer's";
  EXPECT_TRUE(offer_open()) << "the field keeps its offer for the next time";
}

// The notice window's own word that it drew the preview starts the accept key's wait: a Tab
// pressed at once is the mail program's, one pressed 400 ms later the offer's.
class AcceptWaitTest : public FieldOfferTest, public ::testing::WithParamInterface<std::chrono::milliseconds> {};

TEST_P(AcceptWaitTest, TheAcceptKeyCountsFrom400MsAfterTheNoticeDrewThePreview) {
  const std::chrono::milliseconds wait = GetParam();
  open_mail();
  assigned_clip("me@example.org", described(false));
  watch_list_read();
  focus_news(described(false));
  std::optional<std::uint64_t> number;
  ASSERT_TRUE(eventually([&] {
    shell_.run_posted();
    const auto shown = delivered("notice:preview");
    if (!shown.empty()) number = shown.back()["showing"].get<std::uint64_t>();
    return number && pick() == 1;
  }));
  auto answer = shell_.invoke("notice", "notice_preview_drawn", json::Json{{"showing", *number}}).wait();
  ASSERT_TRUE(answer && answer->ok && answer->text == "null");
  ASSERT_TRUE(eventually([&] { return pick() == 2; }));
  desktop_.clock().advance(wait);
  desktop_.input().press(os::kVkTab);
  settle();
  if (wait < 400ms) {
    EXPECT_TRUE(eventually([&] { return mail_got_key(os::kVkTab); })) << "too soon to be meant for the offer";
    drain();
    EXPECT_TRUE(desktop_.input().text_pasted(email_).empty());
  } else {
    EXPECT_TRUE(eventually([&] { return desktop_.input().text_pasted(email_) == "me@example.org"; }));
    EXPECT_FALSE(mail_got_key(os::kVkTab));
  }
}

INSTANTIATE_TEST_SUITE_P(Waits, AcceptWaitTest, ::testing::Values(0ms, 399ms, 400ms));

TEST_F(FieldOfferTest, CtrlSpaceThenTabPressedOnAFieldHoldingTextShowAndPutInTheClip) {
  open_mail("typed already");
  assigned_clip("me@example.org", described(true));
  watch_list_read();
  focus_news(described(true));
  drain();
  ASSERT_TRUE(delivered("notice:preview").empty());
  desktop_.input().press_chord({os::kVkControl}, os::kVkSpace);
  ASSERT_TRUE(preview_up()) << "Ctrl+Space shows it";
  EXPECT_FALSE(mail_got_key(os::kVkSpace)) << "the toggle was the offer's";
  press_accept_key();
  EXPECT_TRUE(eventually([&] { return desktop_.input().text_pasted(email_) == "me@example.org"; }));
}

TEST_F(FieldOfferTest, AFieldHoldingTextShowsNothingUntilTheToggleKey) {
  open_mail("typed already");
  assigned_clip("me@example.org", described(true));
  watch_list_read();
  focus_news(described(true));
  EXPECT_TRUE(logged("a watched field was armed, read through Windows; its preview waits for the toggle key"));
  drain();
  EXPECT_TRUE(delivered("notice:preview").empty());
  offer_key(platform::kSignalToggled);
  ASSERT_TRUE(preview_up()) << "Ctrl+Space shows it";
}

TEST_F(FieldOfferTest, TheSameFieldDescribedAgainKeepsTheOfferAndItsPreview) {
  ASSERT_NO_FATAL_FAILURE(previewed_offer());
  const std::uint64_t generation = assist_->offer_generation.load();
  focus_news(described(false), serial());
  drain();
  EXPECT_EQ(pick(), 2) << "the preview stays up";
  EXPECT_EQ(assist_->offer_generation.load(), generation);
  EXPECT_TRUE(offer_open());
}

TEST_F(FieldOfferTest, APageOfAnExcludedSiteNeverGetsAnOffer) {
  open_mail();
  FocusedField field = described(false);
  field.page_key = "mail.example.org";
  assigned_clip("me@example.org", field);
  watch_list_read();
  ASSERT_TRUE(state_->settings->update_settings([](AppSettings& s) { s.excluded_sites = {"example.org"}; }));
  focus_news(field);
  drain();
  EXPECT_FALSE(offer_open());
  EXPECT_TRUE(delivered("notice:preview").empty());
}

TEST_F(FieldOfferTest, AcceptOnTheLeadEntryEndsTheOfferAndSendsTheKeyOn) {
  ASSERT_NO_FATAL_FAILURE(previewed_offer());
  {
    std::lock_guard lock(assist_->offer.lock);
    assist_->offer.lead = true;  // a typed trigger's entry stands before the clips
    assist_->offer.index = 0;
  }
  ASSERT_TRUE(post_field_assist(*assist_, platform::capture_event::Signal{platform::kSignalAccepted, 0, opened_by()}));
  ASSERT_TRUE(eventually([&] { return !offer_open(); }));
  EXPECT_TRUE(eventually([&] { return tabs_sent() == 1; }));
  EXPECT_TRUE(desktop_.input().text_pasted(email_).empty());
}

TEST_F(FieldOfferTest, TheCaretMovingReleasesThePickAndKeepsTheOffer) {
  ASSERT_NO_FATAL_FAILURE(previewed_offer());
  news({platform::FieldWatchEvent::CaretMoved{opened_by()}});
  ASSERT_TRUE(eventually([&] { return pick() == 0; }));
  EXPECT_TRUE(offer_open());
  EXPECT_EQ(assist_->offer.state, FieldOfferState::Offered);
}

TEST_F(FieldOfferTest, AnotherWindowInFrontEndsTheOffer) {
  open_mail();
  assigned_clip("me@example.org", described(false));
  watch_list_read();
  focus_news(described(false));
  ASSERT_TRUE(eventually([&] { return offer_open(); }));
  news({platform::FieldWatchEvent::ForegroundChanged{mail_ + 1000}});
  EXPECT_TRUE(eventually([&] { return !offer_open(); }));
}

TEST_F(FieldOfferTest, AWindowThatLosesTheFrontWithThePreviewUpEndsItsOfferWithinFiveSeconds) {
  ASSERT_NO_FATAL_FAILURE(previewed_offer());
  const os::Hwnd other = other_program_window();
  // The field watch's own news of the new foreground, or else the 5 s poll of the window in front.
  desktop_.windows().user_activates(other);
  desktop_.clock().advance(5s);
  drain();  // the thread waits on the machine's clock: an event wakes it to read the desktop's
  EXPECT_FALSE(offer_open());
  EXPECT_EQ(pick(), 0);
}

// With the foreground's news lost, only the poll of the window in front sees the field's window
// go: not before 5 s, then at once.
TEST_F(FieldOfferTest, WithTheForegroundNewsLostThePollEndsTheOfferAtFiveSeconds) {
  ASSERT_NO_FATAL_FAILURE(previewed_offer());
  const os::Hwnd other = other_program_window();
  desktop_.win_events().lose_events(true);
  desktop_.windows().user_activates(other);
  desktop_.clock().advance(4900ms);
  drain();
  EXPECT_TRUE(offer_open()) << "the poll is not due yet";
  desktop_.clock().advance(100ms);
  drain();
  desktop_.win_events().lose_events(false);
  EXPECT_FALSE(offer_open());
  EXPECT_EQ(pick(), 0);
}

TEST_F(FieldOfferTest, AFieldOfUnknownEmptinessIsLoggedOnceAndWaitsForTheToggleKey) {
  open_mail();
  assigned_clip("me@example.org", described(std::nullopt));
  watch_list_read();
  focus_news(described(std::nullopt));
  focus_news(described(std::nullopt));
  drain();
  const std::string line = "a watched field matched but its emptiness could not be read; preview on the toggle key only";
  EXPECT_EQ(std::ranges::count_if(log_.lines(), [&](const auto& l) { return l.message == line; }), 1);
  EXPECT_TRUE(delivered("notice:preview").empty());
}

TEST_F(FieldOfferTest, AScreenReaderHearsAvailableWithThePositionAndNoPreviewComes) {
  open_mail();
  for (const char* text : {"me@example.org", "work@example.org", "old@example.org"}) assigned_clip(text, described(false));
  watch_list_read();
  desktop_.windows().set_system_parameter(os::kSpiGetScreenReader, 1);
  focus_news(described(false));
  ASSERT_TRUE(eventually([&] { shell_.run_posted(); return !delivered("notice:announce").empty(); }));
  const auto said = delivered("notice:announce").back();
  EXPECT_EQ(said["announce"], "available");
  EXPECT_EQ(said["position"], (nlohmann::json{{"index", 1}, {"count", 3}}));
  drain();
  EXPECT_TRUE(delivered("notice:preview").empty());
}

TEST_F(FieldOfferTest, AnOwnedWindowOverThePreviewsPlaceHoldsThePreviewBack) {
  open_mail();
  assigned_clip("me@example.org", described(false));
  watch_list_read();
  desktop_.windows().create_foreign_window(
      {.process_id = desktop_.windows().get_window_thread_process_id(mail_).process_id,
       .thread_id = desktop_.windows().get_window_thread_process_id(mail_).thread_id,
       .class_name = "AutoComplete",
       .title = "",
       .style = os::kWsVisible | 0x80000000,
       .rect = {0, 0, 1920, 1080},
       .owner = mail_});
  desktop_.windows().user_activates(email_);
  settle();
  focus_news(described(false));
  EXPECT_TRUE(logged("a watched field was armed, read through Windows; its preview waits for the toggle key"));
  drain();
  EXPECT_TRUE(delivered("notice:preview").empty());
}

TEST_F(FieldOfferTest, SteppingPastTheLastClipHidesThePreviewAndKeepsTheOffer) {
  open_mail();
  assigned_clip("me@example.org", described(false));
  assigned_clip("work@example.org", described(false));
  watch_list_read();
  focus_news(described(false));
  ASSERT_TRUE(preview_up());
  const std::uint64_t owner = opened_by();
  ASSERT_TRUE(post_field_assist(*assist_, platform::capture_event::Signal{platform::kSignalToggledAgain, 0, owner}));
  ASSERT_TRUE(eventually([&] { shell_.run_posted(); return delivered("notice:preview").size() == 2; }));
  ASSERT_TRUE(post_field_assist(*assist_, platform::capture_event::Signal{platform::kSignalToggledAgain, 0, owner}));
  ASSERT_TRUE(eventually([&] { return pick() == 0; }));
  EXPECT_TRUE(offer_open());
  EXPECT_EQ(assist_->offer.state, FieldOfferState::Offered);
}

TEST_F(FieldOfferTest, AClipDeletedBeforeAcceptEndsTheOfferAndTheKeyGoesOn) {
  open_mail();
  const Id clip = assigned_clip("me@example.org", described(false));
  watch_list_read();
  focus_news(described(false));
  ASSERT_TRUE(preview_up());
  {
    auto locked = state_->store->lock();
    ASSERT_TRUE(run_changes(locked.db(), "DELETE FROM clips WHERE id = ?", {SqlValue::text(id_text(clip))}));
  }
  offer_key(platform::kSignalAccepted);
  ASSERT_TRUE(eventually([&] { return !offer_open(); }));
  EXPECT_TRUE(eventually([&] { return tabs_sent() == 1; })) << "the Tab does what it would have done";
}

TEST_F(FieldOfferTest, FieldAssignmentsSwitchedOffWhileOfferedEndTheOffer) {
  open_mail();
  assigned_clip("me@example.org", described(false));
  watch_list_read();
  focus_news(described(false));
  ASSERT_TRUE(eventually([&] { return offer_open(); }));
  set_policy("DisableFieldAssignments");
  news({platform::FieldWatchEvent::TargetMoved{opened_by()}});
  EXPECT_TRUE(eventually([&] { return !offer_open(); }));
}

TEST_F(FieldOfferTest, AnAcceptWhoseWindowLeftTheFrontDropsTheKey) {
  ASSERT_NO_FATAL_FAILURE(previewed_offer());
  const std::uint64_t owner = opened_by();
  const os::Hwnd other = other_program_window();
  // The accept reaches the thread before the field watch's news of the new foreground does.
  hold_thread();
  ASSERT_TRUE(post_field_assist(*assist_, platform::capture_event::Signal{platform::kSignalAccepted, 0, owner}));
  desktop_.windows().user_activates(other);
  release_thread();
  ASSERT_TRUE(eventually([&] { return !offer_open(); }));
  EXPECT_TRUE(logged("the accept key is not sent on: its window is no longer in front"));
  EXPECT_EQ(tabs_sent(), 0u) << "no Tab lands in the other program";
}

TEST_F(FieldOfferTest, ARuntimeIdChangedByNavigationSendsTheKeyOn) {
  open_mail();
  assigned_clip("me@example.org", described(false));
  watch_list_read();
  FocusedField stale = described(false);
  stale.runtime_id = {42, stale.runtime_id[1] + 1000};
  focus_news(stale);
  ASSERT_TRUE(preview_up());
  offer_key(platform::kSignalAccepted);
  ASSERT_TRUE(eventually([&] { return !offer_open(); }));
  EXPECT_TRUE(eventually([&] { return tabs_sent() == 1; }));
  EXPECT_TRUE(desktop_.input().text_pasted(email_).empty());
}

// The extension reports the tab's domain as the browser shows it; the offer keeps the site's key.
TEST_F(FieldOfferTest, APageFieldOnAWwwDomainInUpperCaseTakesTheClipOnAccept) {
  open_mail();
  constexpr std::uint32_t kRef = 7;
  ConnectionEntry entry;
  entry.browser_pid = desktop_.windows().get_window_thread_process_id(mail_).process_id;
  entry.extension_version = "1.4.0";
  entry.window_focused = true;
  entry.tab = browser_protocol::TabState{true, "WWW.Example.org", false};
  browser_protocol::PageField reported;
  reported.ref = kRef;
  entry.field = reported;
  auto queue = std::make_shared<MessageQueue>();
  records_->find<BridgeRecord>()->insert_connection(900, std::move(entry), queue);
  FocusedField field = described(false);
  field.runtime_id = {std::numeric_limits<std::int32_t>::min(), static_cast<std::int32_t>(mail_),
                      static_cast<std::int32_t>(kRef)};
  field.page_key = "example.org";
  assigned_clip("me@example.org", field);
  watch_list_read();
  focus_news(field);
  ASSERT_TRUE(preview_up());
  offer_key(platform::kSignalAccepted);
  std::optional<InsertRequest> insert;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!insert) {
    auto message = queue->receive_until(deadline);
    auto* got = std::get_if<browser_protocol::Message>(&message);
    if (!got) break;
    if (auto* request = std::get_if<InsertRequest>(got)) insert = *request;
  }
  ASSERT_TRUE(insert) << "the accept was refused";
  EXPECT_EQ(insert->field, kRef);
  EXPECT_EQ(insert->text, "me@example.org");
  EXPECT_EQ(tabs_sent(), 0u);
}

TEST_F(FieldOfferTest, PageFactsOfMegabytesAreStoredFolded) {
  open_mail();
  FocusedField field = described(false);
  const Id clip = assigned_clip("me@example.org", field);
  watch_list_read();
  field.page_facts = PageFacts{std::string(3 << 20, 'n'), "email", std::string(2 << 20, 'f'), std::nullopt};
  focus_news(field);
  ASSERT_TRUE(eventually([&] {
    reload_field_assignments(*assist_, *state_);  // the reload it posted waits on the desktop's clock
    const auto list = watched_fields(*assist_);
    return !list->empty() && list->front().target.fingerprint.page.has_value();
  }, 10s));
  const auto page = watched_fields(*assist_)->front().target.fingerprint.page;
  ASSERT_TRUE(page->name_attribute);
  EXPECT_LE(page->name_attribute->size(), 200u * 4);
  EXPECT_LE(code_points(*page->name_attribute).size(), 200u);
  EXPECT_EQ(page->autocomplete, "email");
  EXPECT_EQ(watched_fields(*assist_)->front().clip_id, clip);
}

TEST_F(FieldOfferTest, TenThousandAssignmentsOnOneFieldOfferTheBestFirst) {
  open_mail();
  const FocusedField field = described(false);
  const Id clip = assigned_clip("me@example.org", field);
  watch_list_read();
  auto list = std::make_shared<std::vector<WatchedField>>(*watched_fields(*assist_));
  const WatchedField model = list->front();
  for (int i = 0; i < 10000; ++i) {
    WatchedField copy = model;
    copy.clip_id = Id::random_v4();
    copy.assignment_id = Id::random_v4();
    copy.clip_created_at = model.clip_created_at - 1 - i;
    list->push_back(std::move(copy));
  }
  {
    std::unique_lock lock(assist_->watched_mutex);
    assist_->watched_fields = list;
  }
  focus_news(field);
  ASSERT_TRUE(eventually([&] { return offer_open(); }));
  std::lock_guard lock(assist_->offer.lock);
  EXPECT_EQ(assist_->offer.candidates.size(), 10001u);
  EXPECT_EQ(assist_->offer.candidates.front(), clip);
}

}  // namespace
}  // namespace qm::app
