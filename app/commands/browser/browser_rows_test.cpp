#include "app/commands/browser/browser_rows.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/bridge/note_browser.h"
#include "core/settings/app_settings.h"

namespace qm::app {
namespace {

ConnectionRecords::value_type connection(std::uint64_t id, std::string key, std::optional<browser_protocol::Sites> sites) {
  ConnectionEntry entry;
  entry.browser_key = std::move(key);
  entry.extension_version = "1.4.0";
  entry.sites = std::move(sites);
  return {id, std::move(entry)};
}

std::vector<std::string> names(const std::vector<BrowserRow>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(row.name);
  return out;
}

TEST(BrowserRows, SortedBySupportThenByNameInAnyCase) {
  AppSettings settings;
  settings.browser_seen["vivaldi.exe"] = BrowserSeen{"Vivaldi", 1'700'000'000, "1.2.0", {}};
  const std::vector<StartMenuBrowser> start_menu = {{"firefox.exe", "Firefox", "C:\\f.exe"}, {"brave.exe", "brave", "C:\\b.exe"}};
  const auto rows = browser_rows(start_menu, {connection(1, "example.exe", std::nullopt)}, settings);
  EXPECT_EQ(names(rows), (std::vector<std::string>{"brave", "Vivaldi", "Firefox", "Example"}));
  // Known only from the browsers seen: not installed, its stored name, time and version.
  EXPECT_FALSE(rows[1].installed);
  EXPECT_EQ(rows[1].last_connected, 1'700'000'000);
  EXPECT_EQ(rows[1].extension_version, "1.2.0");
  // A connection of a browser nobody registered: named from its key, connected, not served.
  EXPECT_EQ(rows[3].support, BrowserSupport::kUnsupported);
  EXPECT_EQ(rows[3].extension, ExtensionState::kConnected);
  EXPECT_FALSE(rows[3].installed);
  // A name that is a prefix of another comes first; equal names keep key order.
  const auto tied = browser_rows({{"opera.exe", "Chrome", ""}, {"chrome.exe", "Chrome", ""}, {"msedge.exe", "Chrome Beta", ""}},
                                 {}, AppSettings{});
  EXPECT_EQ(tied[0].key, "chrome.exe");
  EXPECT_EQ(tied[1].key, "opera.exe");
  EXPECT_EQ(tied[2].key, "msedge.exe");
}

TEST(BrowserRows, TwoProfilesMakeOneRowWithTheUnionOfTheirSites) {
  AppSettings settings;
  settings.browser_seen["chrome.exe"] = BrowserSeen{"Chrome", 1'700'000'000, "1.3.0", {}};
  const auto rows = browser_rows(
      {{"chrome.exe", "Google Chrome", "C:\\c.exe"}},
      {connection(1, "chrome.exe", browser_protocol::Sites{{"mail.example.com", "github.com"}, false, false}),
       connection(2, "chrome.exe", browser_protocol::Sites{{"github.com", "docs.example.com"}, true, true}),
       connection(3, "", std::nullopt)},
      settings);
  ASSERT_EQ(rows.size(), 1u);
  const BrowserRow& row = rows[0];
  EXPECT_EQ(row.name, "Google Chrome");
  EXPECT_EQ(row.profiles, 2u);
  EXPECT_EQ(row.extension, ExtensionState::kConnected);
  EXPECT_EQ(row.last_connected, std::nullopt);
  EXPECT_EQ(row.extension_version, "1.4.0");
  EXPECT_EQ(row.sites, (std::vector<std::string>{"docs.example.com", "github.com", "mail.example.com"}));
  EXPECT_TRUE(row.all_sites);
  EXPECT_EQ(row.incognito_allowed, true);
  EXPECT_EQ(browser_row_json(row)["lastConnected"], nullptr);
}

TEST(BrowserNameFromKey, TheKeyWithoutExeAndItsFirstLetterUpperCase) {
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"chrome.exe", "Chrome"}, {"example.exe", "Example"}, {".exe", ""}, {"", ""}, {"msedge", "Msedge"}, {"7zip.exe", "7zip"}};
  for (const auto& [key, name] : rows) EXPECT_EQ(browser_name_from_key(key), name) << key;
}

}  // namespace
}  // namespace qm::app
