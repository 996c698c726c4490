// The popup's section over a real store: an opening whose target is already described, as the
// popup's own read at opening leaves it.
#include <functional>
#include <map>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>
#include <gmock/gmock.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/testing/store_command_fixture.h"
#include "app/windows/popup/popup_record.h"
#include "core/store/assignments/assignment_edits.h"
#include "core/store/library/collections.h"
#include "core/settings/settings_store.h"
#include "core/store/library/forms.h"

namespace qm::app {
namespace {

AssignmentTarget app_target(std::string name) { return {AssignmentTarget::App{std::move(name), std::nullopt, std::nullopt}}; }
AssignmentTarget site_target(std::string domain) { return {AssignmentTarget::Site{std::move(domain)}}; }
// A field of the program with that process name, on no page.
AssignmentTarget field_target(std::string process) {
  AssignmentTarget::Field field;
  field.app = "Editor";
  field.process = std::move(process);
  field.fingerprint.automation_id = "name";
  return {std::move(field)};
}
Schedule every_day(std::uint16_t from, std::uint16_t until) {
  using enum Weekday;
  return Schedule{{Mon, Tue, Wed, Thu, Fri, Sat, Sun}, TimeWindow{from, until}, false};
}
const Schedule kAlways = every_day(0, 1440);
const Schedule kNever = every_day(0, 1);  // the fixed clock is never at local midnight

class MovableClock final : public Clock {
 public:
  TimeMs now_ms() const override { return now.load(); }
  std::atomic<TimeMs> now{kStoreCommandNow};
};

class PopupAssignedTest : public StoreCommandTest {
 protected:
  PopupAssignedTest() {
    state_->clock = clock_;
    popup_->state = state_;
    shell_.state().manage(popup_);
    open_over("Editor", "editor", std::nullopt);
  }
  void open_over(std::string display, std::string process, std::optional<std::string> site, bool browser = false,
                 bool reachable = true) {
    PopupTargetInfo info;
    info.app.name = std::move(process);
    info.app.display_name = std::move(display);
    info.site = std::move(site);
    info.is_browser = browser;
    info.reachable = reachable;
    std::lock_guard lock(popup_->popup_opening.mutex);
    auto& opening = popup_->popup_opening;
    opening.generation += 2;
    opening.open = true;
    opening.target = PopupOpening::Target::Described;
    opening.target_info = std::move(info);
  }
  void assign(const std::string& clip, std::vector<std::pair<AssignmentTarget, std::optional<Schedule>>> list,
              std::optional<TransformId> quick = std::nullopt) {
    std::vector<StoredAssignment> entries;
    for (auto& [target, schedule] : list) entries.push_back({Id::random_v4(), target, schedule, quick});
    ASSERT_TRUE(set_clip_assignments(*state_->store, *Id::parse(clip), entries, std::chrono::year_month_day{}, 0));
  }
  // `count` copies of the clip's row under new ids, in one transaction: a form's fields need
  // clips that exist, and capturing each would take the test most of its time.
  std::vector<Id> copies_of(const std::string& clip, std::size_t count) {
    std::vector<Id> ids;
    auto locked = state_->store->lock();
    auto step = [&](std::string_view statement, std::vector<SqlValue> values = {}) {
      auto done = run_changes(locked.db(), statement, values);
      EXPECT_TRUE(done) << statement << ": " << done.error().text();
    };
    step("CREATE TEMP TABLE copied AS SELECT * FROM clips WHERE id = ?", {SqlValue::text(clip)});
    step("BEGIN");
    for (std::size_t n = 0; n < count; ++n) {
      ids.push_back(Id::random_v4());
      step("UPDATE copied SET id = ?1, content_hash = ?1", {SqlValue::text(id_text(ids.back()))});
      step("INSERT INTO clips SELECT * FROM copied");
    }
    step("COMMIT");
    step("DROP TABLE copied");
    return ids;
  }
  // Runs a statement of the test's own on the store's database.
  void sql(std::string_view statement) {
    auto locked = state_->store->lock();
    auto done = run_changes(locked.db(), statement, {});
    ASSERT_TRUE(done) << done.error().text();
  }
  std::string at(const std::string& text, TimeMs when) { return captured(text, ClipKind::Text, when); }
  std::vector<std::string> clip_ids(const ordered_json& section) {
    std::vector<std::string> ids;
    for (const auto& c : section["clips"]) ids.push_back(c["clip"]["id"]);
    return ids;
  }
  std::string form(const std::string& name, const FormSlots& fields, CollectionPlaces places) {
    auto made = create_form(*state_->store, name);
    EXPECT_TRUE(set_form_fields(*state_->store, (*made)->id, {}, fields));
    EXPECT_TRUE(set_form_places(*state_->store, (*made)->id, places));
    return id_text((*made)->id);
  }
  ordered_json section() { return value("popup_assigned", ordered_json::object()); }

  std::shared_ptr<PopupRecord> popup_ = std::make_shared<PopupRecord>();
  std::shared_ptr<MovableClock> clock_ = std::make_shared<MovableClock>();
};

TEST_F(PopupAssignedTest, ClipsAreListedOnceDueFirstThenNewestWithNamesSitesFirstWithoutCaseTwins) {
  const std::string old_due = at("old due", kStoreCommandNow - 3000);
  const std::string middle = at("middle", kStoreCommandNow - 2000);
  const std::string newest = at("newest", kStoreCommandNow - 1000);
  const std::string elsewhere = at("elsewhere", kStoreCommandNow);
  // Two applying assignments, one due: one entry, due.
  assign(old_due, {{app_target("EDITOR"), kNever}, {{AssignmentTarget::App{"Notes", "editor", std::nullopt}}, kAlways}});
  assign(middle, {{app_target("Editor"), kNever}});
  assign(newest, {{app_target("editor"), std::nullopt}});
  assign(elsewhere, {{app_target("Other"), kAlways}});
  ordered_json s = section();
  EXPECT_EQ(clip_ids(s), (std::vector<std::string>{old_due, newest, middle}));
  EXPECT_EQ(s["clips"][0]["due"], true);
  EXPECT_EQ(s["clips"][1]["due"], false);
  EXPECT_EQ(s["clips"][2]["due"], false);
  EXPECT_EQ(s["names"], (ordered_json{"editor", "Notes"})) << "Editor and EDITOR are its case twins";
  EXPECT_EQ(s["place"], (ordered_json{{"kind", "app"}, {"name", "Editor"}}));
  EXPECT_EQ(s["opening"], popup_->popup_opening.generation);
  EXPECT_EQ(s["clips"][0]["names"], (ordered_json{"EDITOR", "Notes"}));
  EXPECT_EQ(s["clips"][2]["names"], (ordered_json{"Editor"}));

  // A browser on a site: the site's names come before the program's.
  const std::string shop = at("shop", kStoreCommandNow + 10);
  assign(shop, {{app_target("Browser"), std::nullopt}, {site_target("shop.example"), std::nullopt}});
  open_over("Browser", "browser", "www.shop.example", true);
  s = section();
  EXPECT_EQ(s["names"], (ordered_json{"shop.example", "Browser"}));
  EXPECT_EQ(s["place"], (ordered_json{{"kind", "site"}, {"domain", "shop.example"}}));
}

TEST_F(PopupAssignedTest, AReminderCountsOnlyWhileItsAssignmentRemindsAndIsListedOnceFirst) {
  const std::string newer = at("newer", kStoreCommandNow);
  const std::string reminded = at("reminded", kStoreCommandNow - 1000);
  const std::string lapsed = at("lapsed", kStoreCommandNow - 2000);
  Schedule reminding = every_day(10 * 60, 11 * 60);
  reminding.remind = true;
  assign(newer, {{app_target("editor"), std::nullopt}});
  assign(reminded, {{app_target("editor"), reminding}});
  assign(lapsed, {{app_target("Other"), kNever}});  // its reminder was switched off since
  {
    std::lock_guard lock(popup_->popup_opening.mutex);
    popup_->popup_opening.reminded = {*Id::parse(reminded), *Id::parse(lapsed)};
  }
  ordered_json s = section();
  EXPECT_EQ(clip_ids(s), (std::vector<std::string>{reminded, newer}));
  EXPECT_EQ(s["clips"][0]["reminded"], true);
  EXPECT_EQ(s["clips"][0]["due"], true);
  EXPECT_EQ(s["clips"][1]["reminded"], false);
  EXPECT_EQ(s["names"], (ordered_json{"editor"}));
}

TEST_F(PopupAssignedTest, PlacesFollowTheTarget) {
  const std::string c = clip("assigned");
  assign(c, {{app_target("browser"), std::nullopt}, {site_target("shop.example"), std::nullopt}});
  struct Case {
    std::string what;
    std::optional<std::string> site;
    bool browser, reachable;
    ordered_json place;
    std::size_t clips;
  };
  const Case cases[] = {
      {"a dotless host", "intranet", true, true, nullptr, 1},
      {"the taskbar or a program above this one", std::nullopt, false, false, nullptr, 1},
  };
  for (const Case& k : cases) {
    open_over("browser", "browser", k.site, k.browser, k.reachable);
    ordered_json s = section();
    EXPECT_EQ(s["place"], k.place) << k.what;
    EXPECT_EQ(s["clips"].size(), k.clips) << k.what;
  }
}

TEST_F(PopupAssignedTest, AnExcludedSiteGetsNoPlaceAndNoClipsButEverywhereFormsStay) {
  const std::string c = clip("shop");
  assign(c, {{site_target("shop.example"), std::nullopt}, {app_target("browser"), std::nullopt}});
  const std::string everywhere = form("everywhere", {*Id::parse(c)}, {true, {}});
  AppSettings settings;
  settings.excluded_sites = {"shop.example"};
  state_->settings = std::make_shared<JsonSettingsStore>(env_.data_dir() / "settings.json", settings);
  open_over("browser", "browser", "www.shop.example", true);
  ordered_json s = section();
  EXPECT_EQ(s["place"], nullptr);
  EXPECT_TRUE(s["clips"].empty());
  EXPECT_TRUE(s["names"].empty());
  ASSERT_EQ(s["forms"].size(), 1u);
  EXPECT_EQ(s["forms"][0]["id"], everywhere);
}

TEST_F(PopupAssignedTest, FormsNeedSlotsAndNameTheirFirstMissingField) {
  const std::string a = clip("a"), b = clip("b");
  form("no slots", {}, {true, {}});
  const std::string gap = form("gap", {*Id::parse(a), *Id::parse(b), std::nullopt}, {false, {app_target("editor")}});
  const std::string full = form("full", {*Id::parse(b)}, {true, {}});
  exec("DELETE FROM clips WHERE id = ?", a);
  ordered_json s = section();
  ASSERT_EQ(s["forms"].size(), 2u);
  EXPECT_EQ(s["forms"][0]["id"], gap);
  EXPECT_EQ(s["forms"][0]["fields"], 3);
  EXPECT_EQ(s["forms"][0]["missing"], 1);
  EXPECT_EQ(s["forms"][1]["id"], full);
  EXPECT_EQ(s["forms"][1]["missing"], nullptr);

  // Without a context only the everywhere form stays.
  {
    std::lock_guard lock(popup_->popup_opening.mutex);
    popup_->popup_opening.target = PopupOpening::Target::None;
    popup_->popup_opening.target_info.reset();
  }
  s = section();
  ASSERT_EQ(s["forms"].size(), 1u);
  EXPECT_EQ(s["forms"][0]["id"], full);
  EXPECT_EQ(s["place"], nullptr);
}

TEST_F(PopupAssignedTest, AQuickTransformIsOfferedOnlyForAClipOfTheKindItTakes) {
  std::string picture = R"({"width":4,"height":3,"format":"png"})";
  struct Case {
    std::string what;
    ClipKind kind;
    TransformId transform;
    ordered_json offered;
  };
  const Case cases[] = {
      {"a text transform on a text", ClipKind::Text, TransformId::Upper, "upper"},
      {"a text transform on a picture", ClipKind::Image, TransformId::Upper, nullptr},
      {"a picture transform on a text", ClipKind::Text, TransformId::OcrText, nullptr},
      {"a picture transform on a picture", ClipKind::Image, TransformId::OcrText, "ocrText"},
  };
  std::map<std::string, const Case*> by_clip;
  TimeMs when = kStoreCommandNow;
  for (const Case& k : cases) {
    picture[9]++;  // pictures of other sizes, so none is taken for the other's copy
    const std::string c = captured(k.kind == ClipKind::Image ? picture : k.what, k.kind, when--);
    assign(c, {{app_target("editor"), std::nullopt}}, k.transform);
    by_clip[c] = &k;
  }
  const ordered_json s = section();
  ASSERT_EQ(s["clips"].size(), std::size(cases));
  for (const auto& entry : s["clips"]) {
    const Case& k = *by_clip.at(entry["clip"]["id"]);
    EXPECT_EQ(entry["quickTransform"], k.offered) << k.what;
  }
}

TEST_F(PopupAssignedTest, AFormOfTenThousandSlotsIsOfferedAndNamesItsLastSlotOnceThatClipIsGone) {
  const std::vector<Id> clips = copies_of(captured("a field"), 10'000);
  auto made = create_form(*state_->store, "long");
  ASSERT_TRUE(made && *made);
  auto added = add_clips_to_form(*state_->store, (*made)->id, clips);
  ASSERT_TRUE(added);
  ASSERT_EQ(*added, 10'000);
  ASSERT_TRUE(set_form_places(*state_->store, (*made)->id, {true, {}}));
  ordered_json s = section();
  ASSERT_EQ(s["forms"].size(), 1u);
  EXPECT_EQ(s["forms"][0]["fields"], 10'000);
  EXPECT_EQ(s["forms"][0]["missing"], nullptr);
  exec("DELETE FROM clips WHERE id = ?", id_text(clips.back()));
  s = section();
  ASSERT_EQ(s["forms"].size(), 1u);
  EXPECT_EQ(s["forms"][0]["fields"], 10'000);
  EXPECT_EQ(s["forms"][0]["missing"], 10'000);
}

TEST_F(PopupAssignedTest, PolicyShowsFoldersOnlyOrNothingAndAClosedPopupNothing) {
  const std::string c = clip("assigned");
  assign(c, {{app_target("editor"), std::nullopt}});
  state_->policy_flag = [](std::string_view name) -> std::optional<bool> { return name == "DisableAssignments"; };
  EXPECT_TRUE(section().is_null());
  auto folder = create_collection(*state_->store, "snippets");
  ASSERT_TRUE(folder && *folder);
  ASSERT_TRUE(set_collection_places(*state_->store, (*folder)->id, {true, {}}));
  ASSERT_TRUE(add_clips_to_collection(*state_->store, (*folder)->id, std::vector<Id>{*Id::parse(c)}));
  ordered_json s = section();
  EXPECT_EQ(s["place"], nullptr);
  EXPECT_TRUE(s["clips"].empty());
  ASSERT_EQ(s["folders"].size(), 1u);
  EXPECT_EQ(s["folders"][0]["only"]["id"], c);
  {
    std::lock_guard lock(popup_->popup_opening.mutex);
    popup_->popup_opening.open = false;
  }
  EXPECT_TRUE(section().is_null());
}

TEST_F(PopupAssignedTest, APopupHiddenWhileAnotherReaderDescribesItsTargetGivesNoSection) {
  const std::string c = clip("assigned");
  assign(c, {{app_target("editor"), std::nullopt}});
  {
    std::lock_guard lock(popup_->popup_opening.mutex);
    popup_->popup_opening.target = PopupOpening::Target::Uncomputed;
    popup_->popup_opening.target_info.reset();
    popup_->popup_opening.computing = true;  // the popup's own read at opening runs
  }
  auto call = shell_.invoke("settings", "popup_assigned", ordered_json::object());
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the builder waits for the reader
  {
    std::lock_guard lock(popup_->popup_opening.mutex);
    popup_->popup_opening.open = false;
    popup_->popup_opening.generation += 1;
    popup_->popup_opening.computing = false;
  }
  popup_->popup_opening.changed.notify_all();
  auto answer = call.wait();
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->ok);
  EXPECT_EQ(answer->text, "null");
}

class PopupHereTest : public PopupAssignedTest {
 protected:
  std::uint64_t opening() {
    std::lock_guard lock(popup_->popup_opening.mutex);
    return popup_->popup_opening.generation;
  }
  ordered_json here(const std::string& command, const std::string& clip) {
    return value(command, {{"id", clip}, {"opening", opening()}});
  }
  ordered_json undo(const ordered_json& token) { return value("popup_undo_here", {{"token", token}}); }
  std::vector<std::string> targets(const std::string& clip) {
    std::vector<std::string> names;
    auto read = state_->store->get_clip(*Id::parse(clip));
    for (const StoredAssignment& a : (*read)->assignments)
      names.push_back(a.target.app() ? a.target.app()->name : a.target.site() ? a.target.site()->domain : a.target.field()->process);
    return names;
  }
};

TEST_F(PopupHereTest, AssignAnswersItsKeysAndATicketAndUndoUnsavesWhatItSaved) {
  const std::string c = clip("fresh", false);
  ordered_json a = here("popup_assign_here", c);
  std::vector<std::string> keys;
  for (const auto& [key, v] : a.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"outcome", "names", "savedNow", "undo", "here"}));
  EXPECT_EQ(a["outcome"], "assigned");
  EXPECT_EQ(a["names"], (ordered_json{"Editor"}));
  EXPECT_EQ(a["savedNow"], true);
  EXPECT_EQ(a["undo"]["until"], kStoreCommandNow + 10000);
  EXPECT_EQ(a["here"]["clips"][0]["clip"]["id"], c);
  EXPECT_TRUE(saved(c));
  EXPECT_EQ(take_events(), std::vector<std::string>{"clips:changed"});

  // Assigned here already: unchanged, with the name and no ticket.
  ordered_json again = here("popup_assign_here", c);
  EXPECT_EQ(again["outcome"], "unchanged");
  EXPECT_EQ(again["names"], (ordered_json{"Editor"}));
  EXPECT_EQ(again["undo"], nullptr);
  EXPECT_TRUE(take_events().empty());

  clock_->now = kStoreCommandNow + 11'500;
  ordered_json undone = undo(a["undo"]["token"]);
  EXPECT_EQ(undone["outcome"], "undone");
  EXPECT_EQ(undone["names"], (ordered_json{"Editor"}));
  EXPECT_TRUE(targets(c).empty());
  EXPECT_FALSE(saved(c));
  EXPECT_EQ(undo(a["undo"]["token"])["outcome"], "gone") << "spent";
}

TEST_F(PopupHereTest, UnassignTakesEveryTargetThatAppliesAndUndoPutsThemBackInPlace) {
  const std::string c = clip("shop");
  assign(c, {{app_target("Other"), std::nullopt},
             {app_target("browser"), std::nullopt},
             {app_target("Calc"), std::nullopt},
             {site_target("shop.example"), std::nullopt}});
  open_over("browser", "browser", "shop.example", true);
  ordered_json u = here("popup_unassign_here", c);
  EXPECT_EQ(u["outcome"], "unassigned");
  EXPECT_EQ(u["names"], (ordered_json{"shop.example", "browser"}));
  EXPECT_EQ(targets(c), (std::vector<std::string>{"Other", "Calc"}));
  EXPECT_TRUE(saved(c)) << "the clip stays saved";
  EXPECT_EQ(here("popup_unassign_here", c)["outcome"], "unchanged");
  EXPECT_EQ(undo(u["undo"]["token"])["outcome"], "undone");
  EXPECT_EQ(targets(c), (std::vector<std::string>{"Other", "browser", "Calc", "shop.example"}));
}

TEST_F(PopupHereTest, ThePolicyStopsAssigningButNotUnassigning) {
  const std::string c = clip("kept");
  assign(c, {{app_target("editor"), std::nullopt}});
  state_->policy_flag = [](std::string_view name) -> std::optional<bool> { return name == "DisableAssignments"; };
  const std::string other = clip("other");
  EXPECT_EQ(here("popup_assign_here", other)["outcome"], "managed");
  ordered_json u = here("popup_unassign_here", c);
  EXPECT_EQ(u["outcome"], "unassigned");
  EXPECT_EQ(undo(u["undo"]["token"])["outcome"], "managed");
  EXPECT_TRUE(targets(c).empty());
}

TEST_F(PopupHereTest, UndoIsHonouredOnlyWhileLessThanTwelveSecondsHavePassedOnTheClock) {
  struct Case {
    std::string what;
    TimeMs after;
    std::string outcome;
  };
  const Case cases[] = {
      {"11.5 s", 11'500, "undone"},
      {"12 s", 12'000, "gone"},
      {"the clock set back", -1, "gone"},
  };
  for (const Case& k : cases) {
    clock_->now = kStoreCommandNow;
    const std::string c = clip(k.what);
    ordered_json a = here("popup_assign_here", c);
    ASSERT_EQ(a["outcome"], "assigned") << k.what;
    clock_->now = kStoreCommandNow + k.after;
    EXPECT_EQ(undo(a["undo"]["token"])["outcome"], k.outcome) << k.what;
  }
  // A second action voids the first one's ticket.
  clock_->now = kStoreCommandNow;
  ordered_json first = here("popup_assign_here", clip("first"));
  ordered_json second = here("popup_assign_here", clip("second"));
  EXPECT_EQ(undo(first["undo"]["token"])["outcome"], "gone");
  EXPECT_EQ(undo(second["undo"]["token"])["outcome"], "undone");
}

TEST_F(PopupHereTest, AnOldOpeningIsStaleAndBadArgumentsAreRefused) {
  const std::string c = clip("c");
  const std::uint64_t old = opening();
  open_over("Editor", "editor", std::nullopt);
  ordered_json s = value("popup_assign_here", {{"id", c}, {"opening", old}});
  EXPECT_EQ(s["outcome"], "stale");
  EXPECT_EQ(s["here"]["opening"], opening());
  EXPECT_TRUE(targets(c).empty());
  for (const ordered_json& bad : {ordered_json(-1), ordered_json(1.5), ordered_json("1"),
                                  ordered_json::parse("18446744073709551616")}) {
    EXPECT_FALSE(run("popup_assign_here", {{"id", c}, {"opening", bad}}).ok) << bad.dump();
    EXPECT_FALSE(run("popup_undo_here", {{"token", bad}}).ok) << bad.dump();
  }
  for (const ordered_json& bad : {ordered_json(nullptr), ordered_json(true), ordered_json::array(), ordered_json::object()})
    EXPECT_FALSE(run("popup_undo_here", {{"token", bad}}).ok) << bad.dump();
  EXPECT_EQ(run("popup_assign_here", {{"id", "abc"}, {"opening", opening()}}).text, "invalid clip id abc");
  EXPECT_EQ(undo(12345)["outcome"], "gone");
}

TEST_F(PopupHereTest, FieldAssignmentsSwitchedOffLeaveFieldTargetsAloneWhileTheRestWorks) {
  const std::string by_field = at("by field", kStoreCommandNow - 2000);
  const std::string by_app = at("by app", kStoreCommandNow - 1000);
  assign(by_field, {{field_target("editor"), std::nullopt}});
  assign(by_app, {{app_target("editor"), std::nullopt}});
  const std::string offered = form("offered", {*Id::parse(by_app)}, {false, {app_target("editor")}});

  // Field assignments on: the program's field applies here.
  EXPECT_EQ(clip_ids(section()), (std::vector<std::string>{by_app, by_field}));
  ordered_json again = here("popup_assign_here", by_field);
  EXPECT_EQ(again["outcome"], "unchanged");
  EXPECT_EQ(again["names"], (ordered_json{"Editor"}));

  state_->policy_flag = [](std::string_view name) -> std::optional<bool> { return name == "DisableFieldAssignments"; };
  ordered_json s = section();
  EXPECT_EQ(clip_ids(s), std::vector<std::string>{by_app}) << "the field no longer applies";
  EXPECT_EQ(s["place"], (ordered_json{{"kind", "app"}, {"name", "Editor"}}));
  ASSERT_EQ(s["forms"].size(), 1u) << "forms stay with assignments on";
  EXPECT_EQ(s["forms"][0]["id"], offered);

  EXPECT_EQ(here("popup_unassign_here", by_field)["outcome"], "unchanged");
  EXPECT_EQ(targets(by_field), std::vector<std::string>{"editor"}) << "the field assignment stays";
  ordered_json a = here("popup_assign_here", by_field);
  EXPECT_EQ(a["outcome"], "assigned") << "not stopped by the field";
  EXPECT_EQ(targets(by_field), (std::vector<std::string>{"editor", "Editor"}));
  ordered_json u = here("popup_unassign_here", by_app);
  EXPECT_EQ(u["outcome"], "unassigned");
  EXPECT_EQ(undo(u["undo"]["token"])["outcome"], "undone") << "an unassign is undone, not managed";
  EXPECT_EQ(targets(by_app), std::vector<std::string>{"editor"});
}

TEST_F(PopupHereTest, ABodyThatDoesNotCompleteAnswersTaskFailed) {
  state_->app_icon_for_process = [](std::string_view, const std::optional<std::string>&) {
    throw std::runtime_error("the icon cache is gone");
  };
  const Answer answer = run("popup_assign_here", {{"id", clip("c")}, {"opening", opening()}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text, "task failed: the icon cache is gone");
  EXPECT_TRUE(take_events().empty());
}

TEST_F(PopupHereTest, AStoreErrorWhileUndoingPutsTheRecordBackForARetry) {
  const std::string assigned = clip("assigned");
  const std::string unassigned = clip("unassigned");
  assign(unassigned, {{app_target("Other"), std::nullopt}, {app_target("editor"), std::nullopt}});
  struct Case {
    std::string what;
    std::function<ordered_json()> action;
    std::vector<std::string> after_undo;
    const std::string& clip;
  };
  const Case cases[] = {
      {"assign", [&] { return here("popup_assign_here", assigned); }, {}, assigned},
      {"unassign", [&] { return here("popup_unassign_here", unassigned); }, {"Other", "editor"}, unassigned},
  };
  for (const Case& k : cases) {
    const ordered_json done = k.action();
    ASSERT_TRUE(done["undo"].is_object()) << k.what;
    const auto before = targets(k.clip);
    for (const char* change : {"INSERT", "UPDATE", "DELETE"})
      sql(fmt::format("CREATE TRIGGER broken_{0} BEFORE {0} ON assignments BEGIN SELECT RAISE(ABORT, 'the disk is full'); END",
                      change));
    clock_->now = kStoreCommandNow + 5'000;
    const Answer failed = run("popup_undo_here", {{"token", done["undo"]["token"]}});
    EXPECT_FALSE(failed.ok) << k.what;
    EXPECT_THAT(failed.text, ::testing::HasSubstr("the disk is full")) << k.what;
    EXPECT_EQ(targets(k.clip), before) << k.what;
    for (const char* change : {"INSERT", "UPDATE", "DELETE"}) sql(fmt::format("DROP TRIGGER broken_{}", change));
    clock_->now = kStoreCommandNow + 11'500;
    EXPECT_EQ(undo(done["undo"]["token"])["outcome"], "undone") << k.what << ": the retry";
    EXPECT_EQ(targets(k.clip), k.after_undo) << k.what;
    clock_->now = kStoreCommandNow;
  }
}

}  // namespace
}  // namespace qm::app
