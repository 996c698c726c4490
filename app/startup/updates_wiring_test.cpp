// The update machinery in the started program: the record the start installs, the commands on the
// real dispatcher, the daily task the set-up step starts, and the exit's stop, over a real TLS
// server on 127.0.0.1 with a certificate authority and a release key made for the test.

#include "app/startup/updates_wiring.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <mutex>
#include <thread>

#include "app/capture/capture_record.h"
#include "app/capture/run_end_notes.h"
#include "app/commands/program_commands.h"
#include "app/dispatch/dispatch.h"
#include "app/shell/headless_shell.h"
#include "app/startup/exit_cleanup.h"
#include "app/startup/run_startup.h"
#include "app/startup/simulated_tray_port.h"
#include "app/startup/startup_clock.h"
#include "app/tray/install_tray.h"
#include "app/startup/version.h"
#include "app/state/app_state.h"
#include "app/updates/updates.h"
#include "core/updates/testing/update_signing.h"
#include "os/input.h"
#include "os/registry.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_registry.h"
#include "os/simulated/simulated_tray.h"
#include "os/simulated/simulated_windows.h"
#include "platform/https_client/testing/loopback_https_server.h"
#include "runtime/runtime.h"
#include "testing/log_capture.h"
#include "testing/temp_env.h"

namespace qm::app {
namespace {

using namespace std::chrono_literals;
using platform::testing::LoopbackHttpsServer;
using platform::testing::SeenRequest;
using platform::testing::ServedReply;

constexpr const char* kOffered = "0.9.0";

std::string package_bytes(std::size_t size) {
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>(i * 97 + 3);
  return out;
}

class UpdatesWiringTest : public ::testing::Test {
 protected:
  UpdatesWiringTest() {
    const ByteView package(reinterpret_cast<const std::uint8_t*>(package_.data()), package_.size());
    manifest_ = std::string(R"({"version":")") + kOffered +
                R"(","platforms":{"linux-x86_64":{"url":"https://updates.test/quillmere-0.9.0.bin","signature":")" +
                signer_.sign(kOffered, package) + R"("}}})";
    server_.set_handler([this](const SeenRequest& request) {
      std::lock_guard lock(mutex_);
      if (request.path == "/beta/latest.json") return manifest_reply_ ? *manifest_reply_ : ServedReply{200, {}, manifest_, ServedReply::Body::kWhole};
      if (request.path == "/quillmere-0.9.0.bin") return ServedReply{200, {}, package_, ServedReply::Body::kWhole};
      return ServedReply{404, {}, "", ServedReply::Body::kWhole};
    });
    source_->manifest_url = "https://updates.test/beta/latest.json";
    source_->public_key = signer_.public_key_file();
    source_->test_routes = server_.routes();
    desktop_.processes().add_launcher([this](std::string_view application) -> std::optional<std::uint32_t> {
      // The program has not been asked to end yet when its installer starts.
      installer_started_before_exit_ = !shell_.exit_code().has_value();
      os::ProgramStart program;
      program.image_path = std::string(application);
      return desktop_.processes().start_program(program);
    });
  }

  void start() {
    StartupContext context{desktop_, env_.data_dir(), std::make_shared<StartupClock>()};
    context.runtime = &runtime_;
    context.updates = source_;
    auto records = run_startup(shell_, context, {});
    ASSERT_TRUE(records) << records.error().message;
    records_ = *records;
    state_ = records_->find<AppState>();
    ASSERT_TRUE(records_->find<CaptureRecord>()->run_end->wait_previous_run_checked(30s));
    shell_.state().manage_all(*records_);
    shell_.open_window("settings");
    shell_.set_invoke_handler([this](Invoke invoke) {
      return dispatch_command(std::move(invoke), program_command_table(), [this]() -> runtime::Runtime& { return runtime_; });
    });
  }
  void TearDown() override {
    if (state_) exit_cleanup(*state_);
  }

  std::string answer(const std::string& command) {
    auto answered = shell_.invoke("settings", command, nlohmann::ordered_json::object()).wait();
    if (!answered) return "no answer";
    return (answered->ok ? "" : "error: ") + answered->text;
  }
  std::vector<std::string> update_events() const {
    std::vector<std::string> out;
    for (const auto& delivered : shell_.delivered())
      if (delivered.event == "update:changed") out.push_back(delivered.payload);
    return out;
  }
  void serve_manifest(ServedReply reply) {
    std::lock_guard lock(mutex_);
    manifest_reply_ = std::move(reply);
  }

  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
  LoopbackHttpsServer server_{{"updates.test"}};
  ::qm::testing::UpdateSigningKey signer_ = ::qm::testing::UpdateSigningKey::generate();
  std::string package_ = package_bytes(200'000);
  std::string manifest_;
  std::mutex mutex_;
  std::optional<ServedReply> manifest_reply_;
  std::shared_ptr<UpdateSource> source_ = std::make_shared<UpdateSource>();
  HeadlessShell shell_;
  // Ends before the desktop: no job of the test's outlives it.
  runtime::Runtime runtime_{{.worker_threads = 2}};
  std::shared_ptr<StateStore> records_;
  std::shared_ptr<AppState> state_;
  std::atomic<bool> installer_started_before_exit_{false};
  testing::LogCapture log_;
};

TEST_F(UpdatesWiringTest, TheCommandsAnswerOnTheStartedProgram) {
  start();
  EXPECT_EQ(answer("update_status"), R"({"state":"idle"})");
  EXPECT_EQ(answer("app_capabilities"), R"({"channel":"beta"})");
  EXPECT_EQ(answer("update_restart"), "error: no update downloaded");
  EXPECT_EQ(answer("update_check"), R"({"state":"available","version":"0.9.0"})");
  EXPECT_EQ(answer("update_download"), R"({"state":"ready","version":"0.9.0"})");
  const auto events = update_events();
  ASSERT_GE(events.size(), 5u);
  EXPECT_EQ(events[0], R"({"state":"checking"})");
  EXPECT_EQ(events[1], R"({"state":"available","version":"0.9.0"})");
  EXPECT_EQ(events[2], R"({"state":"downloading","version":"0.9.0","percent":0})");
  EXPECT_EQ(events[events.size() - 2], R"({"state":"downloading","version":"0.9.0","percent":100})")
      << "the announced length came through";
  EXPECT_EQ(events.back(), R"({"state":"ready","version":"0.9.0"})");
  // The installer starts while the program still stands; then the program is asked to end.
  EXPECT_EQ(answer("update_restart"), "null");
  EXPECT_TRUE(installer_started_before_exit_.load());
  const auto calls = desktop_.processes().create_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].command_line.find("--passive"), std::string::npos);
  EXPECT_EQ(shell_.exit_code(), 0);
  EXPECT_EQ(server_.request_lines(),
            (std::vector<std::string>{"updates.test /beta/latest.json", "updates.test /quillmere-0.9.0.bin"}));
}

// The tray of the started program over the simulated desktop's notification area: its menu's
// update entry follows every status the machinery sends, choosing it downloads the update, and
// the exit takes the icon out of the notification area.
TEST_F(UpdatesWiringTest, TheTraysUpdateEntryFollowsTheStatusAndTheExitTakesTheIconAway) {
  start();
  const platform::MessageThread& thread = *state_->platform->message_thread;
  auto port = [&](const DrawTrayMark&) {
    return simulated_tray_port(desktop_, thread,
                               [this](std::function<void()> job) { return shell_.post(std::move(job)).has_value(); });
  };
  ASSERT_TRUE(install_tray(shell_, *state_, port, nullptr));
  const os::Hwnd window = thread.hwnd();
  ASSERT_EQ(desktop_.tray().icon_count(), 1u);
  // The menu as a right click shows it, with the jobs the tray posted so far run first.
  auto menu_texts = [&] {
    shell_.run_posted();
    EXPECT_TRUE(desktop_.tray().click(window, 1, os::kWmRButtonUp));
    EXPECT_TRUE(desktop_.windows().wait_until_idle());
    std::vector<std::string> texts;
    for (const auto& [command, text] : desktop_.tray().last_menu()) texts.push_back(text);
    return texts;
  };
  EXPECT_EQ(menu_texts().size(), 6u) << "no update entry while there is nothing to install";

  EXPECT_EQ(answer("update_check"), R"({"state":"available","version":"0.9.0"})");
  std::vector<std::string> texts = menu_texts();
  ASSERT_EQ(texts.size(), 7u);
  EXPECT_EQ(texts[3], "Download update 0.9.0");

  desktop_.tray().choose_in_menu(4);  // the update entry
  (void)menu_texts();
  shell_.run_posted();  // the choice: the download starts on the runtime
  // The download ends on the runtime; its last status reaches the entry through the event loop.
  const auto until = std::chrono::steady_clock::now() + 60s;
  for (texts = menu_texts(); texts.size() == 7u && texts[3] != "Restart to update" &&
                             std::chrono::steady_clock::now() < until;
       texts = menu_texts())
    std::this_thread::sleep_for(20ms);
  ASSERT_EQ(texts.size(), 7u);
  EXPECT_EQ(texts[3], "Restart to update");
  EXPECT_EQ(answer("update_status"), R"({"state":"ready","version":"0.9.0"})");

  exit_cleanup(*state_);
  EXPECT_EQ(desktop_.tray().icon_count(), 0u) << "the exit takes the icon away";
}

TEST_F(UpdatesWiringTest, UnderThePolicyNoRequestReachesTheServer) {
  desktop_.registry().set_dword(os::kHkeyLocalMachine, "SOFTWARE\\Policies\\Quillmere", "DisableAutoUpdate", 1);
  start();
  EXPECT_EQ(answer("update_status"), R"({"state":"off"})");
  EXPECT_EQ(answer("update_check"), R"({"state":"off"})");
  start_update_task_of(shell_, *records_, runtime_, false);
  exit_cleanup(*state_);
  EXPECT_TRUE(update_events().empty());
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(UpdatesWiringTest, TheDailyTaskChecksAfterTheStartUpClearingAndInstallsWhatItFinds) {
  start();
  start_update_task_of(shell_, *records_, runtime_, false);
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!shell_.exit_code() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(shell_.exit_code(), 0) << "the update found at start is installed at once";
  EXPECT_TRUE(log_.contains("installing version 0.9.0 at the start"));
  const auto events = update_events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), R"({"state":"checking","startup":true})");
  EXPECT_EQ(desktop_.processes().create_calls().size(), 1u);
}

// A check at start still waiting on a silent server when the program ends: the exit's stop ends
// its transfer and waits for it, so nothing of it runs once the desktop is gone.
TEST_F(UpdatesWiringTest, TheExitEndsACheckAtStartThatIsStillWaiting) {
  serve_manifest(ServedReply{200, {}, "{", ServedReply::Body::kStalled});
  start();
  start_update_task_of(shell_, *records_, runtime_, false);
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (server_.requests().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(server_.requests().size(), 1u);
  const auto stopping = std::chrono::steady_clock::now();
  exit_cleanup(*state_);
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, 5s) << "the transfer was cancelled, not waited out";
  EXPECT_TRUE(log_.contains("looking for an update failed: "));
  const auto events = update_events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), R"({"state":"idle"})");
}

}  // namespace
}  // namespace qm::app
