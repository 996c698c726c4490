#include "app/startup/run_startup.h"

#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "app/commands/program_commands.h"
#include "app/dispatch/dispatch.h"
#include "app/capture/capture_record.h"
#include "app/capture/run_end_notes.h"
#include "app/key_capture/key_capture_record.h"
#include "app/shell/headless_shell.h"
#include "app/startup/exit_cleanup.h"
#include "app/startup/site_icon_gate.h"
#include "app/startup/startup_clock.h"
#include "app/state/app_state.h"
#include "app/windows/popup/popup_record.h"
#include "base/atomic_file.h"
#include "core/capture/capture_host.h"
#include "core/crypto/blob_files.h"
#include "core/settings/settings_store.h"
#include "core/store/payload_removals.h"
#include "core/store/sqlite_clip_store.h"
#include "os/simulated/clipboard_content.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_threads.h"
#include "platform/message_thread/message_thread.h"
#include "os/desktop_clock.h"
#include "os/simulated/event_record.h"
#include "os/simulated/simulated_clipboard.h"
#include "os/simulated/simulated_event_log.h"
#include "os/simulated/simulated_input.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_windows.h"
#include "os/simulated/simulated_registry.h"
#include "os/window_constants.h"
#include "platform/hotkey/hotkey_slot.h"
#include "platform/key_capture/key_capture.h"
#include "platform/policy/registry_policy_reader.h"
#include "runtime/runtime.h"
#include "testing/log_capture.h"
#include "testing/temp_env.h"

namespace qm::app {
namespace {

namespace fs = std::filesystem;

std::string data_file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_data_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::vector<fs::path> unreadable_folders(const fs::path& data_dir) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(data_dir)) {
    if (entry.path().filename().string().starts_with("unreadable-")) out.push_back(entry.path());
  }
  return out;
}

CapturedClip startup_text_clip(std::string_view text) {
  CapturedClip clip;
  clip.content = Bytes(text.begin(), text.end());
  clip.size_bytes = text.size();
  clip.source_app = "Notepad";
  return clip;
}

// The whole start-up sequence over a real temporary data folder and the simulated desktop.
class RunStartupTest : public ::testing::Test {
 protected:
  std::expected<std::shared_ptr<StateStore>, StartupError> start(StartSwitches flags = {}) {
    return run_startup(shell_, {desktop_, env_.data_dir(), clock_}, flags);
  }
  // A start's records, the application state among them; none when the start failed.
  std::shared_ptr<StateStore> started(StartSwitches flags = {}) {
    auto records = start(flags);
    EXPECT_TRUE(records) << (records ? "" : records.error().message);
    if (!records) return nullptr;
    EXPECT_TRUE((*records)->find<AppState>());
    // The start-up thread judges the previous run (and may empty the history) before the test
    // acts on it.
    EXPECT_TRUE((*records)->find<CaptureRecord>()->run_end->wait_previous_run_checked(std::chrono::seconds(30)));
    started_.push_back((*records)->find<AppState>());
    return *records;
  }
  // A start's threads end before the desktop they run on goes, as the program's exit path ends
  // them, whether or not the test let go of the records. The fixture holds each start's state
  // until then: a thread of the start (the start-up thread's first pass) may otherwise hold the
  // last reference and destroy the state after the desktop.
  void TearDown() override {
    for (const auto& state : started_) exit_cleanup(*state);
    EXPECT_EQ(desktop_.threads().running_threads(), std::vector<std::string>{}) << "left running by the exit path";
    started_.clear();
    EXPECT_EQ(desktop_.threads().running_threads(), std::vector<std::string>{}) << "started as the start was let go";
  }
  // The user keeps the history however a run ends.
  static void keep_history(AppState& state) {
    ASSERT_TRUE(state.settings->update_settings([](AppSettings& s) { s.clear_moments = std::nullopt; }));
  }
  // One run: start, act, and take the exit path, as the program does.
  void run_once(const std::function<void(AppState&)>& act) {
    auto records = started();
    ASSERT_TRUE(records);
    act(*records->find<AppState>());
    exit_cleanup(*records->find<AppState>());
  }
  const fs::path& data() const { return data_; }

  testing::TempEnv env_;
  fs::path data_ = env_.data_dir();
  os::Desktop desktop_{env_.os_root()};
  HeadlessShell shell_;
  std::shared_ptr<StartupClock> clock_ = std::make_shared<StartupClock>();
  testing::LogCapture log_;
  std::vector<std::shared_ptr<AppState>> started_;
};

TEST_F(RunStartupTest, FreshProfileGetsItsFoldersSettingsKeyAndAnEmptyStore) {
  auto records = started();
  ASSERT_TRUE(records);
  auto state = records->find<AppState>();
  for (const char* name : {"blobs", "icons", "logs"}) EXPECT_TRUE(fs::is_directory(data() / name)) << name;
  for (const char* name : {"settings.json", "master.key", "quillmere.db"}) EXPECT_TRUE(fs::exists(data() / name)) << name;
  EXPECT_TRUE(unreadable_folders(data()).empty());
  EXPECT_EQ(state->store->count_clips(), 0u);
  EXPECT_TRUE(state->run->welcome_pending());
  EXPECT_FALSE(state->recovered_data_folder);
  EXPECT_TRUE(log_.has(spdlog::level::info, "first run, default settings in En"));
  for (const auto& line : log_.lines()) EXPECT_LT(line.level, spdlog::level::warn) << line.message;
  ASSERT_TRUE(state->platform);
  EXPECT_TRUE(state->platform->message_thread);
  EXPECT_TRUE(state->platform->foreground_apps);
  // Each subsystem's install step left its record.
  ASSERT_TRUE(records->find<PopupRecord>());
  EXPECT_TRUE(records->find<PopupRecord>()->transformer);
  ASSERT_TRUE(records->find<CaptureRecord>());
  EXPECT_TRUE(records->find<CaptureRecord>()->host);
  ASSERT_TRUE(records->find<KeyCaptureRecord>());
  EXPECT_TRUE(records->find<KeyCaptureRecord>()->key_capture);
  // The shared state's screen-reader reader asks the desktop through key capture's service.
  ASSERT_TRUE(state->screen_reader_on);
  EXPECT_FALSE(state->screen_reader_on());
  desktop_.windows().set_system_parameter(os::kSpiGetScreenReader, 1);
  EXPECT_TRUE(state->screen_reader_on());
  // Each hotkey slot holds its action's registration id, none bound until the settings apply.
  const HotkeySlots& hotkeys = state->platform->hotkeys;
  const std::pair<const std::shared_ptr<platform::HotkeySlot>*, int> slots[] = {
      {&hotkeys.popup, 1},    {&hotkeys.paste_next, 2}, {&hotkeys.copy_to_queue, 3},  {&hotkeys.cut_to_queue, 6},
      {&hotkeys.win_v, 4},    {&hotkeys.open_main, 5},  {&hotkeys.field_search, 7},   {&hotkeys.clipboard_quick, 8}};
  for (const auto& [slot, id] : slots) {
    ASSERT_TRUE(*slot) << id;
    EXPECT_EQ((*slot)->id(), id);
    EXPECT_FALSE((*slot)->hotkey_binding()) << id;
  }
  EXPECT_TRUE(state->platform->shell_shortcuts);
  EXPECT_TRUE(state->platform->win_v_hook);
}

// Key capture is created with the state and idle until the popup first asks for the keys; the
// exit path ends a capture in progress and dropping the state removes its hooks.
TEST_F(RunStartupTest, KeyCaptureJoinsTheStateIdleAndGoesWithIt) {
  auto records = started();
  ASSERT_TRUE(records && records->find<KeyCaptureRecord>());
  std::shared_ptr<platform::KeyCapture> keys = records->find<KeyCaptureRecord>()->key_capture;
  ASSERT_TRUE(keys);
  EXPECT_EQ(desktop_.input().installed_hooks(), 0u) << "created, not started";
  const os::Hwnd editor = desktop_.windows().create_foreign_window({6500, 0, "Edit", "notes.txt"});
  desktop_.windows().user_activates(editor);
  os::ForeignWindow popup{desktop_.processes().get_current_process_id(), 0, "Quillmere.Window", "popup"};
  popup.ex_style = os::kWsExNoActivate;
  const os::Hwnd popup_window = desktop_.windows().create_foreign_window(popup);
  ASSERT_TRUE(keys->capture_keys_for_popup(editor, popup_window));
  EXPECT_EQ(desktop_.input().installed_hooks(), 2u);
  desktop_.input().press(0x41);
  for (const os::Msg& m : desktop_.windows().messages_received(editor)) EXPECT_NE(m.message, os::kWmKeyDown);
  exit_cleanup(*records->find<AppState>());
  EXPECT_FALSE(keys->key_capture_active());
  keys.reset();
  records.reset();
  EXPECT_EQ(desktop_.input().installed_hooks(), 0u);
}

// The main road: the program starts over a fresh profile, an editor copies, and the clip is stored
// with the editor as its source and found by the popup's query; an excluded program's copy, a
// concealed copy and a card number (a default rule of a new profile) store nothing.
TEST_F(RunStartupTest, CopiesInOtherProgramsAreCapturedOrRefusedOnceStarted) {
  auto records = started();
  ASSERT_TRUE(records);
  auto state = records->find<AppState>();
  ASSERT_TRUE(state->settings->update_settings([](AppSettings& s) {
    s.excluded_apps = {{"KeePass"}};
    s.marked_private_clips = PrivacyAction::Discard;
  }));
  runtime::Runtime runtime{{.worker_threads = 2}};
  shell_.state().manage_all(*records);
  shell_.open_window("popup");
  shell_.set_invoke_handler([&runtime](Invoke invoke) {
    return dispatch_command(std::move(invoke), program_command_table(), [&runtime]() -> runtime::Runtime& { return runtime; });
  });
  auto program = [this](std::string image, std::string description) {
    desktop_.processes().install_executable(image, os::VersionResource::described(std::move(description)));
    os::ProgramStart start;
    start.image_path = std::move(image);
    const std::uint32_t pid = desktop_.processes().start_program(start);
    return desktop_.windows().create_foreign_window({.process_id = pid, .class_name = "App", .title = "window"});
  };
  auto copies = [this](os::Hwnd window, std::vector<os::ClipboardData> data) {
    desktop_.windows().user_activates(window);
    ASSERT_TRUE(desktop_.clipboard().copy({window, std::move(data)}));
    ASSERT_TRUE(desktop_.windows().wait_until_idle());
    desktop_.clock().advance(std::chrono::milliseconds(120));
    ASSERT_TRUE(desktop_.windows().wait_until_idle());
  };
  const os::Hwnd editor = program("C:\\Program Files\\Editor\\editor.exe", "Text Editor");
  const os::Hwnd vault = program("C:\\Program Files\\KeePass\\KeePass.exe", "KeePass");
  copies(vault, {os::unicode_text_data("correct horse")});
  copies(editor, {os::unicode_text_data("hunter2"), os::marker_data("org.nspasteboard.ConcealedType")});
  copies(editor, {os::unicode_text_data("4111111111111111")});
  EXPECT_EQ(state->store->count_clips(), 0u);
  copies(editor, {os::unicode_text_data("Meeting at ten")});

  auto answer = shell_.invoke("popup", "query_clips", nlohmann::ordered_json{{"query", nlohmann::ordered_json::object()}}).wait();
  ASSERT_TRUE(answer && answer->ok) << (answer ? answer->text : "no answer");
  const auto items = nlohmann::ordered_json::parse(answer->text);
  ASSERT_EQ(items.size(), 1u) << items.dump();
  EXPECT_EQ(items[0]["text"], "Meeting at ten");
  EXPECT_EQ(items[0]["sourceApp"], "Text Editor");
  ASSERT_TRUE(records->find<CaptureRecord>()->host->current_clip());
  exit_cleanup(*state);
}

TEST_F(RunStartupTest, SecondStartOverTheSameDataKeepsHistoryAndKey) {
  run_once([](AppState& state) {
    keep_history(state);
    ASSERT_TRUE(state.store->insert_captured(startup_text_clip("kept across starts")));
  });
  const std::string key = data_file_bytes(data() / "master.key");
  testing::LogCapture second_log;
  auto records = started();
  ASSERT_TRUE(records);
  auto state = records->find<AppState>();
  EXPECT_EQ(state->store->count_clips(), 1u);
  EXPECT_EQ(data_file_bytes(data() / "master.key"), key);
  EXPECT_TRUE(unreadable_folders(data()).empty());
  EXPECT_FALSE(second_log.contains("first run"));
}

TEST_F(RunStartupTest, DamagedDatabaseEndsTheStartWithItsErrorAndDeletesNothing) {
  run_once([](AppState&) {});
  const std::string damaged(8192, 'x');
  write_data_file(data() / "quillmere.db", damaged);
  fs::remove(data() / "quillmere.db-wal");
  fs::remove(data() / "quillmere.db-shm");
  auto state = start();
  ASSERT_FALSE(state);
  EXPECT_NE(state.error().message.find("not a database"), std::string::npos) << state.error().message;
  EXPECT_EQ(data_file_bytes(data() / "quillmere.db"), damaged);
  EXPECT_TRUE(fs::exists(data() / "master.key"));
  EXPECT_TRUE(unreadable_folders(data()).empty());
}

TEST_F(RunStartupTest, DamagedMasterKeySetsTheDataAsideAndStartsAfresh) {
  run_once([](AppState& state) { ASSERT_TRUE(state.store->insert_captured(startup_text_clip("under the old key"))); });
  write_data_file(data() / "master.key", "not a wrapped key");
  auto records = started();
  ASSERT_TRUE(records);
  auto state = records->find<AppState>();
  const auto aside = unreadable_folders(data());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_TRUE(fs::exists(aside[0] / "quillmere.db"));
  EXPECT_EQ(data_file_bytes(aside[0] / "master.key"), "not a wrapped key");
  EXPECT_EQ(state->recovered_data_folder, aside[0]);
  EXPECT_EQ(state->store->count_clips(), 0u);
  EXPECT_TRUE(fs::is_directory(data() / "blobs"));
}

TEST_F(RunStartupTest, DamagedSettingsAreSetAsideAndNoClearingMomentStaysOn) {
  run_once([](AppState& state) { ASSERT_TRUE(state.store->insert_captured(startup_text_clip("history"))); });
  write_data_file(data() / "settings.json", "{ this is not json");
  auto records = started();
  ASSERT_TRUE(records);
  auto state = records->find<AppState>();
  EXPECT_TRUE(log_.has(spdlog::level::warn, "settings.json could not be read and was set aside; the defaults apply"));
  const AppSettings settings = state->settings->current_settings();
  ASSERT_TRUE(settings.clear_moments);
  EXPECT_EQ(*settings.clear_moments, (ClearMoments{false, false, false, false, false}));
  EXPECT_EQ(state->store->count_clips(), 1u);
  bool kept_aside = false;
  for (const auto& entry : fs::directory_iterator(data())) {
    const std::string name = entry.path().filename().string();
    if (name != "settings.json" && name.starts_with("settings") && data_file_bytes(entry.path()) == "{ this is not json")
      kept_aside = true;
  }
  EXPECT_TRUE(kept_aside);
}

TEST_F(RunStartupTest, HistoryLongerThanTheDefaultLimitKeepsItsLengthWhenTheSettingsWereSetAside) {
  const std::uint32_t limit = AppSettings{}.max_clips;
  run_once([&](AppState& state) {
    for (std::uint32_t i = 0; i <= limit; ++i) ASSERT_TRUE(state.store->insert_captured(startup_text_clip("clip " + std::to_string(i))));
  });
  write_data_file(data() / "settings.json", "[1, 2");
  auto records = started();
  ASSERT_TRUE(records);
  auto state = records->find<AppState>();
  EXPECT_EQ(state->settings->current_settings().max_clips, limit + 1);
  EXPECT_EQ(state->store->count_clips(), limit + 1);
}

// The exit writes the complete search table's snapshot beside the database, and the next start
// takes its table from it rather than rebuilding it.
TEST_F(RunStartupTest, TheExitKeepsTheSearchTableForTheNextStart) {
  auto complete = [](SqliteClipStore& store) {
    for (int i = 0; i < 3000 && !store.store_flag(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return store.store_flag();
  };
  run_once([&](AppState& state) {
    keep_history(state);
    ASSERT_TRUE(complete(*state.store));
    ASSERT_TRUE(state.store->insert_captured(startup_text_clip("a kiwi kept across starts")));
  });
  EXPECT_TRUE(fs::exists(data() / "search-index.sealed"));
  testing::LogCapture second_log;
  auto records = started();
  ASSERT_TRUE(records);
  auto state = records->find<AppState>();
  ASSERT_TRUE(complete(*state->store));
  EXPECT_TRUE(second_log.contains("(from its snapshot)"));
  ClipQuery query;
  query.search = "kiwi";
  auto found = state->store->query_clips(query);
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ(found->front().content, "a kiwi kept across starts");
}

TEST_F(RunStartupTest, DemoOnAnEmptyProfileGivesTenSamplesOnce) {
  run_once([](AppState&) {});
  auto records = started({.demo = true});
  ASSERT_TRUE(records);
  auto state = records->find<AppState>();
  ClipQuery query;
  query.order = ClipOrder::Newest;
  auto clips = state->store->query_clips(query);
  ASSERT_TRUE(clips);
  ASSERT_EQ(clips->size(), 10u);
  EXPECT_EQ(std::ranges::count_if(*clips, &Clip::pinned), 2);
  const TimeMs newest = clips->front().created_at;
  EXPECT_NEAR(static_cast<double>(system_now_ms() - newest), 2 * 60 * 1000.0, 5000.0);
  EXPECT_TRUE(std::ranges::any_of(*clips, [](const Clip& c) { return c.kind == ClipKind::Image; }));
  EXPECT_TRUE(std::ranges::any_of(*clips, [](const Clip& c) { return c.kind == ClipKind::Files; }));
  EXPECT_EQ(state->settings->current_settings().excluded_apps.size(), 3u);
  EXPECT_TRUE(log_.has(spdlog::level::info, "seeded 10 demo clips"));
  keep_history(*state);
  exit_cleanup(*state);
  state.reset();
  records.reset();

  auto again = started({.demo = true});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->find<AppState>()->store->count_clips(), 10u);
}

// The exit path runs once: the subsystems' exit steps in the order they were added, then the
// deleted clips' files go, then the stop steps, newest first.
TEST_F(RunStartupTest, ExitCleanupRunsExitStepsThenRemovesDeletedClipsFilesThenStopStepsOnce) {
  auto records = started();
  ASSERT_TRUE(records);
  auto state = records->find<AppState>();
  const Id id = Id::random_v4();
  auto stored = state->blob_files->write_blob(id, as_bytes(std::string_view("picture bytes")));
  ASSERT_TRUE(stored);
  state->deleted_clip_files->hold(id, *stored);
  std::vector<std::string> ran;
  auto step = [&](std::string name) {
    return [&ran, name, file = data() / *stored] { ran.push_back(name + (fs::exists(file) ? " (file kept)" : "")); };
  };
  state->run->add_exit_step(step("exit 1"));
  state->run->add_exit_step(step("exit 2"));
  state->run->add_stop_step(step("stop 1"));
  state->run->add_stop_step(step("stop 2"));
  shell_.state().manage_all(*records);
  ExitPath exit;
  exit.run(shell_, false);
  exit.run(shell_, false);
  EXPECT_TRUE(exit.done());
  EXPECT_EQ(ran, (std::vector<std::string>{"exit 1 (file kept)", "exit 2 (file kept)", "stop 2", "stop 1"}));
  EXPECT_FALSE(fs::exists(data() / *stored));
  // Quit while the system is not shutting down: noted, and the default moments empty the history.
  auto note = read_file(data() / "run-end.json");
  ASSERT_TRUE(note);
  EXPECT_EQ(read_run_end_note(std::string(note->begin(), note->end()))->end, RunEnd::Quit);
  EXPECT_TRUE(log_.has(spdlog::level::info, "history emptied: Quit"));
}

// A copy whose notice is still queued on the message thread when the quit begins: the quit
// stops capture and lets the thread finish first, and only then empties the history.
TEST_F(RunStartupTest, QuitStopsCaptureAndLetsItFinishBeforeEmptyingTheHistory) {
  auto records = started();
  ASSERT_TRUE(records);
  auto state = records->find<AppState>();
  shell_.state().manage_all(*records);
  ASSERT_TRUE(state->platform && state->platform->message_thread);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  ASSERT_TRUE(platform::post_to_message_thread(*state->platform->message_thread, [released] { released.wait(); }));
  const os::Hwnd editor = desktop_.windows().create_foreign_window({.process_id = 77, .class_name = "App", .title = "e"});
  ASSERT_TRUE(desktop_.clipboard().copy({editor, {os::unicode_text_data("copied as the user quits")}}));

  ExitPath exit;
  std::thread quitting([&] { exit.run(shell_, false); });
  auto cleared = [&] { return log_.has(spdlog::level::info, "history emptied: Quit"); };
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (!cleared() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(cleared()) << "the history was emptied while the message thread was still busy";
  release.set_value();
  quitting.join();

  const auto lines = log_.lines();
  auto at = [&](std::string_view message) {
    return std::ranges::find_if(lines, [&](const testing::LogLine& l) { return l.message == message; }) - lines.begin();
  };
  EXPECT_LT(at("clipboard listener stopped"), at("history emptied: Quit"));
  EXPECT_LT(at("history emptied: Quit"), static_cast<std::ptrdiff_t>(lines.size()));
  EXPECT_EQ(state->store->count_clips(), 0u);
}

// A run that ended with the system, while only one of shutdown and restart is chosen: the start
// reads the system's log for the end that matches the note. Each row's entry is the log's newest.
TEST_F(RunStartupTest, TheSystemLogTellsTheStartWhetherTheSystemRestartedOrShutDown) {
  constexpr TimeMs kNoteAt = 1772388251000;  // 2026-03-01T18:04:11Z
  constexpr ClearMoments kOnlyShutdown{true, false, false, false, false};
  constexpr ClearMoments kOnlyRestart{false, true, false, false, false};
  const struct {
    const char* what;
    ClearMoments moments;
    std::function<void(os::SimulatedEventLog&)> entry;
    std::string reason;
    bool cleared;
  } rows[] = {
      {"a restart 40 minutes before", kOnlyShutdown,
       [](auto& log) { log.record_planned_shutdown(kNoteAt - 2'400'000, os::ShutdownChoice::kRestart, os::LogLanguage::kGerman); },
       "unknown whether Windows shut down or restarted: the newest end in the event log (2026-03-01 17:24:11 UTC) is "
       "not the one at 2026-03-01 18:04:11 UTC",
       true},
      {"a restart 10 minutes before", kOnlyShutdown,
       [](auto& log) { log.record_planned_shutdown(kNoteAt - 600'000, os::ShutdownChoice::kRestart, os::LogLanguage::kEnglish); },
       "Windows restarted", false},
      {"an unexpected shutdown after", kOnlyRestart,
       [](auto& log) { log.record_unexpected_shutdown(kNoteAt + 3'600'000, kNoteAt + 60'000); }, "Windows shut down",
       false},
  };
  for (const auto& row : rows) {
    run_once([&](AppState& state) {
      ASSERT_TRUE(state.store->clear_history(false));
      ASSERT_TRUE(state.settings->update_settings([&](AppSettings& s) { s.clear_moments = row.moments; }));
      ASSERT_TRUE(state.store->insert_captured(startup_text_clip(std::string("before ") + row.what)));
    });
    row.entry(desktop_.event_log());
    ASSERT_TRUE(write_file_atomic(data() / "run-end.json",
                                  std::string_view(R"({"end":"systemEnd","at":"2026-03-01T18:04:11Z"})")));
    testing::LogCapture log;
    auto records = started();
    ASSERT_TRUE(records);
    EXPECT_EQ(records->find<AppState>()->store->count_clips(), row.cleared ? 0u : 1u) << row.what;
    EXPECT_TRUE(log.contains(fmt::format("empty at start: {} ({})", row.cleared, row.reason))) << row.what;
    exit_cleanup(*records->find<AppState>());
  }
}

TEST_F(RunStartupTest, ExitBeforeTheStateExistsDoesNothingButFinish) {
  ExitPath exit;
  exit.run(shell_, false);
  EXPECT_TRUE(exit.done());
}

TEST(SiteIconGateTest, OpenOnlyWithTheSettingOnAndNoPolicyAgainstIt) {
  testing::TempEnv env;
  os::Desktop desktop(env.os_root());
  auto settings = std::make_shared<JsonSettingsStore>(env.data_dir() / "settings.json", AppSettings{});
  auto policy = std::make_shared<const platform::RegistryPolicyReader>(desktop.registry());
  const SiteIconGate gate = make_site_icon_gate(settings, policy);
  EXPECT_TRUE(gate());
  desktop.registry().set_dword(os::kHkeyLocalMachine, platform::kPolicyKeyPath, "DisableSiteIcons", 1);
  EXPECT_FALSE(gate());
  desktop.registry().set_dword(os::kHkeyLocalMachine, platform::kPolicyKeyPath, "DisableSiteIcons", 0);
  EXPECT_TRUE(gate());
  ASSERT_TRUE(settings->update_settings([](AppSettings& s) { s.load_site_icons = false; }));
  EXPECT_FALSE(gate());
}

}  // namespace
}  // namespace qm::app
