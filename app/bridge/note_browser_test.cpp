#include "app/bridge/note_browser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/settings/app_settings.h"
#include "core/settings/settings_store.h"
#include "testing/temp_env.h"

namespace qm::app {
namespace {

class NoteBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(env_.data_dir());
    store_ = std::make_shared<JsonSettingsStore>(file(), AppSettings{});
    NoteBrowserPorts ports;
    ports.settings = [this] { return store_; };
    ports.now_seconds = [this] { return now_; };
    ports.profile_dir = [this](std::uint32_t) { return profile_; };
    ports.start_menu_browsers = [this] { return start_menu_; };
    ports.apply_settings = [this](const AppSettings&) { ++applied_; };
    ports.settings_changed = [this](const AppSettings&) { ++saved_; };
    ports.emit = [this](std::string_view event, const json::Json&) {
      std::lock_guard lock(mutex_);
      emitted_.emplace_back(event);
    };
    ports.show_main_window = [this](const OpenInAppRequest& request) {
      std::lock_guard lock(mutex_);
      shown_.push_back(request);
    };
    sink_ = note_browser(std::move(ports), state_);
  }
  std::filesystem::path file() const { return env_.data_dir() / "settings.json"; }
  std::filesystem::file_time_type written() const {
    std::error_code ignored;
    return std::filesystem::last_write_time(file(), ignored);
  }
  void connected(std::string key, std::string version) { sink_(bridge_event::Connected{std::move(key), std::move(version), 77}); }

  testing::TempEnv env_;
  std::shared_ptr<JsonSettingsStore> store_;
  BridgeState state_;
  BridgeState::Sink sink_;
  std::int64_t now_ = 1'700'000'000;
  std::optional<std::string> profile_;
  std::vector<StartMenuBrowser> start_menu_;
  int applied_ = 0, saved_ = 0;
  std::mutex mutex_;
  std::vector<std::string> emitted_;
  std::vector<OpenInAppRequest> shown_;
};

TEST_F(NoteBrowser, ABrowserSeenAgainWithinADayWithItsNameAndVersionIsNotWrittenAgain) {
  profile_ = "/home/u/.config/chromium";
  connected("chrome.exe", "2.1");
  ASSERT_EQ(saved_, 1);
  const auto first = store_->current_settings().browser_seen.at("chrome.exe");
  EXPECT_EQ(first, (BrowserSeen{"Chrome", now_, "2.1", {"/home/u/.config/chromium"}}));

  struct Step {
    const char* what;
    std::int64_t later;
    std::string version;
    std::optional<std::string> profile;
    bool saved;
  };
  const Step steps[] = {
      {"the same within a day", 86399, "2.1", "/home/u/.config/chromium", false},
      {"the clock set back", -5000, "2.1", std::nullopt, false},
      {"a new profile folder", 10, "2.1", "/p/2", true},
      {"a day later", 86400, "2.1", std::nullopt, true},
      {"an update of the extension", 86400 + 1, "2.2", std::nullopt, true},
  };
  const std::int64_t start = now_;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    const int before = saved_;
    now_ = start + step.later;
    profile_ = step.profile;
    connected("chrome.exe", step.version);
    EXPECT_EQ(saved_ - before, step.saved ? 1 : 0);
  }
  const auto last = store_->current_settings().browser_seen.at("chrome.exe");
  EXPECT_EQ(last.extension_version, "2.2");
  EXPECT_EQ(last.profile_dirs, (std::vector<std::string>{"/home/u/.config/chromium", "/p/2"}));
}

TEST_F(NoteBrowser, TheStartMenusNameIsTheBrowsersAndANewNameRewritesTheEntry) {
  start_menu_ = {{"msedge.exe", "Microsoft Edge", "C:\\e\\msedge.exe"}, {"chrome.exe", "Google Chrome", "C:\\c\\chrome.exe"}};
  connected("chrome.exe", "2.1");
  connected("vivaldi.exe", "2.1");
  EXPECT_EQ(store_->current_settings().browser_seen.at("chrome.exe").name, "Google Chrome");
  EXPECT_EQ(store_->current_settings().browser_seen.at("vivaldi.exe").name, "Vivaldi") << "not in the Start menu";
  const int before = saved_;
  start_menu_[1].name = "Chrome Beta";
  now_ += 60;
  connected("chrome.exe", "2.1");
  EXPECT_EQ(saved_, before + 1);
  EXPECT_EQ(store_->current_settings().browser_seen.at("chrome.exe"), (BrowserSeen{"Chrome Beta", now_, "2.1", {}}));
}

TEST_F(NoteBrowser, FiveProfilesAreKeptAndAnEmptyKeyStillSendsThePrefs) {
  for (int i = 1; i <= 6; ++i) {
    profile_ = "/p/" + std::to_string(i);
    connected("brave.exe", "2.1");
  }
  EXPECT_EQ(store_->current_settings().browser_seen.at("brave.exe").profile_dirs,
            (std::vector<std::string>{"/p/2", "/p/3", "/p/4", "/p/5", "/p/6"}));

  auto queue = std::make_shared<MessageQueue>();
  state_.insert_connection(5, ConnectionEntry{}, queue);
  const int before = saved_;
  connected("", "2.1");
  EXPECT_EQ(saved_, before);
  queue->close();
  auto prefs = queue->receive();
  ASSERT_TRUE(prefs);
  EXPECT_TRUE(std::holds_alternative<browser_protocol::to_extension::Prefs>(*prefs));
  EXPECT_EQ(emitted_.back(), "browsers:changed");
}

TEST_F(NoteBrowser, OpenInAppShowsTheLibraryAtTheSiteOrTheBrowsersSettings) {
  sink_(bridge_event::OpenInApp{"chrome.exe", "WWW.Example.COM"});
  sink_(bridge_event::OpenInApp{"chrome.exe", "not a domain"});
  sink_(bridge_event::OpenInApp{"chrome.exe", std::nullopt});
  EXPECT_EQ(shown_, (std::vector<OpenInAppRequest>{{"site:example.com", std::nullopt}, {std::nullopt, "chrome.exe"}}));
}

TEST_F(NoteBrowser, ExcludingAndAllowingSitesSavesOnlyAChange) {
  sink_(bridge_event::ExcludeSite{"chrome.exe", "example.com", true});
  sink_(bridge_event::ExcludeSite{"chrome.exe", "example.com", true});  // already listed
  sink_(bridge_event::ExcludeSite{"chrome.exe", "not a domain", true});
  EXPECT_EQ(applied_, 1);
  EXPECT_EQ(store_->current_settings().excluded_sites, std::vector<std::string>{"example.com"});
  // Allowing a subdomain again also takes its excluded parent out.
  sink_(bridge_event::ExcludeSite{"chrome.exe", "mail.example.com", false});
  EXPECT_EQ(applied_, 2);
  EXPECT_TRUE(store_->current_settings().excluded_sites.empty());
}

// The record an exclusion saves is brought into range like any save from outside: a stored
// value out of its range does not stay because only the website list changed.
TEST_F(NoteBrowser, AnExclusionSavesTheRecordBroughtIntoRange) {
  ASSERT_TRUE(store_->update_settings([](AppSettings& s) { s.max_clips = 5; }));
  sink_(bridge_event::ExcludeSite{"chrome.exe", "example.com", true});
  const AppSettings stored = store_->current_settings();
  EXPECT_EQ(stored.excluded_sites, std::vector<std::string>{"example.com"});
  EXPECT_EQ(stored.max_clips, 100u);
}

// Two connections' exclusions at the same time: each save starts from the other's, so none is
// lost (a read, change and save apart would drop some).
TEST_F(NoteBrowser, ExclusionsOfTwoConnectionsAtOnceAreAllKept) {
  constexpr int kEach = 40;
  auto exclude = [this](char side) {
    for (int i = 0; i < kEach; ++i)
      sink_(bridge_event::ExcludeSite{"chrome.exe", fmt::format("{}{}.example.com", side, i), true});
  };
  {
    std::jthread a(exclude, 'a');
    std::jthread b(exclude, 'b');
  }
  EXPECT_EQ(store_->current_settings().excluded_sites.size(), 2u * kEach);
  JsonSettingsStore reread(file(), AppSettings{});
  ASSERT_TRUE(reread.load_settings());
  EXPECT_EQ(reread.current_settings().excluded_sites.size(), 2u * kEach);
}

TEST_F(NoteBrowser, BeforeTheApplicationIsRegisteredEventsAreDropped) {
  store_.reset();
  connected("chrome.exe", "2.1");
  sink_(bridge_event::OpenInApp{"chrome.exe", std::nullopt});
  EXPECT_TRUE(emitted_.empty());
  EXPECT_TRUE(shown_.empty());
}

TEST(BrowserName, IsTheKeyWithoutExeCapitalised) {
  EXPECT_EQ(browser_name_from_key("chrome.exe"), "Chrome");
  EXPECT_EQ(browser_name_from_key("msedge.exe"), "Msedge");
  EXPECT_EQ(browser_name_from_key(""), "");
}

}  // namespace
}  // namespace qm::app
