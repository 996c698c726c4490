#include "app/commands/assignments/assignments_commands.h"

#include <chrono>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/assignments/assignments_record.h"
#include "app/commands/testing/store_command_fixture.h"
#include "base/json/parse.h"
#include "core/store/assignments/assignment_edits.h"

namespace qm::app {
namespace {

using namespace std::chrono_literals;
using nlohmann::ordered_json;

const std::chrono::year_month_day kAssignDay{std::chrono::year{2024}, std::chrono::April, std::chrono::day{30}};

AssignmentTarget mail_field(const std::string& automation_id = "email") {
  AssignmentTarget::Field field;
  field.app = "Mail";
  field.process = "mail";
  field.domain = "mail.example.com";
  field.label = "Email address";
  field.fingerprint.window_class = "MailWindow";
  field.fingerprint.automation_id = automation_id;
  field.preview_immediately = false;
  return AssignmentTarget{std::move(field)};
}
AssignmentTarget program_target(std::string name, std::optional<std::string> process = std::nullopt) {
  return AssignmentTarget{AssignmentTarget::App{std::move(name), std::move(process), std::nullopt}};
}

// The command over a real store, with the assignments' record on a monotonic clock the test moves.
class ClipSetAssignmentsTest : public StoreCommandTest {
 protected:
  ClipSetAssignmentsTest() {
    record_->monotonic_now = [this] { return now_; };
    shell_.state().manage(record_);
    state_->policy_flag = [this](std::string_view name) -> std::optional<bool> {
      if (policies_.contains(std::string(name))) return true;
      return std::nullopt;
    };
  }
  // The clip's list as the store holds it.
  std::vector<StoredAssignment> stored(const std::string& clip) {
    auto got = state_->store->get_clip(*Id::parse(clip));
    EXPECT_TRUE(got && *got);
    return got && *got ? (*got)->assignments : std::vector<StoredAssignment>{};
  }
  void put(const std::string& clip, std::vector<StoredAssignment> list) {
    ASSERT_TRUE(set_clip_assignments(*state_->store, *Id::parse(clip), list, kAssignDay, 0));
  }
  Answer set(const std::string& clip, const ordered_json& inputs) {
    return run("clip_set_assignments", {{"id", clip}, {"assignments", inputs}});
  }
  // What a kept assignment looks like to the page's list: its id and target, a field as its
  // preview and name only.
  static ordered_json input_of(const StoredAssignment& a) {
    ordered_json target;
    if (const auto* p = a.target.app()) target = {{"kind", "app"}, {"name", p->name}, {"process", p->process.value_or("")}};
    if (const auto* s = a.target.site()) target = {{"kind", "site"}, {"domain", s->domain}};
    if (const auto* f = a.target.field())
      target = {{"kind", "field"}, {"previewImmediately", f->preview_immediately}, {"name", f->name ? ordered_json(*f->name) : nullptr}};
    return {{"id", id_text(a.id)}, {"target", target}, {"schedule", nullptr}};
  }
  static ordered_json inputs_of(const std::vector<StoredAssignment>& list) {
    ordered_json out = ordered_json::array();
    for (const auto& a : list) out.push_back(input_of(a));
    return out;
  }
  void pick(const std::string& token, std::optional<std::string> clip, std::chrono::seconds age,
            std::optional<AssignmentTarget> target = mail_field("picked")) {
    std::lock_guard lock(record_->pick_result_mutex);
    record_->pick_result = PickResultSlot{token, std::move(target), 0, std::nullopt, now_ - age,
                                          clip ? Id::parse(*clip) : std::nullopt};
  }
  bool pick_held() {
    std::lock_guard lock(record_->pick_result_mutex);
    return record_->pick_result.has_value();
  }

  std::shared_ptr<AssignmentsRecord> record_ = std::make_shared<AssignmentsRecord>();
  MonotonicInstant now_ = MonotonicInstant{} + 100h;
  std::set<std::string> policies_;
};

TEST_F(ClipSetAssignmentsTest, AnEmptyListRemovesAllRemembersTheFieldsAndTellsOnce) {
  const std::string clip = this->clip("clip");
  const StoredAssignment field{Id::random_v4(), mail_field(), std::nullopt, std::nullopt};
  put(clip, {{Id::random_v4(), program_target("Notepad"), std::nullopt, std::nullopt}, field});
  take_events();
  policies_ = {"DisableAssignments", "DisableFieldAssignments"};
  Answer answer = set(clip, ordered_json::array());
  ASSERT_TRUE(answer.ok) << answer.text;
  EXPECT_EQ(answer.text, "true");
  EXPECT_EQ(take_events(), std::vector<std::string>{"clips:changed"});
  EXPECT_TRUE(stored(clip).empty());
  ASSERT_EQ(record_->removed_fields.size(), 1u);
  EXPECT_EQ(record_->removed_fields[0].assignment_id, field.id);
  EXPECT_EQ(record_->removed_fields[0].target, field.target);
  EXPECT_TRUE(saved(clip)) << "removing every assignment leaves the saved flag";
}

TEST_F(ClipSetAssignmentsTest, TheSwitchesRefuseOnlyWhatAListAddsOrChanges) {
  struct Case {
    std::string what;
    std::set<std::string> policies;
    // The list sent, made from the clip's current one (App "Notepad", then a field).
    std::function<ordered_json(const std::vector<StoredAssignment>&)> list;
    std::string answer;  // "true", or the error text
  };
  const std::vector<Case> cases = {
      {"reordered while assignments are off", {"DisableAssignments"},
       [](const auto& now) { return ordered_json::array({input_of(now[1]), input_of(now[0])}); }, "true"},
      {"an app added while assignments are off", {"DisableAssignments"},
       [](const auto& now) {
         ordered_json list = inputs_of(now);
         list.push_back({{"target", {{"kind", "app"}, {"name", "Word"}}}});
         return list;
       },
       "assignments are not available"},
      {"an app added while fields are off", {"DisableFieldAssignments"},
       [](const auto& now) {
         ordered_json list = inputs_of(now);
         list.push_back({{"target", {{"kind", "app"}, {"name", "Word"}}}});
         return list;
       },
       "true"},
      {"a field's preview changed while fields are off", {"DisableFieldAssignments"},
       [](const auto& now) {
         ordered_json list = inputs_of(now);
         list[1]["target"]["previewImmediately"] = true;
         return list;
       },
       "input fields are not available"},
  };
  for (const Case& c : cases) {
    const std::string clip = this->clip("clip " + c.what);
    put(clip, {{Id::random_v4(), program_target("Notepad", "notepad"), std::nullopt, std::nullopt},
               {Id::random_v4(), mail_field(), std::nullopt, std::nullopt}});
    const std::vector<StoredAssignment> before = stored(clip);
    take_events();
    policies_ = c.policies;
    Answer answer = set(clip, c.list(before));
    EXPECT_EQ(answer.text, c.answer) << c.what;
    if (!answer.ok) {
      EXPECT_EQ(stored(clip), before) << c.what << ": nothing changed";
      EXPECT_TRUE(take_events().empty()) << c.what;
    }
  }
}

TEST_F(ClipSetAssignmentsTest, ARemovedFieldComesBackWithItsIdAndDataForTenMinutes) {
  for (const auto& [after, back] : {std::pair{5min, true}, std::pair{11min, false}}) {
    const std::string clip = this->clip("clip " + std::to_string(after.count()));
    const StoredAssignment field{Id::random_v4(), mail_field(), std::nullopt, std::nullopt};
    put(clip, {field});
    ASSERT_EQ(set(clip, ordered_json::array()).text, "true");
    now_ += after;
    // The page's undo: the list it had before, with a schedule of its own.
    ordered_json undo = inputs_of({field});
    undo[0]["schedule"] = {{"days", {"TUE", "monday"}}};
    ASSERT_EQ(set(clip, undo).text, "true");
    const std::vector<StoredAssignment> now = stored(clip);
    if (!back) {
      EXPECT_TRUE(now.empty()) << after.count();
      continue;
    }
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0].id, field.id);
    EXPECT_EQ(now[0].target, field.target);
    ASSERT_TRUE(now[0].schedule);
    EXPECT_EQ(now[0].schedule->days, (std::vector<Weekday>{Weekday::Mon, Weekday::Tue}));
  }
}

TEST_F(ClipSetAssignmentsTest, APickIsUsedByItsOwnClipWhileYoungerThanTenMinutes) {
  const std::string other = clip("other");
  struct Case {
    std::string what;
    std::chrono::seconds age;
    bool for_other_clip;
    std::string token;   // the token the page sends
    std::string answer;
    bool pick_left;
  };
  const Case cases[] = {
      {"599 s old", 599s, false, "p1", "true", false},
      {"600 s old", 600s, false, "p1", "false", false},
      {"for another clip", 10s, true, "p1", "false", true},
      {"another token", 10s, false, "p2", "false", true},
  };
  for (const Case& c : cases) {
    const std::string clip = this->clip("clip " + c.what);
    pick("p1", c.for_other_clip ? other : clip, c.age);
    take_events();
    Answer answer = set(clip, {{{"target", {{"kind", "field"}, {"pick", c.token}, {"previewImmediately", true}, {"name", "Work"}}},
                                {"schedule", nullptr}}});
    EXPECT_EQ(answer.text, c.answer) << c.what;
    EXPECT_EQ(pick_held(), c.pick_left) << c.what;
    const std::vector<StoredAssignment> now = stored(clip);
    if (c.answer != "true") {
      EXPECT_TRUE(now.empty()) << c.what;
      EXPECT_TRUE(take_events().empty()) << c.what;
      continue;
    }
    ASSERT_EQ(now.size(), 1u);
    AssignmentTarget expected = mail_field("picked");
    std::get<AssignmentTarget::Field>(expected.value).name = "Work";
    std::get<AssignmentTarget::Field>(expected.value).preview_immediately = true;
    EXPECT_EQ(now[0].target, expected);
  }
}

TEST_F(ClipSetAssignmentsTest, AProgramGetsThePathOfItsTrimmedLowerCasedName) {
  CapturedClip copied;
  copied.content = to_bytes("from the editor");
  copied.source_app = "editor";
  copied.source_exe = "C:\\Tools\\Editor.EXE";
  ASSERT_TRUE(insert_captured_clip(*state_->store, copied, kStoreCommandNow));
  const std::string clip = this->clip("clip");
  ASSERT_EQ(set(clip, {{{"target", {{"kind", "app"}, {"name", " Editor "}, {"process", "Ed"}}}}}).text, "true");
  const std::vector<StoredAssignment> now = stored(clip);
  ASSERT_EQ(now.size(), 1u);
  // The store cleans the name; the path is kept as found.
  EXPECT_EQ(now[0].target, (AssignmentTarget{AssignmentTarget::App{"Editor", "Ed", "C:\\Tools\\Editor.EXE"}}));
}

TEST_F(ClipSetAssignmentsTest, QuickTransformsMustTakeTheClipsKindAndFieldsKeepNone) {
  const std::string clip = this->clip("clip");
  const StoredAssignment field{Id::random_v4(), mail_field(), std::nullopt, TransformId::Upper};
  put(clip, {field});
  ordered_json list = inputs_of({field});
  list[0]["quickTransform"] = "upper";
  list.push_back({{"target", {{"kind", "site"}, {"domain", "ocr.example.com"}}}, {"quickTransform", "ocrText"}});
  list.push_back({{"target", {{"kind", "site"}, {"domain", "plain.example.com"}}}, {"quickTransform", "plainText"}});
  ASSERT_EQ(set(clip, list).text, "true");
  const std::vector<StoredAssignment> now = stored(clip);
  ASSERT_EQ(now.size(), 3u);
  EXPECT_EQ(now[0].quick_transform, std::nullopt);
  EXPECT_EQ(now[1].quick_transform, std::nullopt);
  EXPECT_EQ(now[2].quick_transform, TransformId::PlainText);
}

TEST_F(ClipSetAssignmentsTest, TwoProgramsDifferingInCaseKeepTheFirst) {
  const std::string clip = this->clip("clip");
  ASSERT_EQ(set(clip, {{{"target", {{"kind", "app"}, {"name", "Word"}}}}, {{"target", {{"kind", "app"}, {"name", "WORD"}}}}}).text,
            "true");
  const std::vector<StoredAssignment> now = stored(clip);
  ASSERT_EQ(now.size(), 1u);
  EXPECT_EQ(now[0].target.app()->name, "Word");
}

TEST_F(ClipSetAssignmentsTest, AnUnknownClipIsFalseAndLeavesThePick) {
  pick("p1", std::nullopt, 10s);
  EXPECT_EQ(set(id_text(Id::random_v4()), ordered_json::array()).text, "false");
  EXPECT_TRUE(pick_held());
  EXPECT_TRUE(take_events().empty());
}

// Input no page sends: each answered with its text, nothing stored, no crash.
TEST_F(ClipSetAssignmentsTest, BadInputIsRefusedWithItsText) {
  const std::string clip = this->clip("clip");
  put(clip, {{Id::random_v4(), program_target("Kept"), std::nullopt, std::nullopt}});
  const std::vector<StoredAssignment> before = stored(clip);
  take_events();
  const ordered_json word = {{"kind", "app"}, {"name", "Word"}};
  struct Case {
    std::string what;
    ordered_json inputs;
    std::string text;  // part of the error
  };
  const std::vector<Case> cases = {
      {"no target", {{{"schedule", nullptr}}}, "missing field `target`"},
      {"a field without its preview", {{{"target", {{"kind", "field"}}}}}, "missing field `previewImmediately`"},
      {"the kind in capitals", {{{"target", {{"kind", "App"}, {"name", "Word"}}}}}, "unknown variant `App`"},
      {"a number for a transform", {{{"target", word}, {"quickTransform", 3}}}, "invalid type"},
      {"a two-letter day", {{{"target", word}, {"schedule", {{"days", {"Mo"}}}}}}, "short or long weekday names expected"},
      {"hours beyond 16 bits", {{{"target", word}, {"schedule", {{"days", {"Mon"}}, {"hours", {{"from", 0}, {"until", 65536}}}}}}},
       "invalid value"},
      {"hours as a fraction", {{{"target", word}, {"schedule", {{"days", {"Mon"}}, {"hours", {{"from", 1.5}, {"until", 60}}}}}}},
       "invalid type"},
      {"a list that is no list", ordered_json::object(), "invalid type"},
  };
  for (const Case& c : cases) {
    Answer answer = set(clip, c.inputs);
    EXPECT_FALSE(answer.ok) << c.what;
    EXPECT_NE(answer.text.find(c.text), std::string::npos) << c.what << ": " << answer.text;
    EXPECT_NE(answer.text.find("invalid args `assignments` for command `clip_set_assignments`"), std::string::npos)
        << c.what << ": " << answer.text;
  }
  // An id given twice, which only the page's text can carry.
  auto twice = json::parse(R"({"id":")" + clip + R"(","assignments":[{"id":null,"id":null,"target":{"kind":"app","name":"W"}}]})");
  ASSERT_TRUE(twice);
  auto call = shell_.invoke("settings", "clip_set_assignments", Payload::json(std::move(*twice)));
  auto answer = call.wait();
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->ok);
  EXPECT_NE(answer->text.find("duplicate field `id`"), std::string::npos) << answer->text;
  for (const std::string& junk : std::vector<std::string>{"not an id", "", clip.substr(1)}) {
    Answer refused = set(junk, ordered_json::array());
    EXPECT_EQ(refused.text, "invalid clip id " + junk);
  }
  EXPECT_EQ(stored(clip), before);
  EXPECT_TRUE(take_events().empty());

  // Large but well-formed: a name of 10,000 characters and a list of 100,000 inputs are stored
  // as the store cleans them, with unusable ids treated as new.
  const std::string long_name(10'000, 'n');
  ordered_json many = ordered_json::array();
  for (int n = 0; n < 100'000; ++n)
    many.push_back({{"id", n % 2 ? ordered_json("junk") : ordered_json(nullptr)}, {"target", {{"kind", "site"}, {"domain", "s" + std::to_string(n % 50) + ".example.com"}}}});
  many.push_back({{"target", {{"kind", "app"}, {"name", long_name}}}});
  Answer stored_many = set(clip, many);
  EXPECT_EQ(stored_many.text, "true");
  EXPECT_EQ(stored(clip).size(), 51u);
}

}  // namespace
}  // namespace qm::app
