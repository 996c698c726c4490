#include "core/field_assist/watch_list.h"

#include <gtest/gtest.h>

#include "core/browsers/browser_names.h"
#include "core/store/db/clip_kind.h"

namespace qm::watch_list_test {
namespace {

Id id_of(std::uint8_t n) {
  Id id;
  id.bytes[15] = n;
  return id;
}

struct Row {
  Row(std::string app, std::string process, std::optional<std::string> domain = std::nullopt,
      ClipKind kind = ClipKind::Text)
      : app(std::move(app)), process(std::move(process)), domain(std::move(domain)), kind(kind) {}
  std::string app;
  std::string process;
  std::optional<std::string> domain;
  ClipKind kind;
};

FieldAssignment field_row(std::uint8_t n, const Row& row) {
  AssignmentTarget::Field field;
  field.app = row.app;
  field.process = row.process;
  field.domain = row.domain;
  FieldAssignment out;
  out.clip_id = id_of(n);
  out.created_at = 1000 - n;
  out.clip_type = static_cast<std::uint8_t>(row.kind);
  out.assignment.id = id_of(static_cast<std::uint8_t>(100 + n));
  out.assignment.target.value = field;
  return out;
}

std::vector<Id> kept_clips(const WatchList& list) {
  std::vector<Id> out;
  for (const WatchedField& entry : list.fields) out.push_back(entry.clip_id);
  return out;
}

TEST(WatchList, DropsWhatThePrivacySettingsAndThePolicyForbid) {
  const WatchListRules rules{.excluded_apps = {"Notepad", ""},
                             .excluded_sites = {"example.org"},
                             .blocked_processes = {"Secret.exe"}};
  struct Case {
    const char* what;
    Row row;
    bool kept;
  };
  const Case cases[] = {
      {"a text clip in a watched program", {"Mailer", "mailer"}, true},
      {"a picture clip", {"Mailer", "mailer", std::nullopt, ClipKind::Image}, false},
      {"a files clip", {"Mailer", "mailer", std::nullopt, ClipKind::Files}, false},
      {"a page of the excluded site", {"Chrome", "chrome", "example.org"}, false},
      {"a page of a subdomain of it", {"Chrome", "chrome", "mail.example.org"}, false},
      {"a page of another site", {"Chrome", "chrome", "example.com"}, true},
      {"an opaque program name", {"Mail", "ApplicationFrameHost.exe"}, false},
      {"an unknown program", {"?", "unknown"}, false},
      {"an excluded program, case ignored", {"Editor", "notepad.exe"}, false},
      {"excluded by its display name", {"NOTEPAD", "editor"}, false},
      {"a blocked process", {"Vault", "secret"}, false},
  };
  for (const Case& c : cases) {
    const std::vector<FieldAssignment> rows = {field_row(1, c.row)};
    EXPECT_EQ(build_watch_list(rows, rules).fields.size(), c.kept ? 1u : 0u) << c.what;
  }
}

TEST(WatchList, KeepsTheOrderReadAndOnlyFieldTargets) {
  std::vector<FieldAssignment> rows = {field_row(3, {"B", "b"}), field_row(1, {"A", "a"}), field_row(2, {"B", "b.exe"})};
  FieldAssignment site = field_row(4, {"S", "s"});
  site.assignment.target.value = AssignmentTarget::Site{"example.com"};
  rows.insert(rows.begin() + 1, site);
  const WatchList list = build_watch_list(rows, {});
  EXPECT_EQ(kept_clips(list), (std::vector<Id>{id_of(3), id_of(1), id_of(2)}));
  EXPECT_EQ(list.processes, (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(list.fields[0].assignment_id, id_of(103));
  EXPECT_EQ(list.fields[0].clip_created_at, 997);
}

TEST(WatchList, AWebPageFieldWatchesTheFourteenBrowsers) {
  const std::vector<FieldAssignment> rows = {field_row(1, {"Firefox", "firefox", "example.com"})};
  const WatchList list = build_watch_list(rows, {});
  EXPECT_EQ(list.processes,
            (std::vector<std::string>{"arc", "brave", "chrome", "chromium", "firefox", "floorp", "iexplore",
                                      "librewolf", "msedge", "opera", "thorium", "vivaldi", "waterfox", "zen"}));
  EXPECT_EQ(known_browser_names().size(), 14u);
}

TEST(WatchList, EmptyNamesInPolicyListsMatchNothing) {
  const std::vector<FieldAssignment> rows = {field_row(1, {"", "mailer"})};
  const WatchList list = build_watch_list(rows, {.excluded_apps = {"", "  "}, .excluded_sites = {""}, .blocked_processes = {""}});
  EXPECT_EQ(list.fields.size(), 1u);
}

}  // namespace
}  // namespace qm::watch_list_test
