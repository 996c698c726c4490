#include "app/commands/browser/browser_commands.h"

#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/bridge/bridge_record.h"
#include "app/commands/program_commands.h"
#include "app/dispatch/dispatch.h"
#include "app/shell/headless_shell.h"
#include "app/state/app_state.h"
#include "app/state/platform_services.h"
#include "base/clock.h"
#include "core/settings/app_settings.h"
#include "core/settings/settings_store.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_clipboard.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_registry.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_windows.h"
#include "platform/app_facts/foreground_app_facts.h"
#include "platform/browsers/installed_browsers.h"
#include "platform/browsers/program_start.h"
#include "platform/clipboard/clipboard_service.h"
#include "platform/extension_presence/extension_presence.h"
#include "platform/foreground/foreground_apps.h"
#include "platform/message_thread/message_thread.h"
#include "platform/native_host/native_host.h"
#include "runtime/runtime.h"
#include "testing/temp_env.h"

namespace qm::app {
namespace {

os::ProgramStart browser_program_at(const std::string& image) {
  os::ProgramStart start;
  start.image_path = image;
  return start;
}

namespace fs = std::filesystem;
using nlohmann::ordered_json;

constexpr const char* kId = "bbmjaallngaglfedipjbmckdebfahggc";
constexpr std::string_view kStartMenu = "Software\\Clients\\StartMenuInternet";
constexpr TimeMs kStart = 1'714'514'400'000;

class SetClock final : public Clock {
 public:
  TimeMs now_ms() const override { return now.load(); }
  std::atomic<TimeMs> now{kStart};
};

// The browser commands through the real dispatcher, over the simulated desktop's registry and
// processes and real profile folders in a temporary LOCALAPPDATA, as start-up wires them.
class BrowserCommandTest : public ::testing::Test {
 protected:
  BrowserCommandTest() {
    fs::create_directories(env_.data_dir());
    state_->clock = clock_;
    state_->settings = std::make_shared<JsonSettingsStore>(env_.data_dir() / "settings.json", AppSettings{});
    state_->policy_flag = [this](std::string_view name) -> std::optional<bool> {
      if (name == "DisableBrowserExtension" && policy_) return true;
      return std::nullopt;
    };
    for (auto root : {os::kHkeyCurrentUser, os::kHkeyLocalMachine}) desktop_.registry().delete_tree(root, kStartMenu);
    host_path_ = env_.local_app_data() / "Programs" / "quillmere-browser-host";
    fs::create_directories(host_path_.parent_path());
    std::ofstream(host_path_) << "host";
    wire();
    shell_.set_invoke_handler(
        [this](Invoke invoke) { return dispatch_command(std::move(invoke), program_command_table(), source_); });
    shell_.state().manage(state_);
    shell_.state().manage(bridge_);
    shell_.open_window("settings");
  }

  void wire() {
    BrowserSystem& system = bridge_->system;
    system.start_menu_browsers = [this] {
      std::vector<StartMenuBrowser> out;
      for (auto& b : platform::list_start_menu_browsers(desktop_.registry())) out.push_back({b.exe, b.name, b.path});
      return out;
    };
    system.default_https_program = [this] { return default_program_; };
    system.running_programs = [this] { return platform::running_program_files(desktop_.processes()); };
    system.environment = [this](std::string_view name) -> std::optional<std::string> {
      if (name == "LOCALAPPDATA" && local_set_) return env_.local_app_data().string();
      if (name == "APPDATA") return (env_.local_app_data().parent_path() / "roaming").string();
      return std::nullopt;
    };
    system.start_program = [this](const std::string& program, const std::string& argument) {
      return platform::start_program_with_argument(desktop_.processes(), program, argument);
    };
    system.native_host = [this]() -> std::optional<platform::NativeHost> {
      if (!own_path_readable_) return std::nullopt;
      return platform::native_host_manifest_path(env_.data_dir(), host_path_);
    };
    system.register_native_host = [this](const platform::NativeHost& host) {
      return platform::register_native_host(desktop_.registry(), host);
    };
    system.check_registration = [this](const platform::NativeHost& host, std::string_view key) {
      return platform::check_browser_registration(desktop_.registry(), host, key);
    };
  }

  // A browser registered in the Start menu whose program the system can start.
  std::string install(const std::string& registration, const std::string& name, const std::string& program) {
    const std::string path = std::string(kStartMenu) + "\\" + registration;
    desktop_.registry().create_key(os::kHkeyCurrentUser, path);
    desktop_.registry().set_string(os::kHkeyCurrentUser, path, "", name);
    desktop_.registry().set_string(os::kHkeyCurrentUser, path + "\\shell\\open\\command", "", "\"" + program + "\"");
    desktop_.processes().add_launcher([this, program](std::string_view application) -> std::optional<std::uint32_t> {
      if (application != program) return std::nullopt;
      return desktop_.processes().start_program(browser_program_at(program));
    });
    return program;
  }
  std::uint32_t run_program(const std::string& image) { return desktop_.processes().start_program(browser_program_at(image)); }
  // The extension's folder in a profile of Chrome's user data.
  void chrome_profile_with_extension(const std::string& profile) {
    fs::create_directories(env_.local_app_data() / "Google" / "Chrome" / "User Data" / profile / "Extensions" / kId);
  }
  std::shared_ptr<MessageQueue> connect(std::uint64_t id, const std::string& key, std::string version = "1.4.0",
                                        std::optional<browser_protocol::Sites> sites = std::nullopt,
                                        bool focused = false) {
    auto queue = std::make_shared<MessageQueue>();
    ConnectionEntry entry;
    entry.browser_key = key;
    entry.browser_pid = static_cast<std::uint32_t>(1000 + id);
    entry.extension_version = std::move(version);
    entry.sites = std::move(sites);
    entry.window_focused = focused;
    bridge_->insert_connection(id, std::move(entry), queue);
    return queue;
  }
  static std::vector<std::string> sent(MessageQueue& queue) {
    std::vector<std::string> out;
    while (true) {
      auto next = queue.receive_until(std::chrono::steady_clock::now());
      auto* message = std::get_if<browser_protocol::Message>(&next);
      if (!message) return out;
      out.push_back(browser_protocol::serialize_message(*message).value_or("?"));
    }
  }

  Answer run(const std::string& command, const ordered_json& args) {
    auto call = shell_.invoke("settings", command, args);
    auto answer = call.wait();
    EXPECT_TRUE(answer) << command;
    return answer.value_or(Answer::failure("<no answer>"));
  }
  ordered_json value(const std::string& command, const ordered_json& args = ordered_json::object()) {
    Answer answer = run(command, args);
    EXPECT_TRUE(answer.ok) << command << ": " << answer.text;
    return answer.ok ? ordered_json::parse(answer.text) : ordered_json();
  }
  std::string failure(const std::string& command, const ordered_json& args) {
    Answer answer = run(command, args);
    EXPECT_FALSE(answer.ok) << command << ": " << answer.text;
    return answer.text;
  }
  // The overview as key → extension state.
  std::map<std::string, std::string> states() {
    std::map<std::string, std::string> out;
    for (const auto& row : value("browser_overview")) out[row["key"]] = row["extension"];
    return out;
  }
  void advance(std::chrono::milliseconds by) { clock_->now += by.count(); }

  testing::TempEnv env_;
  os::Desktop desktop_;
  std::shared_ptr<SetClock> clock_ = std::make_shared<SetClock>();
  std::shared_ptr<AppState> state_ = std::make_shared<AppState>();
  std::shared_ptr<BridgeRecord> bridge_ = std::make_shared<BridgeRecord>();
  fs::path host_path_;
  std::optional<std::string> default_program_;
  bool policy_ = false;
  bool local_set_ = true;
  bool own_path_readable_ = true;
  runtime::Runtime runtime_{{.worker_threads = 2}};
  RuntimeSource source_ = [this]() -> runtime::Runtime& { return runtime_; };
  HeadlessShell shell_;
};

const std::string kChrome = "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe";
const std::string kEdge = "C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe";
const std::string kFirefox = "C:\\Program Files\\Mozilla Firefox\\firefox.exe";

TEST_F(BrowserCommandTest, NothingKnownGivesAnEmptyList) { EXPECT_EQ(value("browser_overview"), ordered_json::array()); }

TEST_F(BrowserCommandTest, ARowHasItsTwelveKeysInOrderAndExactlyTheDefaultBrowserIsMarked) {
  install("Google Chrome", "Google Chrome", kChrome);
  install("Microsoft Edge", "Microsoft Edge", kEdge);
  default_program_ = "C:\\PROGRAM FILES (X86)\\MICROSOFT\\EDGE\\APPLICATION\\MSEDGE.EXE";
  const ordered_json rows = value("browser_overview");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].dump(),
            R"({"key":"chrome.exe","name":"Google Chrome","support":"supported","installed":true,"isDefault":false,)"
            R"("extension":"missing","profiles":0,"extensionVersion":null,"lastConnected":null,"sites":[],)"
            R"("allSites":false,"incognitoAllowed":null})");
  EXPECT_EQ(rows[1]["key"], "msedge.exe");
  EXPECT_EQ(rows[1]["isDefault"], true);
}

TEST_F(BrowserCommandTest, RunningWithTheExtensionReadsConnectingFor30SecondsThenInactiveAndClosedForgetsTheTime) {
  install("Google Chrome", "Google Chrome", kChrome);
  chrome_profile_with_extension("Profile 2");
  EXPECT_EQ(states()["chrome.exe"], "closed");
  const std::uint32_t chrome = run_program(kChrome);
  EXPECT_EQ(states()["chrome.exe"], "connecting");
  advance(std::chrono::milliseconds(29'999));
  EXPECT_EQ(states()["chrome.exe"], "connecting");
  advance(std::chrono::milliseconds(1));
  EXPECT_EQ(states()["chrome.exe"], "inactive");
  desktop_.processes().exit_program(chrome);
  EXPECT_EQ(states()["chrome.exe"], "closed");
  run_program(kChrome);
  advance(std::chrono::seconds(100));
  EXPECT_EQ(states()["chrome.exe"], "connecting");
  // Connected: the time is forgotten, and lastConnected is null however the browser was seen.
  ASSERT_TRUE(state_->settings->update_settings(
      [](AppSettings& s) { s.browser_seen["chrome.exe"] = BrowserSeen{"Chrome", 1'700'000'000, "1.3.0", {}}; }));
  connect(1, "chrome.exe", "1.4.0");
  const ordered_json row = value("browser_overview")[0];
  EXPECT_EQ(row["extension"], "connected");
  EXPECT_EQ(row["lastConnected"], nullptr);
  EXPECT_EQ(row["extensionVersion"], "1.4.0");
  bridge_->remove_connection(1);
  advance(std::chrono::seconds(100));
  EXPECT_EQ(states()["chrome.exe"], "connecting");
}

TEST_F(BrowserCommandTest, WithoutTheExtensionsFolderARowIsMissingAndFirefoxIsNotSearched) {
  install("Google Chrome", "Google Chrome", kChrome);
  install("Firefox-308046B0AF4A39CB", "Mozilla Firefox", kFirefox);
  run_program(kChrome);
  run_program(kFirefox);
  fs::create_directories(env_.local_app_data() / "Google" / "Chrome" / "User Data" / "Default" / "Extensions");
  auto now = states();
  EXPECT_EQ(now["chrome.exe"], "missing");
  EXPECT_EQ(now["firefox.exe"], "missing");
  EXPECT_EQ(value("browser_overview")[1]["support"], "later");
}

TEST_F(BrowserCommandTest, WithLocalAppDataUnsetOnlyTheRecordedProfileFoldersCount) {
  install("Google Chrome", "Google Chrome", kChrome);
  chrome_profile_with_extension("Default");
  local_set_ = false;
  EXPECT_EQ(states()["chrome.exe"], "missing");
  const fs::path elsewhere = env_.local_app_data() / "elsewhere" / "Work";
  fs::create_directories(elsewhere / "Extensions" / kId);
  ASSERT_TRUE(state_->settings->update_settings([&](AppSettings& s) {
    s.browser_seen["chrome.exe"] = BrowserSeen{"Chrome", 1'700'000'000, "1.3.0", {elsewhere.string()}};
  }));
  EXPECT_EQ(states()["chrome.exe"], "closed");
}

TEST_F(BrowserCommandTest, TheCheckUnderThePolicyIsOnlyThePolicyAndWritesNothing) {
  policy_ = true;
  install("Google Chrome", "Google Chrome", kChrome);
  EXPECT_EQ(value("browser_check").dump(),
            R"([{"finding":"policy","ok":false,"browser":null,"profiles":null,"version":null}])");
  EXPECT_FALSE(fs::exists(env_.data_dir() / "browser"));
}

TEST_F(BrowserCommandTest, TheCheckRepairsADeletedKeyBeforeListeningAndCountsTwoProfiles) {
  install("Google Chrome", "Google Chrome", kChrome);
  install("Microsoft Edge", "Microsoft Edge", kEdge);
  install("Firefox-308046B0AF4A39CB", "Mozilla Firefox", kFirefox);
  bridge_->pipe_served = true;
  ASSERT_TRUE(bridge_->system.register_native_host(*bridge_->system.native_host()));
  connect(1, "chrome.exe", "1.4.0");
  connect(2, "chrome.exe", "1.4.0");
  const auto kinds = [](const ordered_json& findings) {
    std::vector<std::string> out;
    for (const auto& f : findings) out.push_back(f["finding"].get<std::string>() + (f["browser"].is_null() ? "" : " " + f["browser"].get<std::string>()));
    return out;
  };
  const ordered_json first = value("browser_check");
  EXPECT_EQ(kinds(first), (std::vector<std::string>{"listening", "registered Google Chrome", "connected Google Chrome",
                                                    "registered Microsoft Edge", "notConnected Microsoft Edge"}));
  EXPECT_EQ(first[2].dump(), R"({"finding":"connected","ok":true,"browser":"Google Chrome","profiles":2,"version":"1.4.0"})");
  EXPECT_EQ(first[4].dump(), R"({"finding":"notConnected","ok":false,"browser":"Microsoft Edge","profiles":null,"version":null})");

  desktop_.registry().delete_tree(os::kHkeyCurrentUser, "Software\\Microsoft\\Edge\\NativeMessagingHosts");
  ASSERT_TRUE(state_->settings->update_settings([](AppSettings& s) { s.browser_extension_enabled = false; }));
  fs::remove(host_path_);
  bridge_->pipe_served = false;
  EXPECT_EQ(kinds(value("browser_check")),
            (std::vector<std::string>{"switchedOff", "hostMissing", "notListening", "registered Google Chrome",
                                      "connected Google Chrome", "notRegistered Microsoft Edge",
                                      "notConnected Microsoft Edge"}));
  std::ofstream(host_path_) << "host";
  const ordered_json repaired = value("browser_check");
  EXPECT_EQ(repaired[1]["finding"], "repaired");
  EXPECT_EQ(repaired[1]["ok"], true);
  EXPECT_EQ(repaired[2]["finding"], "notListening");
  EXPECT_EQ(repaired[5]["finding"], "registered");

  own_path_readable_ = false;
  EXPECT_EQ(failure("browser_check", ordered_json::object()), "the app's own path cannot be read");
}

TEST_F(BrowserCommandTest, SiteRequestsReachEveryConnectionOfTheBrowserAndTheWelcomeOnlyOne) {
  auto first = connect(1, "msedge.exe");
  auto second = connect(2, "msedge.exe", "1.4.0", std::nullopt, true);
  auto chrome = connect(3, "chrome.exe");
  EXPECT_EQ(value("browser_revoke_site", {{"browser", "msedge.exe"}, {"domain", " GitHub.com"}}), nullptr);
  EXPECT_EQ(value("browser_revoke_all_sites", {{"browser", "msedge.exe"}}), nullptr);
  EXPECT_EQ(value("browser_open_welcome", {{"browser", "msedge.exe"}}), nullptr);
  const std::vector<std::string> both = {R"({"type":"revokeSite","domain":" GitHub.com"})", R"({"type":"revokeAllSites"})"};
  EXPECT_EQ(sent(*first), both);
  auto to_second = both;
  to_second.push_back(R"({"type":"openWelcome"})");
  EXPECT_EQ(sent(*second), to_second);
  EXPECT_TRUE(sent(*chrome).empty());
  // Neither focused: the older connection.
  EXPECT_EQ(value("browser_open_welcome", {{"browser", "chrome.exe"}}), nullptr);
  connect(4, "chrome.exe");
  EXPECT_EQ(sent(*chrome), (std::vector<std::string>{R"({"type":"openWelcome"})"}));
  // No connection of the browser: null, nothing sent; a mistyped argument is refused.
  EXPECT_EQ(value("browser_revoke_site", {{"browser", "brave.exe"}, {"domain", "a.com"}}), nullptr);
  EXPECT_NE(failure("browser_revoke_site", {{"browser", "msedge.exe"}}).find("domain"), std::string::npos);
  EXPECT_NE(failure("browser_open_welcome", {{"browser", 3}}).find("browser"), std::string::npos);
}

TEST_F(BrowserCommandTest, TheExtensionPagesOpenWithOneArgumentOrSayWhyNot) {
  install("Google Chrome", "Google Chrome", kChrome);
  install("Microsoft Edge", "Microsoft Edge", kEdge);
  install("Firefox-308046B0AF4A39CB", "Mozilla Firefox", kFirefox);
  EXPECT_EQ(value("browser_install_extension", {{"browser", "chrome.exe"}}), nullptr);
  EXPECT_EQ(value("browser_open_extensions", {{"browser", "msedge.exe"}}), nullptr);
  const auto calls = desktop_.processes().create_calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].command_line, "\"" + kChrome + "\" https://chromewebstore.google.com/detail/" + kId);
  EXPECT_EQ(calls[1].command_line, "\"" + kEdge + "\" edge://extensions/?id=" + kId);
  EXPECT_EQ(desktop_.processes().open_handles(), 0u);

  struct Row {
    const char* command;
    const char* key;
    const char* error;
  };
  const Row rows[] = {
      {"browser_install_extension", "firefox.exe", "firefox.exe is not a browser the extension is made for"},
      {"browser_open_extensions", "firefox.exe", "firefox.exe is not a browser the extension is made for"},
      {"browser_install_extension", "Chrome.exe", "Chrome.exe is not a browser the extension is made for"},
      {"browser_open_extensions", "..\\chrome.exe", "..\\chrome.exe is not a browser the extension is made for"},
      {"browser_install_extension", "../../chrome.exe", "../../chrome.exe is not a browser the extension is made for"},
      {"browser_install_extension", "brave.exe", "brave.exe is not installed"},
      {"browser_open_extensions", "vivaldi.exe", "vivaldi.exe is not installed"},
  };
  for (const Row& row : rows) EXPECT_EQ(failure(row.command, {{"browser", row.key}}), row.error) << row.key;
  // A registered program that is no longer there.
  install("Brave", "Brave", "C:\\gone\\brave.exe");
  desktop_.processes().set_start_failure(2);
  EXPECT_EQ(failure("browser_install_extension", {{"browser", "brave.exe"}}),
            "The system cannot find the file specified. (os error 2)");
  desktop_.processes().set_start_failure(std::nullopt);
  policy_ = true;
  for (const char* command : {"browser_install_extension", "browser_open_extensions"})
    EXPECT_EQ(failure(command, {{"browser", "example.exe"}}), "the browser extension is turned off by policy");
  EXPECT_EQ(desktop_.processes().create_calls().size(), 3u);
}

// The report goes to the clipboard through the real clipboard service, kept out of the system's
// clipboard history and the cloud clipboard.
TEST_F(BrowserCommandTest, TheReportIsCopiedWithTheOptOutFormats) {
  auto thread = platform::spawn_message_thread(desktop_.threads(), desktop_.windows(), "quillmere-message-thread", false);
  ASSERT_TRUE(thread);
  {
    auto apps = std::make_shared<platform::ForegroundAppFacts>(
        std::make_shared<platform::ForegroundApps>(desktop_.processes(), desktop_.windows()), desktop_.windows());
    state_->platform = std::make_shared<PlatformServices>();
    state_->platform->clipboard = platform::ClipboardService::create(
        *thread, apps, {desktop_.clipboard(), desktop_.windows(), desktop_.threads(), desktop_.clock()});
    desktop_.clipboard().set_history_enabled(true);
    const std::string report = "Quillmere – connection to the browsers\n✓ Quillmere is ready for the browsers.";
    EXPECT_EQ(value("browser_copy_report", {{"text", report}}), nullptr);
    EXPECT_EQ(desktop_.clipboard().text_of_another_program(), report);
    EXPECT_TRUE(desktop_.clipboard().history().empty());
    EXPECT_NE(failure("browser_copy_report", ordered_json::object()).find("text"), std::string::npos);
    state_->platform.reset();
  }
  platform::stop_message_thread(*thread);
}

}  // namespace
}  // namespace qm::app
