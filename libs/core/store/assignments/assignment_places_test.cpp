#include <gtest/gtest.h>

#include "core/store/assignments/assignment_places.h"
#include "core/store/assignments/stored_assignments.h"
#include "core/store/sqlite_clip_store.h"
#include "core/store/testing/assignment_rows.h"
#include "core/store/testing/source_clips.h"
#include "testing/log_capture.h"

namespace qm {
namespace {

using testing::SourceClip;
using PlaceLines = std::vector<std::string>;

std::string field_json(const std::string& app, const std::optional<std::string>& domain,
                       const std::optional<std::string>& label, const std::string& automation_id,
                       std::optional<int> y = std::nullopt) {
  auto quoted = [](const std::optional<std::string>& text) { return text ? "\"" + *text + "\"" : "null"; };
  std::string position = y ? R"(,"position":{"x":5,"y":)" + std::to_string(*y) + "}" : "";
  return R"({"kind":"field","app":")" + app + R"(","process":")" + app + R"(","domain":)" + quoted(domain) +
         R"(,"label":)" + quoted(label) + R"(,"fingerprint":{"control":"edit","automationId":")" + automation_id +
         "\"" + position + "}}";
}
std::string app_json(const std::string& name, std::string exe = "") {
  for (std::size_t at = exe.find('\\'); at != std::string::npos; at = exe.find('\\', at + 2)) exe.insert(at, 1, '\\');
  return R"({"kind":"app","name":")" + name + R"(","process":null,"exe":)" +
         (exe.empty() ? "null" : "\"" + exe + "\"") + "}";
}
std::string site_json(const std::string& domain) { return R"({"kind":"site","domain":")" + domain + "\"}"; }

std::string describe(const AssignmentTarget& target) {
  if (const auto* app = target.app())
    return app->name + "|" + app->process.value_or("-") + "|" + app->exe.value_or("-");
  if (const auto* site = target.site()) return site->domain;
  const auto* field = target.field();
  return field->label.value_or("(" + field->fingerprint.automation_id.value_or("") + ")");
}

// One line per place ("key target clips/unassigned [field:clips ...]"), then one per suggestion
// ("+ key target unassigned").
PlaceLines describe(const AssignmentPlaces& places) {
  PlaceLines out;
  for (const auto& place : places.places) {
    std::string line = place.key + " " + describe(place.target) + " " + std::to_string(place.clip_count) + "/" +
                       std::to_string(place.unassigned_count);
    if (!place.fields.empty()) {
      line += " [";
      for (std::size_t i = 0; i < place.fields.size(); ++i)
        line += (i ? " " : "") + describe(place.fields[i].target) + ":" + std::to_string(place.fields[i].clip_count);
      line += "]";
    }
    out.push_back(std::move(line));
  }
  for (const auto& s : places.suggestions)
    out.push_back("+ " + s.key + " " + describe(s.target) + " " + std::to_string(s.unassigned_count));
  return out;
}

class AssignmentPlacesTest : public ::testing::Test {
 protected:
  std::string add(SourceClip clip) {
    clip.at = ++at_;
    return testing::add_source_clip(s_, clip);
  }
  void assign(const std::string& clip, const std::string& target_json, std::int64_t position = 0) {
    testing::insert_assignment(s_, clip, target_json, position);
  }
  PlaceLines places() {
    auto listed = list_assignment_sources(s_.store());
    EXPECT_TRUE(listed) << listed.error().text();
    return listed ? describe(*listed) : PlaceLines{"<failed>"};
  }

  testing::OpenStore s_;
  TimeMs at_ = 0;
};

TEST_F(AssignmentPlacesTest, NothingAssignedAndNothingSavedGivesNothing) {
  EXPECT_EQ(places(), PlaceLines{});
  add({.content = "unsaved", .app = "Notepad", .saved = false});
  EXPECT_EQ(places(), PlaceLines{});
}

TEST_F(AssignmentPlacesTest, SavedClipsOfUnassignedSourcesBecomeSuggestions) {
  add({.content = "old with path", .app = "Notepad", .exe = "C:\\Windows\\notepad.exe"});
  add({.content = "other case", .app = "notepad"});
  add({.content = "newest", .app = "Notepad ", .process = "notepad"});
  // None of these count as sources.
  add({.content = "unsaved", .app = "Notepad", .saved = false});
  add({.content = "written", .app = "Notepad", .origin = 1});
  add({.content = "no source"});
  add({.content = "synced", .app = "Phone", .process = "sync:abc"});
  add({.content = "opaque", .app = "ApplicationFrameHost.exe"});
  // A site source, and an imported clip, which counts.
  add({.content = "page", .app = "Chrome", .site = "Mail.Example.com"});
  add({.content = "imported", .app = "Word", .origin = 2});
  EXPECT_EQ(places(), (PlaceLines{"+ site:mail.example.com mail.example.com 1",
                             "+ app:notepad Notepad|notepad|C:\\Windows\\notepad.exe 3", "+ app:word Word|-|- 1"}));
}

TEST_F(AssignmentPlacesTest, ClipsAssignedToAParentDomainOrAFieldOfTheSiteAreNotUnassigned) {
  std::string sub = add({.content = "from sub", .site = "sub.example.com"});
  assign(sub, site_json("example.com"));
  std::string mail = add({.content = "from mail", .site = "mail.example.com"});
  assign(mail, field_json("Chrome", "mail.example.com", "Email", "e"));
  add({.content = "mail unassigned", .site = "mail.example.com"});
  // The clip from the sub-domain is assigned through its parent; the one with a field on the
  // page counts for the site.
  EXPECT_EQ(places(),
            (PlaceLines{"site:example.com example.com 1/0", "site:mail.example.com mail.example.com 1/1 [Email:1]"}));
}

TEST_F(AssignmentPlacesTest, AFieldOnlyHostIsNamedByTheFieldUntilAnAppAssignmentComes) {
  std::string old_app = add({.content = "app assigned", .app = "Editor", .exe = "C:\\e.exe"});
  assign(old_app, app_json("Editor", "C:\\Editor\\editor.exe"));
  std::string field_clip = add({.content = "field assigned", .app = "Editor"});
  assign(field_clip, field_json("Editor", std::nullopt, "Name", "n"));
  // Another program known only through a field: its path comes from its newest saved clip
  // that has one.
  add({.content = "tool old", .app = "Tool", .exe = "C:\\old\\tool.exe"});
  add({.content = "tool new", .app = "Tool", .exe = "C:\\new\\tool.exe"});
  add({.content = "tool newest no path", .app = "Tool"});
  std::string tool_field = add({.content = "tool field", .app = "Other"});
  assign(tool_field, field_json("Tool", std::nullopt, std::nullopt, "t"));
  // An app place without fields keeps no path when its assignment has none.
  std::string plain = add({.content = "plain app", .app = "Plain", .exe = "C:\\plain.exe"});
  assign(plain, app_json("Plain"));
  EXPECT_EQ(places(), (PlaceLines{"app:editor Editor|-|C:\\Editor\\editor.exe 2/0 [Name:1]", "app:plain Plain|-|- 1/0",
                             "app:tool Tool|Tool|C:\\new\\tool.exe 1/3 [(t):1]", "+ app:other Other|-|- 1"}));
}

TEST_F(AssignmentPlacesTest, FieldsAreCountedPerClipAndSortedByLabelThenPosition) {
  std::string both = add({.content = "two fields", .app = "Form"});
  assign(both, field_json("Form", std::nullopt, "beta", "b"), 0);
  assign(both, field_json("Form", std::nullopt, "Alpha", "a"), 1);
  std::string again = add({.content = "beta again", .app = "Form"});
  assign(again, field_json("Form", std::nullopt, "beta", "b"));
  std::string low = add({.content = "unlabelled low", .app = "Form"});
  assign(low, field_json("Form", std::nullopt, std::nullopt, "low", 800));
  std::string high = add({.content = "unlabelled high", .app = "Form"});
  assign(high, field_json("Form", std::nullopt, std::nullopt, "high", 100));
  std::string none = add({.content = "unlabelled nowhere", .app = "Form"});
  assign(none, field_json("Form", std::nullopt, std::nullopt, "none"));
  EXPECT_EQ(places(), (PlaceLines{"app:form Form|Form|- 5/0 [Alpha:1 beta:2 (high):1 (low):1 (none):1]"}));
}

TEST_F(AssignmentPlacesTest, GroupsSortBySortNameAndASuggestionGoesOnceAllIsAssigned) {
  std::string zed = add({.content = "zed", .app = "zed"});
  assign(zed, app_json("zed"));
  std::string site = add({.content = "b site", .app = "Chrome", .site = "b.example"});
  assign(site, site_json("b.example"));
  std::string acme = add({.content = "acme", .app = "Acme"});
  assign(acme, app_json("Acme"));
  std::string more = add({.content = "acme more", .app = "Acme"});
  EXPECT_EQ(places(), (PlaceLines{"app:acme Acme|-|- 1/1", "site:b.example b.example 1/0", "app:zed zed|-|- 1/0"}));
  assign(more, app_json("ACME"));  // the newest clip's assignment names the place
  EXPECT_EQ(places(), (PlaceLines{"app:acme ACME|-|- 2/0", "site:b.example b.example 1/0", "app:zed zed|-|- 1/0"}));
}

TEST_F(AssignmentPlacesTest, AnUnreadableAssignmentIsLeftOutButStillCountsAsAssigned) {
  std::string clip = add({.content = "assigned unreadably", .app = "Notepad"});
  ContentCipher other(MasterKey::random());
  std::string id = id_text(Id::random_v4());
  s_.exec("INSERT INTO assignments (id, clip_id, data, target_key, position) VALUES (?, ?, ?, ?, 0)",
          {SqlValue::text(id), SqlValue::text(clip), SqlValue::blob(other.encrypt_text("{}").value()),
           SqlValue::blob(ByteView(target_key_hash(s_.cipher(), "app:notepad")))});
  testing::LogCapture log;
  EXPECT_EQ(places(), PlaceLines{});
  EXPECT_TRUE(log.contains("clip " + clip + ": cannot read assignment " + id));
}

TEST_F(AssignmentPlacesTest, AnUndecryptableSourceSiteIsLoggedOnceAndSkipped) {
  std::string a = add({.content = "a", .site = "mail.example.com"});
  std::string b = add({.content = "b", .site = "mail.example.com"});
  ContentCipher other(MasterKey::random());
  for (const auto& id : {a, b})
    s_.exec("UPDATE clips SET source_site = ? WHERE id = ?",
            {SqlValue::blob(other.encrypt_text("mail.example.com").value()), SqlValue::text(id)});
  testing::LogCapture log;
  EXPECT_EQ(places(), PlaceLines{});
  EXPECT_TRUE(log.has(spdlog::level::warn,
                      "clip " + b + ": cannot decrypt its website (crypto: authentication failed); left out"));
  EXPECT_FALSE(log.contains("clip " + a + ": cannot decrypt"));
}

}  // namespace
}  // namespace qm
