#include "core/capture/run_end_note.h"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "base/json/parse.h"
#include "base/json/read.h"
#include "base/json/write.h"
#include "core/settings/app_settings.h"

namespace qm {

namespace {

struct RunEndName {
  RunEnd end;
  std::string_view json;
  std::string_view debug;
};
constexpr std::array<RunEndName, 4> kRunEndNames{{
    {RunEnd::Running, "running", "Running"},
    {RunEnd::Quit, "quit", "Quit"},
    {RunEnd::SignOut, "signOut", "SignOut"},
    {RunEnd::SystemEnd, "systemEnd", "SystemEnd"},
}};

std::optional<RunEnd> run_end_of_json(std::string_view text) {
  for (const auto& name : kRunEndNames)
    if (name.json == text) return name.end;
  return std::nullopt;
}

std::string fraction_text(std::uint32_t nanos) {
  if (nanos == 0) return "";
  if (nanos % 1'000'000 == 0) return fmt::format(".{:03}", nanos / 1'000'000);
  if (nanos % 1'000 == 0) return fmt::format(".{:06}", nanos / 1'000);
  return fmt::format(".{:09}", nanos);
}

// The instants a note's "at" can name in UTC: years 0000 to 9999.
constexpr std::int64_t kFirstNoteSecond = -62'167'219'200;  // 0000-01-01T00:00:00Z
constexpr std::int64_t kLastNoteSecond = 253'402'300'799;   // 9999-12-31T23:59:59Z

struct CivilDate {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// The proleptic Gregorian date of a day counted from 1970-01-01.
CivilDate civil_from_days(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned day = doy - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2), month, day};
}

// The date and the time of day, with four year digits whatever the year.
std::string time_text(UtcInstant at, char separator) {
  const std::int64_t days = at.seconds >= 0 ? at.seconds / 86400 : -((-at.seconds + 86399) / 86400);
  const std::int64_t second_of_day = at.seconds - days * 86400;
  const CivilDate date = civil_from_days(days);
  return fmt::format("{:04}-{:02}-{:02}{}{:02}:{:02}:{:02}", date.year, date.month, date.day, separator,
                     second_of_day / 3600, second_of_day / 60 % 60, second_of_day % 60);
}

// Instants in order; whole seconds moved keep the fraction, so no year overflows.
std::pair<std::int64_t, std::uint32_t> order_key(UtcInstant at) { return {at.seconds, at.nanos}; }
std::pair<std::int64_t, std::uint32_t> order_key(UtcInstant at, std::int64_t plus_seconds) {
  return {at.seconds + plus_seconds, at.nanos};
}

StartDecision from_system_log(const PreviousRun& note, const ClearMoments& moments, const SystemEndLookup& last_end) {
  auto unknown = [](const std::string& why) {
    return StartDecision{fmt::format("unknown whether Windows shut down or restarted: {}", why), true};
  };
  auto entry = last_end ? last_end() : std::unexpected(std::string("the System log could not be read"));
  if (!entry) return unknown(entry.error());
  const auto t = order_key(entry->at);
  const bool unexpected = entry->kind == SystemEndEntry::Kind::Unexpected;
  const bool counted = unexpected ? t >= order_key(note.at, -300)
                                  : (t >= order_key(note.at, -1800) && t <= order_key(note.at, 300));
  if (!counted)
    return unknown(fmt::format("the newest end in the event log ({}) is not the one at {}", log_time_text(entry->at),
                               log_time_text(note.at)));
  if (entry->kind == SystemEndEntry::Kind::Restart) return {"Windows restarted", moments.restart};
  return {"Windows shut down", moments.shutdown};
}

}  // namespace

std::string_view run_end_json_value(RunEnd end) { return kRunEndNames[static_cast<std::size_t>(end)].json; }
std::string_view run_end_debug_name(RunEnd end) { return kRunEndNames[static_cast<std::size_t>(end)].debug; }

std::string note_time_text(UtcInstant at) {
  return time_text(at, 'T') + fraction_text(at.nanos) + "Z";
}

std::string log_time_text(UtcInstant at) {
  return time_text(at, ' ') + fraction_text(at.nanos) + " UTC";
}

std::string write_run_end_note_text(const PreviousRun& note) {
  std::string out = "{\n";
  out += "  \"end\": " + json::write_compact(json::Json(std::string(run_end_json_value(note.end))));
  out += ",\n  \"at\": " + json::write_compact(json::Json(note_time_text(note.at)));
  if (note.version) out += ",\n  \"version\": " + json::write_compact(json::Json(*note.version));
  out += "\n}";
  return out;
}

std::optional<RunEnd> parse_run_end(const json::Node& node) {
  if (node.kind == json::Kind::String) return run_end_of_json(node.text);
  if (node.kind != json::Kind::Object || node.members.size() != 1) return std::nullopt;
  if (!node.members.front().value.is_null()) return std::nullopt;
  return run_end_of_json(node.members.front().name);
}

std::optional<PreviousRun> read_run_end_note(std::string_view text) {
  auto node = json::parse(text, {.positions = false});
  if (!node) return std::nullopt;
  json::RecordReader reader(*node, "struct PreviousRun", {"end", "at", "version"});
  if (!reader || reader.require({0, 1})) return std::nullopt;
  if (reader.from_array() && node->items.size() > 3) return std::nullopt;
  PreviousRun note;
  for (const auto& field : reader.fields()) {
    const json::Node& value = *field.value;
    if (field.index == 0) {
      auto end = parse_run_end(value);
      if (!end) return std::nullopt;
      note.end = *end;
    } else if (field.index == 1) {
      if (value.kind != json::Kind::String) return std::nullopt;
      auto at = parse_rfc3339_exact(value.text);
      // An offset can carry a date out of the years UTC can write.
      if (!at || at->seconds < kFirstNoteSecond || at->seconds > kLastNoteSecond) return std::nullopt;
      note.at = *at;
    } else {
      auto version = json::read_optional(value, json::read_string);
      if (!version) return std::nullopt;
      note.version = std::move(*version);
    }
  }
  return note;
}

std::string previous_run_debug(const std::optional<PreviousRun>& note) {
  if (!note) return "None";
  const std::string version =
      note->version ? "Some(" + json::write_compact(json::Json(*note->version)) + ")" : std::string("None");
  return fmt::format("Some(PreviousRun {{ end: {}, at: {}, version: {} }})", run_end_debug_name(note->end),
                     note_time_text(note->at), version);
}

StartDecision decide_at_start(const std::optional<PreviousRun>& note, std::string_view version,
                              const std::optional<ClearMoments>& moments, const SystemEndLookup& last_end) {
  const ClearMoments m = moments.value_or(ClearMoments{false, false, false, false, false});
  const StartDecision without_note{"the previous run ended without a note", m.quit || m.shutdown || m.restart};
  if (!note) return without_note;
  switch (note->end) {
    case RunEnd::Running:
      if (!note->version || *note->version == version) return without_note;
      return {fmt::format("Quillmere was updated from {}", *note->version), false};
    case RunEnd::Quit:
      return {"Quillmere was quit", m.quit};
    case RunEnd::SignOut:
      return {"the user signed out", m.lock_or_sign_out};
    case RunEnd::SystemEnd:
      if (!m.shutdown && !m.restart) return {"neither shutting down nor restarting is checked", false};
      if (m.shutdown && m.restart) return {"Windows shut down or restarted", true};
      return from_system_log(*note, m, last_end);
  }
  return without_note;
}

}  // namespace qm
