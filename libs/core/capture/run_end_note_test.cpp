#include "core/capture/run_end_note.h"

#include <gtest/gtest.h>

#include "core/settings/app_settings.h"

namespace qm {
namespace {

// 2026-03-01T18:04:11Z
constexpr std::int64_t kNoteSeconds = 1772388251;

UtcInstant at_seconds(std::int64_t seconds, std::uint32_t nanos = 0) { return {seconds, nanos}; }

TEST(RunEndNote, BytesAreThePrettyFormWithTheFewestFractionDigits) {
  const struct {
    std::uint32_t nanos;
    const char* at;
  } rows[] = {
      {0, "2026-03-01T18:04:11Z"},
      {123'000'000, "2026-03-01T18:04:11.123Z"},
      {123'456'000, "2026-03-01T18:04:11.123456Z"},
      {123'456'700, "2026-03-01T18:04:11.123456700Z"},
      {1, "2026-03-01T18:04:11.000000001Z"},
  };
  for (const auto& row : rows) {
    const PreviousRun note{RunEnd::SignOut, at_seconds(kNoteSeconds, row.nanos), "0.2.3-beta+7"};
    EXPECT_EQ(write_run_end_note_text(note), std::string("{\n  \"end\": \"signOut\",\n  \"at\": \"") + row.at +
                                                 "\",\n  \"version\": \"0.2.3-beta+7\"\n}")
        << row.nanos;
    EXPECT_EQ(read_run_end_note(write_run_end_note_text(note)), note) << "reads back";
  }
  EXPECT_EQ(write_run_end_note_text({RunEnd::Running, at_seconds(kNoteSeconds), std::nullopt}),
            "{\n  \"end\": \"running\",\n  \"at\": \"2026-03-01T18:04:11Z\"\n}");
  // Years before 1000 keep four digits, so the note reads back.
  EXPECT_EQ(note_time_text(at_seconds(-45058143349)), "0542-03-01T17:04:11Z");
  EXPECT_EQ(log_time_text(at_seconds(-62167219200, 5'000'000)), "0000-01-01 00:00:00.005 UTC");
}

TEST(RunEndNote, ReadsTheFormsItAcceptsAndNothingElse) {
  const struct {
    const char* what;
    const char* text;
    std::optional<PreviousRun> want;
  } rows[] = {
      {"quit", R"({"end":"quit","at":"2026-03-01T18:04:11Z","version":"1.0.0"})",
       PreviousRun{RunEnd::Quit, at_seconds(kNoteSeconds), "1.0.0"}},
      {"end as an object, at with an offset",
       R"({"end":{"quit":null},"at":"2026-03-01T18:04:11+01:00"})",
       PreviousRun{RunEnd::Quit, at_seconds(kNoteSeconds - 3600), std::nullopt}},
      {"the array form", R"(["systemEnd","2026-03-01T18:04:11.5Z",null])",
       PreviousRun{RunEnd::SystemEnd, at_seconds(kNoteSeconds, 500'000'000), std::nullopt}},
      {"an extra key", R"({"end":"running","at":"2026-03-01T18:04:11Z","host":"pc"})",
       PreviousRun{RunEnd::Running, at_seconds(kNoteSeconds), std::nullopt}},
      {"white space after", "{\"end\":\"signOut\",\"at\":\"2026-03-01T18:04:11Z\"}\n \t",
       PreviousRun{RunEnd::SignOut, at_seconds(kNoteSeconds), std::nullopt}},
      {"end twice", R"({"end":"quit","end":"quit","at":"2026-03-01T18:04:11Z"})", std::nullopt},
      {"no at", R"({"end":"quit"})", std::nullopt},
      {"no end", R"({"at":"2026-03-01T18:04:11Z"})", std::nullopt},
      {"unknown end", R"({"end":"crashed","at":"2026-03-01T18:04:11Z"})", std::nullopt},
      {"end object with a value", R"({"end":{"quit":1},"at":"2026-03-01T18:04:11Z"})", std::nullopt},
      {"end object with two keys", R"({"end":{"quit":null,"running":null},"at":"2026-03-01T18:04:11Z"})",
       std::nullopt},
      {"at without offset", R"({"end":"quit","at":"2026-03-01T18:04:11"})", std::nullopt},
      {"at a number", R"({"end":"quit","at":1772388251})", std::nullopt},
      {"version a number", R"({"end":"quit","at":"2026-03-01T18:04:11Z","version":3})", std::nullopt},
      {"text after", R"({"end":"quit","at":"2026-03-01T18:04:11Z"} x)", std::nullopt},
      {"cut short", R"({"end":"quit","at":"2026-03-01T18:0)", std::nullopt},
      {"an array too long", R"(["quit","2026-03-01T18:04:11Z",null,1])", std::nullopt},
      {"an early year", R"(["quit","0542-03-01T18:04:11+01:00"])",
       PreviousRun{RunEnd::Quit, at_seconds(-45058143349), std::nullopt}},
      {"before the year 0000 in UTC", R"({"end":"quit","at":"0000-01-01T00:30:00+01:00"})", std::nullopt},
      {"after the year 9999 in UTC", R"({"end":"quit","at":"9999-12-31T23:30:00-01:00"})", std::nullopt},
      {"empty", "", std::nullopt},
      {"two notes run together", "{\"end\":\"quit\",\"at\":\"2026-03-01T18:04:11Z\"}{\"end\":\"running\"",
       std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(read_run_end_note(row.text), row.want) << row.what;
}

TEST(RunEndNote, DebugFormNamesTheNoteAndItsValues) {
  EXPECT_EQ(previous_run_debug(std::nullopt), "None");
  EXPECT_EQ(previous_run_debug(PreviousRun{RunEnd::Quit, at_seconds(kNoteSeconds, 120'000'000), "1.0.0"}),
            R"(Some(PreviousRun { end: Quit, at: 2026-03-01T18:04:11.120Z, version: Some("1.0.0") }))");
}

constexpr ClearMoments kDefaults{};  // shutdown, restart and quit
constexpr ClearMoments kOnlyShutdown{true, false, false, false, false};
constexpr ClearMoments kOnlyRestart{false, true, false, false, false};
constexpr ClearMoments kLockOnly{false, false, true, false, false};
constexpr ClearMoments kNoQuit{true, true, false, false, false};
constexpr ClearMoments kNone{false, false, false, false, false};

using Kind = SystemEndEntry::Kind;

SystemEndLookup entry_at(std::int64_t offset_seconds, Kind kind) {
  return [=]() -> std::expected<SystemEndEntry, std::string> {
    return SystemEndEntry{at_seconds(kNoteSeconds + offset_seconds), kind};
  };
}
SystemEndLookup log_fails(std::string why) {
  return [=]() -> std::expected<SystemEndEntry, std::string> { return std::unexpected(why); };
}
SystemEndLookup never_asked() {
  return []() -> std::expected<SystemEndEntry, std::string> {
    ADD_FAILURE() << "the System log was asked";
    return std::unexpected(std::string("asked"));
  };
}

TEST(RunEndNote, TheStartDecidesByTheNoteTheMomentsAndTheSystemLog) {
  const auto note = [](RunEnd end, std::optional<std::string> version = "1.0.0") {
    return std::optional<PreviousRun>(PreviousRun{end, at_seconds(kNoteSeconds), std::move(version)});
  };
  const std::string outside =
      "unknown whether Windows shut down or restarted: the newest end in the event log (2026-03-01 17:24:11 UTC) "
      "is not the one at 2026-03-01 18:04:11 UTC";
  const struct {
    const char* what;
    std::optional<PreviousRun> note;
    std::optional<ClearMoments> moments;
    SystemEndLookup log;
    StartDecision want;
  } rows[] = {
      {"no note, defaults", std::nullopt, kDefaults, never_asked(), {"the previous run ended without a note", true}},
      {"no note, lock only", std::nullopt, kLockOnly, never_asked(), {"the previous run ended without a note", false}},
      {"running, same version", note(RunEnd::Running), kDefaults, never_asked(),
       {"the previous run ended without a note", true}},
      {"running, no version", note(RunEnd::Running, std::nullopt), kDefaults, never_asked(),
       {"the previous run ended without a note", true}},
      {"running, older version", note(RunEnd::Running, "0.9.0"), kDefaults, never_asked(),
       {"Quillmere was updated from 0.9.0", false}},
      {"quit, quit set", note(RunEnd::Quit), kDefaults, never_asked(), {"Quillmere was quit", true}},
      {"quit, quit not set", note(RunEnd::Quit), kNoQuit, never_asked(), {"Quillmere was quit", false}},
      {"sign-out, lock set", note(RunEnd::SignOut), kLockOnly, never_asked(), {"the user signed out", true}},
      {"sign-out, defaults", note(RunEnd::SignOut), kDefaults, never_asked(), {"the user signed out", false}},
      {"system end, neither", note(RunEnd::SystemEnd), kLockOnly, never_asked(),
       {"neither shutting down nor restarting is checked", false}},
      {"system end, both", note(RunEnd::SystemEnd), kDefaults, never_asked(), {"Windows shut down or restarted", true}},
      {"clear moments null", note(RunEnd::Quit), std::nullopt, never_asked(), {"Quillmere was quit", false}},
      {"null, no note", std::nullopt, std::nullopt, never_asked(), {"the previous run ended without a note", false}},
      {"only shutdown, restart 10 min before", note(RunEnd::SystemEnd), kOnlyShutdown, entry_at(-600, Kind::Restart),
       {"Windows restarted", false}},
      {"only restart, restart 10 min before", note(RunEnd::SystemEnd), kOnlyRestart, entry_at(-600, Kind::Restart),
       {"Windows restarted", true}},
      {"only shutdown, restart 40 min before", note(RunEnd::SystemEnd), kOnlyShutdown, entry_at(-2400, Kind::Restart),
       {outside, true}},
      {"only shutdown, shutdown 30 min before", note(RunEnd::SystemEnd), kOnlyShutdown, entry_at(-1800, Kind::Shutdown),
       {"Windows shut down", true}},
      {"only shutdown, shutdown 5 min after", note(RunEnd::SystemEnd), kOnlyShutdown, entry_at(300, Kind::Shutdown),
       {"Windows shut down", true}},
      {"only restart, restart 5 min and 1 s after", note(RunEnd::SystemEnd), kOnlyRestart,
       entry_at(301, Kind::Restart), {"", true}},
      {"only restart, 6008 after", note(RunEnd::SystemEnd), kOnlyRestart, entry_at(3600, Kind::Unexpected),
       {"Windows shut down", false}},
      {"only shutdown, 6008 5 min before", note(RunEnd::SystemEnd), kOnlyShutdown, entry_at(-300, Kind::Unexpected),
       {"Windows shut down", true}},
      {"only restart, 6008 long before", note(RunEnd::SystemEnd), kOnlyRestart, entry_at(-301, Kind::Unexpected),
       {"", true}},
      {"log fails", note(RunEnd::SystemEnd), kOnlyRestart, log_fails("no shutdown or restart in the System log"),
       {"unknown whether Windows shut down or restarted: no shutdown or restart in the System log", true}},
  };
  for (const auto& row : rows) {
    const StartDecision got = decide_at_start(row.note, "1.0.0", row.moments, row.log);
    EXPECT_EQ(got.clear, row.want.clear) << row.what;
    if (!row.want.reason.empty()) {
      EXPECT_EQ(got.reason, row.want.reason) << row.what;
    } else {
      EXPECT_TRUE(got.reason.starts_with("unknown whether Windows shut down or restarted: the newest end"))
          << row.what << ": " << got.reason;
    }
  }
}

}  // namespace
}  // namespace qm
