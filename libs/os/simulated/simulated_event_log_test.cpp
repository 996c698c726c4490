#include "os/simulated/simulated_event_log.h"

#include <gtest/gtest.h>

#include "base/utf16.h"
#include "os/simulated/desktop.h"
#include "os/simulated/event_filter.h"
#include "os/system_errors.h"

namespace qm::os {
namespace {

constexpr std::string_view kShutdowns =
    "*[System[(Provider[@Name='User32'] and EventID=1074) or (Provider[@Name='EventLog'] and EventID=6008)]]";
constexpr TimeMs kMarch1 = 1709280930123;  // 2024-03-01T08:15:30.123Z

class EventLogTest : public ::testing::Test {
 protected:
  SimulatedEventLog& log() { return desktop_.event_log(); }
  std::string render(EvtHandle event) {
    auto size = log().evt_render(event, kEvtRenderEventXml, {});
    EXPECT_FALSE(size);
    EXPECT_EQ(size.error().code, kErrorInsufficientBuffer);
    std::vector<std::uint8_t> buffer(size.error().buffer_used);
    EXPECT_EQ(*log().evt_render(event, kEvtRenderEventXml, buffer), buffer.size());
    std::u16string units = utf16_from_le_bytes(buffer);
    EXPECT_EQ(units.back(), u'\0') << "with its NUL";
    units.pop_back();
    return utf8_from_utf16(units);
  }
  std::vector<std::string> providers_of(std::string_view query, std::uint32_t flags) {
    auto results = log().evt_query("System", query, flags);
    EXPECT_TRUE(results);
    std::vector<std::string> seen;
    while (auto events = log().evt_next(*results, 10, 2000)) {
      for (EvtHandle e : *events) {
        std::string xml = render(e);
        auto at = xml.find("Provider Name='") + 15;
        auto id = xml.find("'32768'>") + 8;
        seen.push_back(xml.substr(at, xml.find('\'', at) - at) + " " + xml.substr(id, xml.find("</EventID>") - id));
        log().evt_close(e);
      }
    }
    log().evt_close(*results);
    return seen;
  }

  Desktop desktop_;
};

TEST_F(EventLogTest, PlannedShutdownsAreWrittenAsUser32WritesThemInTheSystemsLanguage) {
  desktop_.set_current_user("anna");
  log().record_planned_shutdown(kMarch1, ShutdownChoice::kRestart, LogLanguage::kEnglish);
  log().record_planned_shutdown(kMarch1 + 1000, ShutdownChoice::kPowerOff, LogLanguage::kGerman);
  auto results = log().evt_query("System", "*", kEvtQueryChannelPath);
  ASSERT_TRUE(results);
  auto events = log().evt_next(*results, 2, 2000);
  ASSERT_TRUE(events);
  ASSERT_EQ(events->size(), 2u);
  std::string english = render((*events)[0]);
  EXPECT_NE(english.find("<Provider Name='User32'/><EventID Qualifiers='32768'>1074</EventID>"), std::string::npos);
  EXPECT_NE(english.find("<TimeCreated SystemTime='2024-03-01T08:15:30.1230000Z'/>"), std::string::npos);
  EXPECT_NE(english.find("<Data Name='param5'>restart</Data>"), std::string::npos);
  EXPECT_NE(english.find("<Data Name='param7'>QUILLMERE-PC\\anna</Data>"), std::string::npos);
  EXPECT_NE(render((*events)[1]).find("<Data Name='param5'>Ausschalten</Data>"), std::string::npos);
  EXPECT_EQ(log().evt_next(*results, 1, 2000).error(), kErrorNoMoreItems);
  for (EvtHandle e : *events) EXPECT_TRUE(log().evt_close(e));
  EXPECT_TRUE(log().evt_close(*results));
  EXPECT_EQ(log().open_handles(), 0u);
}

TEST_F(EventLogTest, QueriesSelectByProviderAndIdNewestFirstWhenReversed) {
  log().record_planned_shutdown(kMarch1, ShutdownChoice::kShutdown, LogLanguage::kEnglish);
  log().write({.provider = "Kernel-Power", .event_id = 41, .created = kMarch1 + 1});
  log().write({.provider = "User32", .event_id = 1075, .created = kMarch1 + 2});
  log().record_unexpected_shutdown(kMarch1 + 3, kMarch1 - 60000);
  log().write({.channel = "Application", .provider = "User32", .event_id = 1074, .created = kMarch1 + 4});
  EXPECT_EQ(providers_of(kShutdowns, kEvtQueryChannelPath | kEvtQueryReverseDirection),
            (std::vector<std::string>{"EventLog 6008", "User32 1074"}));
  EXPECT_EQ(providers_of(kShutdowns, kEvtQueryChannelPath), (std::vector<std::string>{"User32 1074", "EventLog 6008"}));
  EXPECT_EQ(providers_of("*[System[EventID=41]]", kEvtQueryChannelPath), (std::vector<std::string>{"Kernel-Power 41"}));
}

TEST_F(EventLogTest, BadQueriesAndChannelsAreRefused) {
  EXPECT_EQ(log().evt_query("Setup", "*", kEvtQueryChannelPath).error(), kErrorEvtChannelNotFound);
  EXPECT_EQ(log().evt_query("System", "*[System[EventID=]]", kEvtQueryChannelPath).error(), kErrorEvtInvalidQuery);
  EXPECT_EQ(log().evt_query("System", "*", 0).error(), kErrorInvalidParameter);
  log().fail_query(kErrorAccessDenied);
  EXPECT_EQ(log().evt_query("System", "*", kEvtQueryChannelPath).error(), kErrorAccessDenied);
}

TEST_F(EventLogTest, AResultSetKeepsTheRecordsItWasMadeOf) {
  log().record_unexpected_shutdown(kMarch1, kMarch1 - 1);
  auto results = log().evt_query("System", kShutdowns, kEvtQueryChannelPath);
  log().clear("System");
  log().record_unexpected_shutdown(kMarch1 + 5, kMarch1);
  auto events = log().evt_next(*results, 5, 2000);
  ASSERT_TRUE(events);
  ASSERT_EQ(events->size(), 1u);
  EXPECT_NE(render(events->front()).find("2024-03-01T08:15:30.1230000Z"), std::string::npos);
}

TEST(EventFilter, ReadsTheStructuredQuerySubset) {
  EventRecord user32{.provider = "User32", .event_id = 1074};
  EventRecord eventlog{.provider = "EventLog", .event_id = 6008};
  struct Case {
    std::string_view query;
    bool valid, user32, eventlog;
  } cases[] = {
      {kShutdowns, true, true, true},
      {"*", true, true, true},
      {"*[System[Provider[@Name=\"User32\"]]]", true, true, false},
      {"*[System[EventID=6008 or EventID=1]]", true, false, true},
      {"*[System[Provider[@Name='User32'] and EventID=6008]]", true, false, false},
      {"*[System[(EventID=1074]]", false, false, false},
      {"*[System[Level=2]]", false, false, false},
      {"*[System[EventID=1074]] trailing", false, false, false},
      {"Event/System", false, false, false},
  };
  for (const auto& c : cases) {
    auto filter = parse_event_filter(c.query);
    ASSERT_EQ(filter.has_value(), c.valid) << c.query;
    if (!filter) continue;
    EXPECT_EQ((*filter)(user32), c.user32) << c.query;
    EXPECT_EQ((*filter)(eventlog), c.eventlog) << c.query;
  }
}

}  // namespace
}  // namespace qm::os
