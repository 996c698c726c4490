#include <algorithm>

#include <gtest/gtest.h>

#include "core/store/clips/clip_sources.h"
#include "core/store/sqlite_clip_store.h"
#include "core/store/testing/source_clips.h"
#include "testing/log_capture.h"

namespace qm {
namespace {

using testing::SourceClip;

class ClipSourcesTest : public ::testing::Test {
 protected:
  std::string add(SourceClip clip) { return testing::add_source_clip(s_, clip); }
  SqlValue foreign_seal(std::string_view text) { return SqlValue::blob(other_.encrypt_text(text).value()); }

  testing::OpenStore s_;
  ContentCipher other_{MasterKey::random()};
};

TEST_F(ClipSourcesTest, RecentAppsComeFromTheNewest500ClipsWithTheirNewestPath) {
  add({.content = "too old", .app = "Old", .exe = "C:\\old.exe", .at = 1});
  add({.content = "word with path", .app = "Word", .exe = "C:\\Office\\Word.exe", .at = 2});
  for (TimeMs at = 3; at <= 600; ++at) {
    bool even = at % 2 == 0;
    add({.content = "clip " + std::to_string(at),
         .app = even ? "Word" : "Excel",
         .exe = even ? std::nullopt : std::optional<std::string>("D:\\excel.exe"),
         .at = at});
  }
  add({.content = "empty name", .app = "", .exe = "E:\\x.exe", .at = 601});
  add({.content = "no name", .at = 602});

  struct Case {
    std::uint64_t limit;
    std::vector<RecentSourceApp> expected;
  } cases[] = {
      {0, {}},
      {1, {{"Word", "C:\\Office\\Word.exe"}}},
      {30, {{"Word", "C:\\Office\\Word.exe"}, {"Excel", "D:\\excel.exe"}}},
      {UINT64_MAX, {{"Word", "C:\\Office\\Word.exe"}, {"Excel", "D:\\excel.exe"}}},
  };
  for (const auto& c : cases) {
    auto apps = s_.store().recent_source_apps(c.limit);
    ASSERT_TRUE(apps) << apps.error().text();
    EXPECT_EQ(*apps, c.expected) << c.limit;
  }
}

TEST_F(ClipSourcesTest, RecentAppsOfAnEmptyStoreAndOfAProgramWithoutPath) {
  EXPECT_TRUE(s_.store().recent_source_apps(30).value().empty());
  add({.content = "a", .app = "Notepad", .at = 5});
  EXPECT_EQ(s_.store().recent_source_apps(30).value(), (std::vector<RecentSourceApp>{{"Notepad", std::nullopt}}));
}

TEST_F(ClipSourcesTest, RecentClipSourcesLeaveOutRowsOfAnUnknownKindButCountThem) {
  std::vector<std::string> ids;
  for (TimeMs at = 1; at <= 12; ++at)
    ids.push_back(add({.content = "c" + std::to_string(at), .app = "App" + std::to_string(at), .at = at}));
  s_.exec("UPDATE clips SET type = 7 WHERE id = ?", {SqlValue::text(ids[11])});
  s_.exec("UPDATE clips SET type = -1 WHERE id = ?", {SqlValue::text(ids[9])});

  auto five = s_.store().recent_clip_sources(5).value();
  std::vector<std::string> apps;
  for (const auto& source : five) apps.push_back(source.app.value_or("-"));
  EXPECT_EQ(apps, (std::vector<std::string>{"App11", "App9", "App8"}));
  EXPECT_EQ(s_.store().recent_clip_sources(12).value().size(), 10u);
  EXPECT_TRUE(s_.store().recent_clip_sources(0).value().empty());
}

TEST_F(ClipSourcesTest, RecentClipSourcesCarryAppPathSiteAndTime) {
  add({.content = "page", .app = "Chrome", .exe = "C:\\chrome.exe", .site = "mail.example.com", .at = 20});
  std::string far = add({.content = "far future", .at = 10});
  s_.exec("UPDATE clips SET created_at = ? WHERE id = ?", {SqlValue::integer(kLatestTime + 1), SqlValue::text(far)});
  std::string plain = add({.content = "plain", .app = "Notepad", .at = 5});
  // A site blob without its key is no site.
  s_.exec("UPDATE clips SET source_site = ? WHERE id = ?", {foreign_seal("ignored.example"), SqlValue::text(plain)});

  auto sources = s_.store().recent_clip_sources(500).value();
  ASSERT_EQ(sources.size(), 3u);
  EXPECT_EQ(sources[0], (ClipSource{std::nullopt, std::nullopt, std::nullopt, 0}));  // out of range: 1970
  EXPECT_EQ(sources[1], (ClipSource{"Chrome", "C:\\chrome.exe", "mail.example.com", 20}));
  EXPECT_EQ(sources[2], (ClipSource{"Notepad", std::nullopt, std::nullopt, 5}));
}

TEST_F(ClipSourcesTest, AnUndecryptableSiteIsDecryptedOnceAndGivesNoSite) {
  std::string a = add({.content = "a", .site = "mail.example.com", .at = 1});
  std::string b = add({.content = "b", .site = "mail.example.com", .at = 2});
  add({.content = "c", .site = "other.example", .at = 3});
  for (const auto& id : {a, b})
    s_.exec("UPDATE clips SET source_site = ? WHERE id = ?", {foreign_seal("mail.example.com"), SqlValue::text(id)});

  testing::LogCapture log;
  auto sources = s_.store().recent_clip_sources(500).value();
  ASSERT_EQ(sources.size(), 3u);
  EXPECT_EQ(sources[0].site, "other.example");
  EXPECT_EQ(sources[1].site, std::nullopt);
  EXPECT_EQ(sources[2].site, std::nullopt);
  auto lines = log.lines();
  auto warnings = std::count_if(lines.begin(), lines.end(), [](const testing::LogLine& line) {
    return line.message.find("cannot decrypt its website") != std::string::npos;
  });
  EXPECT_EQ(warnings, 1);
  EXPECT_TRUE(log.has(spdlog::level::warn,
                      "clip " + b + ": cannot decrypt its website (crypto: authentication failed); left out"));
}

}  // namespace
}  // namespace qm
