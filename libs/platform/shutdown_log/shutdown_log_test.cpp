#include "platform/shutdown_log/shutdown_log.h"

#include <functional>

#include <gtest/gtest.h>

#include "base/utf16.h"
#include "os/simulated/desktop.h"
#include "os/simulated/event_record.h"
#include "os/simulated/simulated_event_log.h"
#include "os/system_errors.h"

namespace qm::platform {
namespace {

constexpr TimeMs kMarch1 = 1709280930123;  // 2024-03-01T08:15:30.123Z
constexpr PlannedShutdown kRestart{ShutdownType::kRestart};
constexpr PlannedShutdown kShutdown{ShutdownType::kShutdown};

using os::LogLanguage;
using os::ShutdownChoice;

// A planned shutdown entry whose type word is `type`, as found in the log.
os::EventRecord planned_with_type(TimeMs at, std::string type) {
  os::EventRecord record =
      os::planned_shutdown_record(at, ShutdownChoice::kRestart, LogLanguage::kGerman, "QUILLMERE-PC", "anna");
  for (auto& d : record.data)
    if (d.name == "param5") d.value = std::move(type);
  return record;
}

// A record as the log renders it, its XML cut off right after the first `after`.
os::EventRecord cut_off(os::EventRecord record, std::string_view after) {
  std::string xml = os::render_event_xml(record, 7, "QUILLMERE-PC");
  xml.resize(xml.find(after) + after.size());
  record.xml = utf16_from_utf8(xml);
  return record;
}

// A record whose rendering is the given XML.
os::EventRecord rendered_as(std::string_view xml) {
  os::EventRecord record{.provider = "User32", .event_id = 1074, .created = kMarch1};
  record.xml = utf16_from_utf8(xml);
  return record;
}

class ShutdownLogTest : public ::testing::Test {
 protected:
  os::SimulatedEventLog& log() { return desktop_.event_log(); }
  std::expected<ShutdownEvent, std::string> read() {
    auto answer = read_last_shutdown(log());
    EXPECT_EQ(log().open_handles(), 0u) << "every handle closed";
    return answer;
  }

  os::Desktop desktop_;
};

TEST_F(ShutdownLogTest, TheNewestShutdownEntryGivesItsTimeAndKindInEitherLanguage) {
  struct Case {
    const char* what;
    std::function<void(os::SimulatedEventLog&)> write;
    ShutdownEvent want;
  } cases[] = {
      {"restart from the Start menu, English",
       [](auto& log) { log.record_planned_shutdown(kMarch1, ShutdownChoice::kRestart, LogLanguage::kEnglish); },
       {kMarch1, kRestart}},
      {"shutdown, English",
       [](auto& log) { log.record_planned_shutdown(kMarch1, ShutdownChoice::kShutdown, LogLanguage::kEnglish); },
       {kMarch1, kShutdown}},
      {"power off, English",
       [](auto& log) { log.record_planned_shutdown(kMarch1, ShutdownChoice::kPowerOff, LogLanguage::kEnglish); },
       {kMarch1, kShutdown}},
      {"Neu starten, German",
       [](auto& log) { log.record_planned_shutdown(kMarch1, ShutdownChoice::kRestart, LogLanguage::kGerman); },
       {kMarch1, kRestart}},
      {"Neu starten with a trailing space", [](auto& log) { log.write(planned_with_type(kMarch1, "Neu starten ")); },
       {kMarch1, kRestart}},
      {"Herunterfahren, German",
       [](auto& log) { log.record_planned_shutdown(kMarch1, ShutdownChoice::kShutdown, LogLanguage::kGerman); },
       {kMarch1, kShutdown}},
      {"Ausschalten, German",
       [](auto& log) { log.record_planned_shutdown(kMarch1, ShutdownChoice::kPowerOff, LogLanguage::kGerman); },
       {kMarch1, kShutdown}},
      {"a power loss after a planned restart",
       [](auto& log) {
         log.record_planned_shutdown(kMarch1 - 86400000, ShutdownChoice::kRestart, LogLanguage::kEnglish);
         log.record_unexpected_shutdown(kMarch1, kMarch1 - 60000);
       },
       {kMarch1, UnexpectedShutdown{}}},
      {"a restart after a power loss",
       [](auto& log) {
         log.record_unexpected_shutdown(kMarch1 - 86400000, kMarch1 - 86460000);
         log.record_planned_shutdown(kMarch1, ShutdownChoice::kRestart, LogLanguage::kEnglish);
       },
       {kMarch1, kRestart}},
      {"other entries newer than the shutdown",
       [](auto& log) {
         log.record_planned_shutdown(kMarch1, ShutdownChoice::kShutdown, LogLanguage::kEnglish);
         log.write({.provider = "Kernel-Power", .event_id = 41, .created = kMarch1 + 5000});
         log.write({.provider = "User32", .event_id = 1075, .created = kMarch1 + 6000});
         log.write({.provider = "EventLog", .event_id = 6005, .created = kMarch1 + 7000});
       },
       {kMarch1, kShutdown}},
      {"double quotes throughout",
       [](auto& log) {
         auto record = os::planned_shutdown_record(kMarch1, ShutdownChoice::kRestart, LogLanguage::kEnglish,
                                                   "QUILLMERE-PC", "anna");
         record.quote = '"';
         log.write(record);
       },
       {kMarch1, kRestart}},
      {"a time with an offset",
       [](auto& log) {
         log.write(rendered_as("<Event><System><Provider Name='User32'/><EventID>1074</EventID>"
                               "<TimeCreated SystemTime='2024-03-01T10:15:30.1234567+02:00'/></System><EventData>"
                               "<Data Name='param5'>restart</Data></EventData></Event>"));
       },
       {kMarch1, kRestart}},
      {"white space around the id",
       [](auto& log) {
         log.write(rendered_as("<Event><System><EventID Qualifiers=\"0\">\n  6008 </EventID>"
                               "<TimeCreated SystemTime=\"2024-03-01T08:15:30.123Z\" /></System></Event>"));
       },
       {kMarch1, UnexpectedShutdown{}}},
  };
  for (const auto& c : cases) {
    log().clear("System");
    c.write(log());
    auto answer = read();
    ASSERT_TRUE(answer) << c.what << ": " << answer.error();
    EXPECT_EQ(*answer, c.want) << c.what;
  }
}

TEST_F(ShutdownLogTest, EveryFailureHasItsText) {
  const auto german_restart = [] {
    return os::planned_shutdown_record(kMarch1, ShutdownChoice::kRestart, LogLanguage::kGerman, "QUILLMERE-PC",
                                       "anna");
  };
  struct Case {
    const char* what;
    std::function<void(os::SimulatedEventLog&)> write;
    std::string want;
  } cases[] = {
      {"an empty log", [](auto&) {}, "no shutdown or restart in the System log: No more data is available. (os error 259)"},
      {"only other entries",
       [](auto& log) { log.write({.provider = "Kernel-Power", .event_id = 41, .created = kMarch1}); },
       "no shutdown or restart in the System log: No more data is available. (os error 259)"},
      {"the log cannot be read", [](auto& log) { log.fail_query(os::kErrorAccessDenied); },
       "the System log could not be read: Access is denied. (os error 5)"},
      {"the next event cannot be fetched", [](auto& log) { log.fail_next(os::kErrorTimeout); },
       "no shutdown or restart in the System log: This operation returned because the timeout period expired. (os "
       "error 1460)"},
      {"the service cannot render the entry",
       [&](auto& log) {
         auto record = german_restart();
         record.render_error = os::kErrorInvalidData;
         log.write(record);
       },
       "the shutdown event could not be read"},
      {"a planned entry without param5",
       [&](auto& log) {
         auto record = german_restart();
         std::erase_if(record.data, [](const os::EventData& d) { return d.name == "param5"; });
         log.write(record);
       },
       "the shutdown event has no type"},
      {"a type of its own", [](auto& log) { log.write(planned_with_type(kMarch1, "other")); },
       "unknown shutdown type \"other\""},
      {"a type with quotes in it", [](auto& log) { log.write(planned_with_type(kMarch1, "Neu \"starten\"")); },
       "unknown shutdown type \"Neu \\\"starten\\\"\""},
      {"a record cut off in its time", [&](auto& log) { log.write(cut_off(german_restart(), "SystemTime='2024-03")); },
       "the shutdown event has no time"},
      {"a record cut off before its type", [&](auto& log) { log.write(cut_off(german_restart(), "param4'>0x0")); },
       "the shutdown event has no type"},
      {"a record cut off inside its type", [&](auto& log) { log.write(cut_off(german_restart(), "param5'>Neu st")); },
       "the shutdown event has no type"},
      {"a record without a time",
       [](auto& log) { log.write(rendered_as("<Event><System><EventID>1074</EventID><TimeCreated/></System></Event>")); },
       "the shutdown event has no time"},
      {"a time that is no time",
       [](auto& log) {
         log.write(rendered_as("<Event><System><EventID>6008</EventID>"
                               "<TimeCreated SystemTime='yesterday'/></System></Event>"));
       },
       "the shutdown event has no time"},
      {"an id the query did not ask for",
       [](auto& log) {
         log.write(rendered_as("<Event><System><EventID>41</EventID>"
                               "<TimeCreated SystemTime='2024-03-01T08:15:30Z'/></System></Event>"));
       },
       "unexpected event Some(\"41\")"},
      {"no complete EventID element",
       [](auto& log) {
         log.write(rendered_as("<Event><System><EventID>1074"
                               "<TimeCreated SystemTime='2024-03-01T08:15:30Z'/></System></Event>"));
       },
       "unexpected event None"},
  };
  for (const auto& c : cases) {
    log().clear("System");
    log().fail_query(std::nullopt);
    log().fail_next(std::nullopt);
    c.write(log());
    auto answer = read();
    ASSERT_FALSE(answer) << c.what;
    EXPECT_EQ(answer.error(), c.want) << c.what;
  }
}

TEST_F(ShutdownLogTest, TextThatIsNoValidUtf16IsReadWithReplacements) {
  std::u16string xml = utf16_from_utf8(
      "<Event><System><EventID>1074</EventID><TimeCreated SystemTime='2024-03-01T08:15:30.123Z'/></System>"
      "<EventData><Data Name='param5'>re");
  xml += char16_t(0xD800);  // half of a pair, cut off
  xml += u"start</Data></EventData></Event>";
  os::EventRecord record{.provider = "User32", .event_id = 1074, .created = kMarch1};
  record.xml = xml;
  log().write(record);
  auto answer = read();
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "unknown shutdown type \"re\xEF\xBF\xBDstart\"");
}

}  // namespace
}  // namespace qm::platform
