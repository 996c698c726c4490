#include "app/bridge/site_icon_asks.h"

#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "app/bridge/bridge_state.h"
#include "app/bridge/waiter_threads.h"
#include "base/thread_name.h"
#include "core/crypto/content_cipher.h"
#include "core/icons/image_mime.h"
#include "core/icons/site_icon_fetcher.h"
#include "core/icons/site_icon_store.h"
#include "core/pictures/encode_png.h"
#include "core/settings/app_settings.h"
#include "core/settings/settings_store.h"
#include "os/desktop_clock.h"
#include "testing/log_capture.h"
#include "testing/temp_env.h"

namespace qm::app {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

class NoFetch final : public SiteIconFetcher {
 public:
  FetchOutcome fetch_site_icon(std::string_view) override { return FetchNothing{}; }
  void stop() override {}
};

Bytes tiny_png(std::uint8_t shade) { return *encode_png(1, 1, Bytes{shade, shade, shade, 255}); }

// The asker over a real site icons store (encrypted files in a temporary folder) and the
// bridge's real registry and pending table; the test plays the extension on the queue.
class SiteIconAsks : public ::testing::Test {
 protected:
  SiteIconAsks() {
    fs::create_directories(env_.data_dir());
    settings_ = std::make_shared<JsonSettingsStore>(env_.data_dir() / "settings.json", AppSettings{});
    icons_ = SiteIconStore::create({env_.data_dir() / "site-icons", std::make_shared<const ContentCipher>(MasterKey::random()),
                                    std::make_shared<NoFetch>(), clock_, [this] { return enabled_.load(); },
                                    [] { return false; }});
    icons_->site_icon_set_change_listener([this] { ++changes_; });
  }
  ~SiteIconAsks() override {
    EXPECT_TRUE(waiters_->wait_idle(std::chrono::seconds(5)));
    icons_->stop();
  }
  std::function<void(const SiteIconRequest&)> asker(milliseconds limit = milliseconds(3000)) {
    SiteIconAskParts parts{settings_, icons_, bridge_, waiters_, limit, start_waiter_};
    return request_site_icons(std::move(parts));
  }
  std::shared_ptr<MessageQueue> connect(std::uint64_t id, std::string key, std::uint32_t pid) {
    auto queue = std::make_shared<MessageQueue>();
    ConnectionEntry entry;
    entry.browser_key = std::move(key);
    entry.browser_pid = pid;
    bridge_->insert_connection(id, std::move(entry), queue);
    return queue;
  }
  static std::vector<browser_protocol::to_extension::Favicon> asked(MessageQueue& queue) {
    std::vector<browser_protocol::to_extension::Favicon> out;
    while (true) {
      auto next = queue.receive_until(std::chrono::steady_clock::now());
      auto* message = std::get_if<browser_protocol::Message>(&next);
      if (!message) return out;
      if (auto* favicon = std::get_if<browser_protocol::to_extension::Favicon>(message)) out.push_back(*favicon);
    }
  }
  static SiteIconRequest request(std::string host = "example.com", std::string program = "chrome", std::uint32_t pid = 40) {
    return {std::move(host), "https://example.com/page?q=1", std::move(program), pid};
  }
  std::optional<std::string> kept(std::string_view host) const {
    auto symbol = icons_->site_icon_read(host);
    return symbol ? symbol->data_url : std::nullopt;
  }
  bool answer(std::uint32_t id, std::uint64_t connection, Bytes bytes) {
    return bridge_->favicons.answer(id, connection, FaviconAnswer(std::optional<Bytes>(std::move(bytes))));
  }
  void wait_for_waiters() { ASSERT_TRUE(waiters_->wait_idle(std::chrono::seconds(5))); }

  testing::TempEnv env_;
  std::shared_ptr<os::DesktopClock> clock_ = std::make_shared<os::DesktopClock>(os::ClockMode::kManual);
  std::atomic<bool> enabled_{true};
  std::atomic<int> changes_{0};
  std::shared_ptr<JsonSettingsStore> settings_;
  std::shared_ptr<SiteIconStore> icons_;
  std::shared_ptr<BridgeState> bridge_ = std::make_shared<BridgeState>();
  std::shared_ptr<WaiterThreads> waiters_ = std::make_shared<WaiterThreads>();
  std::function<std::expected<void, std::string>(std::function<void()>)> start_waiter_;
};

TEST_F(SiteIconAsks, TwoClipsFromOnePageAskTwiceAndEachAnswerIsKeptOnItsNamedThread) {
  auto queue = connect(1, "chrome.exe", 40);
  std::mutex mutex;
  std::vector<std::string> thread_names;
  start_waiter_ = [&](std::function<void()> wait) {
    return waiters_->start("browser-favicon", [&, wait = std::move(wait)] {
      {
        std::lock_guard lock(mutex);
        thread_names.push_back(current_thread_name());
      }
      wait();
    });
  };
  const auto ask = asker();
  ask(request());
  ask(request());
  const auto favicons = asked(*queue);
  ASSERT_EQ(favicons.size(), 2u);
  EXPECT_NE(favicons[0].id, favicons[1].id);
  EXPECT_EQ(favicons[0].page_url, "https://example.com/page?q=1");
  // Each waiter keeps what it gets; the one that keeps later replaces the earlier.
  EXPECT_TRUE(answer(favicons[0].id, 1, tiny_png(10)));
  for (int i = 0; i < 5000 && kept("example.com") != image_data_url("image/png", tiny_png(10)); ++i)
    std::this_thread::sleep_for(milliseconds(1));
  EXPECT_EQ(kept("example.com"), image_data_url("image/png", tiny_png(10)));
  EXPECT_TRUE(answer(favicons[1].id, 1, tiny_png(20)));
  wait_for_waiters();
  EXPECT_EQ(thread_names, (std::vector<std::string>{"browser-favicon", "browser-favicon"}));
  EXPECT_EQ(kept("example.com"), image_data_url("image/png", tiny_png(20)));
  EXPECT_EQ(bridge_->favicons.size(), 0u);
}

TEST_F(SiteIconAsks, TheProcesssConnectionComesFirstElseOneOfTheSameProgram) {
  auto other = connect(1, "chrome.exe", 8);
  auto own = connect(2, "chrome.exe", 40);
  auto edge = connect(3, "msedge.exe", 12);
  const auto ask = asker(milliseconds(50));
  ask(request("example.com", "chrome", 40));
  EXPECT_EQ(asked(*own).size(), 1u);
  EXPECT_TRUE(asked(*other).empty());
  // Another Chrome process without a connection of its own: the first Chrome connection.
  ask(request("example.org", " Chrome.EXE ", 99));
  EXPECT_EQ(asked(*other).size(), 1u);
  EXPECT_TRUE(asked(*edge).empty());
  // No connection of the program: the ask ends at once.
  wait_for_waiters();
  const int before = changes_;
  ask(request("example.net", "brave", 77));
  EXPECT_EQ(changes_, before + 1);
}

TEST_F(SiteIconAsks, AnAnswerAfterTheLimitIsNotKeptAndTheAskHasEnded) {
  auto queue = connect(1, "chrome.exe", 40);
  asker(milliseconds(100))(request());
  const auto favicons = asked(*queue);
  ASSERT_EQ(favicons.size(), 1u);
  // The waiter gives up first; the late answer finds no one waiting.
  wait_for_waiters();
  EXPECT_EQ(changes_, 1);
  answer(favicons[0].id, 1, tiny_png(10));
  EXPECT_EQ(kept("example.com"), std::nullopt);
  // The next request takes out the expired record.
  asker(milliseconds(100))(request("example.org"));
  EXPECT_EQ(bridge_->favicons.size(), 1u);
}

TEST_F(SiteIconAsks, WhatIsNoPictureOrTooLargeIsLoggedAndNotKept) {
  testing::LogCapture log;
  auto queue = connect(1, "chrome.exe", 40);
  Bytes large = tiny_png(10);
  large.resize(262'145, 0);
  const std::vector<std::pair<std::string, Bytes>> rows = {
      {"a.example.com", large},
      {"b.example.com", to_bytes("<svg xmlns=\"http://www.w3.org/2000/svg\"/>")},
      {"c.example.com", Bytes{0x89, 'P', 'N', 'G'}},
  };
  for (const auto& [host, bytes] : rows) {
    asker()(request(host));
    const auto favicons = asked(*queue);
    ASSERT_EQ(favicons.size(), 1u);
    answer(favicons[0].id, 1, bytes);
    wait_for_waiters();
    EXPECT_EQ(kept(host), std::nullopt) << host;
  }
  EXPECT_TRUE(log.has(spdlog::level::info, "a website symbol from the browser was not a picture to keep"));
  EXPECT_EQ(changes_, 3);
  // An answer without a picture ends the ask silently.
  asker()(request("d.example.com"));
  bridge_->favicons.answer(asked(*queue)[0].id, 1, FaviconAnswer(std::optional<Bytes>()));
  wait_for_waiters();
  EXPECT_EQ(changes_, 4);
}

TEST_F(SiteIconAsks, ASymbolExactlyThirtyDaysOldIsAskedAgainOneSecondYoungerIsNot) {
  auto queue = connect(1, "chrome.exe", 40);
  const TimeMs now = clock_->now_ms();
  icons_->site_icon_store("old.example.com", now - 2'592'000'000, tiny_png(1));
  icons_->site_icon_store("young.example.com", now - 2'591'999'000, tiny_png(2));
  const auto ask = asker(milliseconds(50));
  ask(request("young.example.com"));
  EXPECT_TRUE(asked(*queue).empty());
  ask(request("old.example.com"));
  EXPECT_EQ(asked(*queue).size(), 1u);
}

TEST_F(SiteIconAsks, NothingIsAskedWithSymbolsOrTheExtensionSwitchedOffOrAHostThatIsNoHost) {
  auto queue = connect(1, "chrome.exe", 40);
  const auto ask = asker(milliseconds(50));
  ASSERT_TRUE(settings_->update_settings([](AppSettings& s) { s.load_site_icons = false; }));
  ask(request());
  ASSERT_TRUE(settings_->update_settings([](AppSettings& s) {
    s.load_site_icons = true;
    s.browser_extension_enabled = false;
  }));
  ask(request());
  ASSERT_TRUE(settings_->update_settings([](AppSettings& s) { s.browser_extension_enabled = true; }));
  ask(request("../etc/passwd"));
  ask(request(std::string(254, 'a')));
  enabled_ = false;
  ask(request());
  EXPECT_TRUE(asked(*queue).empty());
  EXPECT_EQ(changes_, 0);
}

TEST_F(SiteIconAsks, AWaiterThatCannotStartIsLoggedAndAClosedQueueEndsTheAsk) {
  testing::LogCapture log;
  auto queue = connect(1, "chrome.exe", 40);
  start_waiter_ = [](std::function<void()>) -> std::expected<void, std::string> {
    return std::unexpected(std::string("Resource temporarily unavailable"));
  };
  asker()(request());
  EXPECT_TRUE(log.has(spdlog::level::warn, "cannot wait for a website symbol from the browser: Resource temporarily unavailable"));
  EXPECT_EQ(changes_, 1);
  EXPECT_EQ(bridge_->favicons.size(), 1u);  // until it expires
  queue->close();
  start_waiter_ = nullptr;
  asker()(request("example.org"));
  EXPECT_EQ(changes_, 2);
  EXPECT_EQ(bridge_->favicons.size(), 1u);
}

}  // namespace
}  // namespace qm::app
