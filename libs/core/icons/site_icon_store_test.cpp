#include "core/icons/site_icon_store.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "core/crypto/content_cipher.h"
#include "core/icons/image_mime.h"
#include "core/icons/plain_host.h"
#include "core/icons/site_icon_fetcher.h"
#include "core/pictures/encode_png.h"
#include "os/desktop_clock.h"
#include "testing/log_capture.h"
#include "testing/temp_env.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr milliseconds kDay{86'400'000};

Bytes tiny_png(std::uint8_t shade) {
  return *encode_png(1, 1, Bytes{shade, shade, shade, 255});
}

// A PNG's signature before 500 bytes of noise.
Bytes signature_and_noise() {
  Bytes bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (std::uint32_t i = 0, x = 12345; i < 500; ++i) bytes.push_back(static_cast<std::uint8_t>((x = x * 1103515245 + 12345) >> 16));
  return bytes;
}

// A real picture of 16 x 16 cut after its first 60 bytes: its header reads, its pixels do not.
Bytes cut_png() {
  Bytes rgba(16 * 16 * 4);
  for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 37);
  Bytes png = *encode_png(16, 16, rgba);
  png.resize(60);
  return png;
}

// A real 1 x 1 picture whose header declares 20000 x 20000, and 31 KB after it.
Bytes giant_png() {
  Bytes png = tiny_png(6);
  for (std::size_t at : {16u, 20u}) {
    png[at] = 0;
    png[at + 1] = 0;
    png[at + 2] = 20000 >> 8;
    png[at + 3] = 20000 & 0xFF;
  }
  png.insert(png.end() - 12, 31'000, 0);
  return png;
}

// The websites as the loader reaches them: an outcome per host, each fetch counted; a fetch can
// be held until the test lets it go, so the test decides what happens meanwhile.
class ScriptedFetcher final : public SiteIconFetcher {
 public:
  FetchOutcome fetch_site_icon(std::string_view host) override {
    std::unique_lock lock(mutex_);
    ++fetches_[std::string(host)];
    fetching_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !hold_; });
    fetching_ = false;
    auto it = outcomes_.find(host);
    return it == outcomes_.end() ? FetchOutcome(FetchNothing{}) : it->second;
  }
  void stop() override {}

  void answer(std::string host, FetchOutcome outcome) {
    std::lock_guard lock(mutex_);
    outcomes_[std::move(host)] = std::move(outcome);
  }
  int fetches(const std::string& host) {
    std::lock_guard lock(mutex_);
    return fetches_[host];
  }
  void hold() {
    std::lock_guard lock(mutex_);
    hold_ = true;
  }
  void wait_until_fetching() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return fetching_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    hold_ = false;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, FetchOutcome, std::less<>> outcomes_;
  std::map<std::string, int> fetches_;
  bool hold_ = false;
  bool fetching_ = false;
};

class SiteIconStoreTest : public ::testing::Test {
 protected:
  SiteIconStoreTest() {
    store_ = SiteIconStore::create({folder_, cipher_, fetcher_, clock_, [this] { return enabled_.load(); },
                                    [this] { return may_fetch_.load(); }});
    store_->site_icon_set_change_listener([this] { ++changes_; });
  }
  ~SiteIconStoreTest() override {
    store_->wait_for_loader();
    store_->stop();
  }

  SiteIconAnswer sync(std::vector<std::string> hosts, bool allow_fetch = true) {
    SiteIconAnswer answer = store_->site_icon_sync(hosts, allow_fetch);
    if (answer.start_loader) store_->site_icon_loader_start();
    return answer;
  }
  // Answers and lets the loader fetch what was queued.
  SiteIconAnswer sync_and_load(std::vector<std::string> hosts) {
    SiteIconAnswer answer = sync(std::move(hosts));
    store_->wait_for_loader();
    return answer;
  }
  std::vector<fs::path> files() const {
    std::vector<fs::path> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder_, error)) found.push_back(entry.path());
    return found;
  }
  static std::map<std::string, std::string> as_map(const SiteIconAnswer& answer) {
    return {answer.icons.begin(), answer.icons.end()};
  }
  std::string url(const Bytes& png) const { return image_data_url("image/png", png); }

  testing::TempDir dir_;
  fs::path folder_ = dir_.path() / "site-icons";
  std::shared_ptr<const ContentCipher> cipher_ = std::make_shared<const ContentCipher>(MasterKey::random());
  std::shared_ptr<ScriptedFetcher> fetcher_ = std::make_shared<ScriptedFetcher>();
  std::shared_ptr<os::DesktopClock> clock_ = std::make_shared<os::DesktopClock>(os::ClockMode::kManual);
  std::atomic<bool> enabled_{true};
  std::atomic<bool> may_fetch_{true};
  std::atomic<int> changes_{0};
  std::shared_ptr<SiteIconStore> store_;
};

TEST(PlainHost, AcceptsOnlyLowerCaseDnsNames) {
  const struct {
    std::string host;
    bool plain;
  } cases[] = {
      {"example.com", true},
      {"my-site.example.com", true},
      {"1password.com", true},
      {"a.b", true},
      {"1-2.3", true},
      {"Example.com", false},
      {"localhost", false},
      {"-example.com", false},
      {".example.com", false},
      {"192.168.0.1", false},
      {"1.2", false},
      {"example.com:8080", false},
      {"my_site.com", false},
      {"", false},
      {std::string(249, 'a') + ".com", true},
      {std::string(250, 'a') + ".com", false},
      {"ex ample.com", false},
      {"xn--bcher-kva.example", true},
      {"b\xc3\xbc" "cher.de", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_plain_host(c.host), c.plain) << c.host;
}

TEST(ImageMime, RecognisesTheFivePictureKinds) {
  using namespace std::string_literals;
  const struct {
    std::string bytes;
    std::optional<std::string_view> mime;
  } cases[] = {
      {"\x00\x00\x01\x00"s, "image/x-icon"},
      {"\x00\x00\x02\x00rest"s, std::nullopt},  // a cursor
      {"\x89PNG\r\n\x1a\n"s, "image/png"},
      {"\x89PNG\r\n\x1a"s, std::nullopt},
      {"GIF87a"s, "image/gif"},
      {"GIF89a..."s, "image/gif"},
      {"GIF88a"s, std::nullopt},
      {"\xff\xd8\xff"s, "image/jpeg"},
      {"\xff\xd8"s, std::nullopt},
      {"RIFF\x10\x00\x00\x00WEBPVP8 "s, "image/webp"},
      {"RIFF\x10\x00\x00\x00WAVE"s, std::nullopt},
      {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>"s, std::nullopt},
      {"<!doctype html>"s, std::nullopt},
      {"none"s, std::nullopt},
      {""s, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(sniff_image_mime(as_bytes(c.bytes)), c.mime) << c.bytes;
}

// 4-byte little-endian fields appended to a text.
std::string le32s(std::initializer_list<std::uint32_t> fields) {
  std::string out;
  for (std::uint32_t field : fields)
    for (int i = 0; i < 4; ++i) out += static_cast<char>(field >> (8 * i) & 0xFF);
  return out;
}

TEST(ImageMime, AnIconCountsOnlyWhenItsHeaderDecodesWithinIconSides) {
  using namespace std::string_literals;
  auto text = [](const Bytes& b) { return std::string(b.begin(), b.end()); };
  const std::string png = text(tiny_png(1));
  const std::string widest = text(*encode_png(kIconMaxSide, 1, Bytes(kIconMaxSide * 4, 7)));
  const std::string too_wide = text(*encode_png(kIconMaxSide + 1, 1, Bytes((kIconMaxSide + 1) * 4, 7)));
  const std::string ico_head = "\x00\x00\x01\x00\x01\x00\x10\x10\x00\x00\x01\x00\x20\x00"s;
  auto gif = [](std::uint16_t w, std::uint16_t h) {
    return "GIF89a"s + char(w & 0xFF) + char(w >> 8) + char(h & 0xFF) + char(h >> 8) + "\x00\x00\x00"s;
  };
  // A lossless WebP of 16 x 16: the sides less one in 14 bits each.
  const std::string webp = "RIFF"s + le32s({22}) + "WEBPVP8L"s + le32s({10}) + "\x2f"s + le32s({15 | 15 << 14}) +
                           "\x00\x00\x00\x00\x00"s;
  const struct {
    const char* what;
    std::string bytes;
    std::optional<std::string_view> mime;
  } cases[] = {
      {"a whole PNG", png, "image/png"},
      {"a PNG of the widest side", widest, "image/png"},
      {"a PNG one pixel wider", too_wide, std::nullopt},
      {"a PNG's signature and noise", text(signature_and_noise()), std::nullopt},
      {"a PNG cut short", text(cut_png()), std::nullopt},
      {"a PNG that declares 20000 x 20000", text(giant_png()), std::nullopt},
      {"an icon holding a PNG", ico_head + le32s({static_cast<std::uint32_t>(png.size()), 22}) + png, "image/x-icon"},
      {"an icon whose picture lies past its end", ico_head + le32s({40, 22}) + "short"s, std::nullopt},
      {"an icon's signature alone", "\x00\x00\x01\x00"s, std::nullopt},
      {"a GIF of 16 x 16", gif(16, 16), "image/gif"},
      {"a GIF without a side", gif(0, 16), std::nullopt},
      {"a GIF of 20000 x 16", gif(20000, 16), std::nullopt},
      {"a JPEG's signature and noise", "\xff\xd8\xff\xe0\x00\x04" "ab\xff\xc0\x00\x11\x08\x00\x10\x00\x10"s, std::nullopt},
      {"a lossless WebP", webp, "image/webp"},
      {"a WebP cut short", webp.substr(0, 28), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(icon_picture_mime(as_bytes(c.bytes)), c.mime) << c.what;
}

TEST_F(SiteIconStoreTest, AnswersKeptSymbolsAndQueuesTheDueOnes) {
  const Bytes young = tiny_png(1);
  const Bytes old = tiny_png(2);
  const TimeMs now = clock_->now_ms();
  store_->site_icon_store("young.example", now - 29 * kDay.count(), young);
  store_->site_icon_store("old.example", now - 30 * kDay.count(), old);
  fetcher_->answer("old.example", tiny_png(3));

  fetcher_->hold();
  SiteIconAnswer answer = sync({"young.example", "old.example", "old.example", "new.example", "Bad.example"});
  EXPECT_EQ(answer.icons, (std::vector<std::pair<std::string, std::string>>{{"young.example", url(young)},
                                                                            {"old.example", url(old)}}));
  EXPECT_TRUE(answer.start_loader);
  // While the loader runs, a second request starts none.
  EXPECT_FALSE(store_->site_icon_sync(std::vector<std::string>{"other.example"}, true).start_loader);
  fetcher_->release();
  store_->wait_for_loader();

  EXPECT_EQ(fetcher_->fetches("young.example"), 0);
  EXPECT_EQ(fetcher_->fetches("old.example"), 1);  // asked twice, queued once
  EXPECT_EQ(fetcher_->fetches("new.example"), 1);
  EXPECT_EQ(fetcher_->fetches("other.example"), 1);
  EXPECT_EQ(fetcher_->fetches("Bad.example"), 0);
  EXPECT_EQ(as_map(sync({"old.example"}))["old.example"], url(tiny_png(3)));
  EXPECT_EQ(changes_, 1);  // only old.example's picture changed
}

TEST_F(SiteIconStoreTest, KeptOnlyNeverQueuesNorStartsTheLoader) {
  for (int i = 0; i < 2; ++i) {
    SiteIconAnswer answer = sync({"never-seen.example", "also-new.example"}, false);
    EXPECT_TRUE(answer.icons.empty());
    EXPECT_FALSE(answer.start_loader);
  }
  EXPECT_EQ(fetcher_->fetches("never-seen.example"), 0);
  // Not queued by the kept-only calls: a fetching call now queues both afresh.
  EXPECT_TRUE(sync({"never-seen.example"}).start_loader);
}

TEST_F(SiteIconStoreTest, AFailedFetchWaitsAnHourWhileTheKeptSymbolIsStillAnswered) {
  const Bytes kept = tiny_png(9);
  store_->site_icon_store("down.example", clock_->now_ms() - 31 * kDay.count(), kept);
  fetcher_->answer("down.example", FetchFailure{});
  EXPECT_EQ(as_map(sync_and_load({"down.example"}))["down.example"], url(kept));
  EXPECT_EQ(fetcher_->fetches("down.example"), 1);

  clock_->advance(milliseconds(3'599'999));
  SiteIconAnswer within = sync({"down.example"});
  EXPECT_FALSE(within.start_loader);
  EXPECT_EQ(as_map(within)["down.example"], url(kept));

  clock_->advance(milliseconds(1));
  EXPECT_TRUE(sync_and_load({"down.example"}).start_loader);
  EXPECT_EQ(fetcher_->fetches("down.example"), 2);
  EXPECT_EQ(changes_, 0);
}

TEST_F(SiteIconStoreTest, NoUsableSymbolIsKeptAsNoneForThirtyDays) {
  const struct {
    std::string host;
    FetchOutcome outcome;
  } cases[] = {
      {"nothing.example", FetchNothing{}},
      {"huge.example", Bytes(262'145, 0x89)},
      {"html.example", Bytes{'<', 'h', 't', 'm', 'l', '>'}},
      {"svg.example", Bytes{'<', 's', 'v', 'g', '>'}},
      {"signature.example", signature_and_noise()},
      {"cut.example", cut_png()},
      {"giant.example", giant_png()},
  };
  std::vector<std::string> hosts;
  for (const auto& c : cases) {
    fetcher_->answer(c.host, c.outcome);
    hosts.push_back(c.host);
  }
  // A picture of exactly the largest size is kept.
  Bytes largest = tiny_png(4);
  largest.resize(kSiteIconMaxBytes, 0);
  fetcher_->answer("largest.example", largest);
  hosts.push_back("largest.example");

  sync_and_load(hosts);
  EXPECT_EQ(files().size(), hosts.size());
  for (const auto& c : cases) {
    auto read = store_->site_icon_read(c.host);
    ASSERT_TRUE(read) << c.host;
    EXPECT_EQ(read->data_url, std::nullopt) << c.host;
    EXPECT_EQ(read->fetched_at, clock_->now_ms()) << c.host;
    auto raw = cipher_->decrypt(*read_file(store_->site_icon_path(c.host)));
    ASSERT_TRUE(raw);
    EXPECT_EQ(std::string(raw->begin() + 8, raw->end()), "none") << c.host;
  }
  EXPECT_EQ(store_->site_icon_read("largest.example")->data_url, url(largest));

  clock_->advance(29 * kDay);
  EXPECT_FALSE(sync(hosts).start_loader);
  // The browser may still be asked for a host without a picture.
  EXPECT_TRUE(store_->site_icon_should_ask_browser("nothing.example"));
  clock_->advance(kDay + milliseconds(4'000));
  EXPECT_TRUE(sync_and_load(hosts).start_loader);
  EXPECT_EQ(fetcher_->fetches("nothing.example"), 2);
}

TEST_F(SiteIconStoreTest, FilesHoldNoHostNameAndReadBackToTheMillisecond) {
  const std::string host = "private-bank.example";
  const Bytes png = tiny_png(5);
  const TimeMs at = 1'700'000'000'123;
  store_->site_icon_store(host, at, png);
  ASSERT_EQ(files().size(), 1u);
  const fs::path file = files()[0];
  EXPECT_EQ(file, store_->site_icon_path(host));
  EXPECT_EQ(file.filename().string().size(), 32u + 4u);
  EXPECT_EQ(file.filename().string().find("bank"), std::string::npos);
  const Bytes content = *read_file(file);
  EXPECT_EQ(std::string(content.begin(), content.end()).find("bank"), std::string::npos);
  EXPECT_EQ(store_->site_icon_read(host), (KeptSymbol{url(png), at}));
  // Another store under another key reads nothing of it.
  auto other = SiteIconStore::create({folder_, std::make_shared<const ContentCipher>(MasterKey::random()), fetcher_,
                                      clock_, [] { return true; }, [] { return true; }});
  EXPECT_NE(other->site_icon_path(host), file);
}

TEST_F(SiteIconStoreTest, DamagedFilesAreFetchedAgain) {
  testing::LogCapture log;
  const struct {
    std::string host;
    std::function<Bytes()> content;
    bool warned;
  } cases[] = {
      {"short.example", [&] { return *cipher_->encrypt(Bytes(8, 0)); }, false},
      {"empty.example", [&] { return *cipher_->encrypt(Bytes{}); }, false},
      {"garbage.example", [] { return Bytes(100, 0x42); }, true},
      {"truncated.example", [] { return Bytes{1, 2}; }, true},
      {"far-future.example",
       [&] {
         Bytes plain(8, 0x7f);
         plain.push_back('n');
         return *cipher_->encrypt(plain);
       },
       false},
  };
  std::vector<std::string> hosts;
  for (const auto& c : cases) {
    fs::create_directories(folder_);
    ASSERT_TRUE(write_file_atomic(store_->site_icon_path(c.host), c.content()));
    EXPECT_EQ(store_->site_icon_read(c.host), std::nullopt) << c.host;
    hosts.push_back(c.host);
  }
  EXPECT_TRUE(log.contains("a website symbol cannot be decrypted (unknown content blob version 66); asking again"));
  EXPECT_TRUE(log.contains("a website symbol cannot be decrypted (content blob is truncated); asking again"));
  for (const auto& c : cases) fetcher_->answer(c.host, tiny_png(7));
  sync_and_load(hosts);
  for (const auto& c : cases) {
    EXPECT_EQ(fetcher_->fetches(c.host), 1) << c.host;
    EXPECT_EQ(store_->site_icon_read(c.host)->data_url, url(tiny_png(7))) << c.host;
  }
}

TEST_F(SiteIconStoreTest, SwitchedOffRemovesEverythingAndAnswersNothing) {
  store_->site_icon_store("kept.example", clock_->now_ms(), tiny_png(1));
  ASSERT_TRUE(fs::exists(folder_));
  enabled_ = false;
  SiteIconAnswer answer = sync({"kept.example"});
  EXPECT_TRUE(answer.icons.empty());
  EXPECT_FALSE(answer.start_loader);
  EXPECT_FALSE(fs::exists(folder_));
  EXPECT_FALSE(store_->site_icon_should_ask_browser("kept.example"));
  EXPECT_FALSE(store_->site_icon_keep_from_browser("kept.example", tiny_png(1)));

  // Fetching refused by policy: answered from disk, never fetched.
  enabled_ = true;
  may_fetch_ = false;
  store_->site_icon_store("kept.example", clock_->now_ms() - 40 * kDay.count(), tiny_png(1));
  SiteIconAnswer kept = sync({"kept.example", "new.example"});
  EXPECT_EQ(kept.icons.size(), 1u);
  EXPECT_FALSE(kept.start_loader);
}

TEST_F(SiteIconStoreTest, RemovingEverythingDuringAFetchLeavesNoTrace) {
  fetcher_->answer("slow.example", tiny_png(6));
  fetcher_->hold();
  ASSERT_TRUE(sync({"slow.example"}).start_loader);
  fetcher_->wait_until_fetching();
  store_->site_icons_remove_all();
  fetcher_->release();
  store_->wait_for_loader();
  EXPECT_FALSE(fs::exists(folder_));
  EXPECT_TRUE(sync({"slow.example"}, false).icons.empty());
  EXPECT_EQ(changes_, 0);
}

TEST_F(SiteIconStoreTest, TheListenerHearsOnlyOfChangedSymbols) {
  fetcher_->answer("same.example", tiny_png(8));
  sync_and_load({"same.example"});
  EXPECT_EQ(changes_, 1);
  clock_->advance(30 * kDay);
  EXPECT_TRUE(sync_and_load({"same.example"}).start_loader);
  EXPECT_EQ(fetcher_->fetches("same.example"), 2);
  EXPECT_EQ(changes_, 1);
  fetcher_->answer("same.example", tiny_png(9));
  clock_->advance(30 * kDay);
  sync_and_load({"same.example"});
  EXPECT_EQ(changes_, 2);
}

TEST_F(SiteIconStoreTest, TheBrowserExtensionsSymbols) {
  const Bytes png = tiny_png(3);
  // Asking the browser holds the host back from fetching for four seconds.
  EXPECT_TRUE(store_->site_icon_should_ask_browser("tab.example"));
  EXPECT_FALSE(sync({"tab.example"}).start_loader);
  clock_->advance(milliseconds(4'001));
  // Queued now; the browser's picture arrives before the loader takes the host.
  fetcher_->hold();
  ASSERT_TRUE(sync({"busy.example"}).start_loader);
  fetcher_->wait_until_fetching();
  EXPECT_FALSE(sync({"tab.example"}).start_loader);
  EXPECT_TRUE(store_->site_icon_keep_from_browser("tab.example", png));
  fetcher_->release();
  store_->wait_for_loader();
  EXPECT_EQ(fetcher_->fetches("tab.example"), 0);
  EXPECT_EQ(as_map(sync({"tab.example"}))["tab.example"], url(png));
  EXPECT_FALSE(store_->site_icon_should_ask_browser("tab.example"));
  const int heard = changes_;

  const struct {
    std::string host;
    Bytes picture;
  } refused[] = {{"Tab.example", png}, {"svg.example", Bytes{'<', 's', 'v', 'g'}}, {"big.example", Bytes(262'145, 0)}};
  for (const auto& r : refused) EXPECT_FALSE(store_->site_icon_keep_from_browser(r.host, r.picture)) << r.host;
  EXPECT_FALSE(store_->site_icon_should_ask_browser("bad_host.example"));

  // The browser gave up: the page hears of it and may ask again, now queuing the host.
  EXPECT_TRUE(store_->site_icon_should_ask_browser("gone.example"));
  store_->site_icon_browser_request_ended("gone.example");
  store_->site_icon_browser_request_ended("gone.example");
  EXPECT_EQ(changes_, heard + 1);
  EXPECT_TRUE(sync_and_load({"gone.example"}).start_loader);
}

}  // namespace
}  // namespace qm
