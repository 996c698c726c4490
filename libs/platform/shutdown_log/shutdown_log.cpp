#include "platform/shutdown_log/shutdown_log.h"

#include <optional>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "base/expected_macros.h"
#include "base/utf16.h"
#include "base/utf8.h"
#include "os/event_log.h"
#include "os/system_errors.h"

namespace qm::platform {

namespace {

constexpr std::string_view kChannel = "System";
constexpr std::string_view kQuery =
    "*[System[(Provider[@Name='User32'] and EventID=1074) or (Provider[@Name='EventLog'] and EventID=6008)]]";
constexpr std::uint32_t kNextTimeoutMs = 2000;

// Closes a handle of the event log calls on every way out; a failed close is ignored.
struct EvtHandleCloser {
  os::EventLog& log;
  os::EvtHandle handle;
  ~EvtHandleCloser() { (void)log.evt_close(handle); }
};

// A text in double quotes, with quotes, backslashes and control characters escaped.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(c));
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The newest matching event, rendered as XML.
std::expected<std::string, std::string> newest_event_xml(os::EventLog& log, os::EvtHandle query) {
  auto events = log.evt_next(query, 1, kNextTimeoutMs);
  if (!events)
    return std::unexpected(fmt::format("no shutdown or restart in the System log: {}", os::system_error_text(events.error())));
  if (events->empty()) return std::unexpected(std::string("no shutdown or restart in the System log"));
  EvtHandleCloser close_event{log, events->front()};
  auto sized = log.evt_render(events->front(), os::kEvtRenderEventXml, {});
  const std::uint32_t bytes = sized ? *sized : sized.error().buffer_used;
  if (bytes == 0) return std::unexpected(std::string("the shutdown event could not be read"));
  std::vector<char16_t> buffer((bytes + 1) / sizeof(char16_t));
  std::span<std::uint8_t> raw(reinterpret_cast<std::uint8_t*>(buffer.data()), buffer.size() * sizeof(char16_t));
  if (auto rendered = log.evt_render(events->front(), os::kEvtRenderEventXml, raw); !rendered)
    return std::unexpected(
        fmt::format("the shutdown event could not be read: {}", os::system_error_text(rendered.error().code)));
  return utf8_from_utf16(up_to_first_zero({buffer.data(), buffer.size()}));
}

// SystemTime in the TimeCreated element's tag, whichever quote it uses.
std::optional<TimeMs> created_time(std::string_view xml) {
  auto start = xml.find("<TimeCreated");
  if (start == std::string_view::npos) return std::nullopt;
  auto end = xml.find('>', start);
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view tag = xml.substr(start, end - start);
  auto name = tag.find("SystemTime=");
  if (name == std::string_view::npos) return std::nullopt;
  std::size_t quote_at = name + std::string_view("SystemTime=").size();
  if (quote_at >= tag.size()) return std::nullopt;
  const char quote = tag[quote_at];
  auto close = tag.find(quote, quote_at + 1);
  if (close == std::string_view::npos) return std::nullopt;
  auto time = parse_rfc3339(tag.substr(quote_at + 1, close - quote_at - 1));
  if (!time) return std::nullopt;
  return *time;
}

// The EventID element's text, trimmed; none without a complete element.
std::optional<std::string_view> event_id(std::string_view xml) {
  auto start = xml.find("<EventID");
  if (start == std::string_view::npos) return std::nullopt;
  auto open_end = xml.find('>', start);
  if (open_end == std::string_view::npos) return std::nullopt;
  auto close = xml.find("</EventID>", open_end);
  if (close == std::string_view::npos) return std::nullopt;
  return trim_unicode(xml.substr(open_end + 1, close - open_end - 1));
}

std::expected<ShutdownKind, std::string> kind_of(std::string_view xml) {
  auto id = event_id(xml);
  if (id == "6008") return UnexpectedShutdown{};
  if (id != "1074") return std::unexpected(fmt::format("unexpected event {}", id ? "Some(" + quoted(*id) + ")" : "None"));
  auto type_text = shutdown_type_text(xml);
  if (!type_text) return std::unexpected(std::string("the shutdown event has no type"));
  auto type = shutdown_kind_from_text(*type_text);
  if (!type) return std::unexpected("unknown shutdown type " + quoted(*type_text));
  return PlannedShutdown{*type};
}

}  // namespace

std::expected<ShutdownEvent, std::string> read_last_shutdown(os::EventLog& log) {
  QM_ASSIGN_OR_RETURN(const os::EvtHandle query,
                      log.evt_query(kChannel, kQuery, os::kEvtQueryChannelPath | os::kEvtQueryReverseDirection),
                      [](std::uint32_t error) {
                        return fmt::format("the System log could not be read: {}", os::system_error_text(error));
                      });
  auto xml = [&] {
    EvtHandleCloser close_query{log, query};
    return newest_event_xml(log, query);
  }();
  QM_TRY(xml);
  auto time = created_time(*xml);
  if (!time) return std::unexpected(std::string("the shutdown event has no time"));
  QM_ASSIGN_OR_RETURN(const ShutdownKind kind, kind_of(*xml));
  return ShutdownEvent{*time, kind};
}

}  // namespace qm::platform
