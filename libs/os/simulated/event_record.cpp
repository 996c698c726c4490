#include "os/simulated/event_record.h"

#include <array>
#include <string_view>

#include <fmt/format.h>

namespace qm::os {

namespace {

struct ChoiceWords {
  ShutdownChoice choice;
  std::string_view english;
  std::string_view german;
};

// The shutdown type as the system writes it into param5.
constexpr std::array<ChoiceWords, 3> kTypeWords = {{
    {ShutdownChoice::kRestart, "restart", "Neu starten"},
    {ShutdownChoice::kShutdown, "shutdown", "Herunterfahren"},
    {ShutdownChoice::kPowerOff, "power off", "Ausschalten"},
}};

std::string_view type_word(ShutdownChoice choice, LogLanguage language) {
  for (const auto& w : kTypeWords)
    if (w.choice == choice) return language == LogLanguage::kGerman ? w.german : w.english;
  return {};
}

// Markup characters as entities; quotes too inside attribute values.
std::string escaped(std::string_view text, bool in_attribute = false) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\'': out += in_attribute ? "&apos;" : "'"; break;
      case '"': out += in_attribute ? "&quot;" : "\""; break;
      default: out += c;
    }
  }
  return out;
}

// As the service writes times: UTC with seven fraction digits.
std::string system_time(TimeMs at) {
  return format_utc(at, "%Y-%m-%dT%H:%M:%S") + fmt::format(".{:03}0000Z", ((at % 1000) + 1000) % 1000);
}

}  // namespace

EventRecord planned_shutdown_record(TimeMs at, ShutdownChoice choice, LogLanguage language, const std::string& computer,
                                    const std::string& user) {
  const bool german = language == LogLanguage::kGerman;
  EventRecord record;
  record.provider = "User32";
  record.event_id = 1074;
  record.created = at;
  record.data = {
      {"param1", fmt::format("C:\\Windows\\System32\\RuntimeBroker.exe ({})", computer)},
      {"param2", computer},
      {"param3", german ? "Andere (nicht geplant)" : "Other (Unplanned)"},
      {"param4", "0x0"},
      {"param5", std::string(type_word(choice, language))},
      {"param6", ""},
      {"param7", fmt::format("{}\\{}", computer, user)},
  };
  return record;
}

EventRecord unexpected_shutdown_record(TimeMs at, TimeMs went_down) {
  EventRecord record;
  record.provider = "EventLog";
  record.event_id = 6008;
  record.created = at;
  record.data = {{"", format_utc(went_down, "%H:%M:%S")}, {"", format_utc(went_down, "%Y-%m-%d")}, {"", ""}, {"", ""},
                 {"", "0"}, {"", ""}, {"", ""}};
  return record;
}

std::string render_event_xml(const EventRecord& record, std::uint64_t record_id, const std::string& computer) {
  const char q = record.quote;
  auto attr = [q](std::string_view name, std::string_view value) {
    return fmt::format(" {}={}{}{}", name, q, escaped(value, true), q);
  };
  std::string xml = "<Event xmlns=" + std::string(1, q) + "http://schemas.microsoft.com/win/2004/08/events/event" + q + ">";
  xml += "<System><Provider" + attr("Name", record.provider) + "/>";
  xml += "<EventID" + attr("Qualifiers", "32768") + ">" + std::to_string(record.event_id) + "</EventID>";
  xml += "<Version>0</Version><Level>4</Level><Task>0</Task><Opcode>0</Opcode><Keywords>0x8080000000000000</Keywords>";
  xml += "<TimeCreated" + attr("SystemTime", system_time(record.created)) + "/>";
  xml += "<EventRecordID>" + std::to_string(record_id) + "</EventRecordID><Correlation/>";
  xml += "<Execution" + attr("ProcessID", "1196") + attr("ThreadID", "1200") + "/>";
  xml += "<Channel>" + escaped(record.channel) + "</Channel><Computer>" + escaped(computer) + "</Computer>";
  xml += "<Security" + attr("UserID", "S-1-5-18") + "/></System><EventData>";
  for (const auto& d : record.data) {
    xml += d.name.empty() ? "<Data>" : "<Data" + attr("Name", d.name) + ">";
    xml += escaped(d.value) + "</Data>";
  }
  xml += "</EventData></Event>";
  return xml;
}

}  // namespace qm::os
