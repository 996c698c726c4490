#include "app/commands/forms/forms_commands.h"

#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/testing/store_command_fixture.h"

namespace qm::app {
namespace {

using nlohmann::ordered_json;

class FormSetFieldsTest : public StoreCommandTest {
 protected:
  ordered_json set(const ordered_json& expected, const ordered_json& fields) {
    return value("form_set_fields", {{"id", form_}, {"expected", expected}, {"fields", fields}});
  }
  ordered_json fields() { return listed(form_)["fields"]; }

  std::string form_ = create("address");
  std::string a_ = clip("street"), b_ = clip("city"), c_ = clip("zip");
};

TEST_F(FormSetFieldsTest, AReplacementMatchingExpectedIsStoredWithRepeatsDropped) {
  struct Case {
    ordered_json fields;
    ordered_json stored;
  };
  const Case cases[] = {
      {{a_, b_, a_, c_}, {a_, b_, c_}},
      {{nullptr, a_, nullptr, nullptr, b_}, {nullptr, a_, nullptr, nullptr, b_}},
      {{nullptr, a_, nullptr, nullptr, b_}, {nullptr, a_, nullptr, nullptr, b_}},  // the same again still counts
      {{c_, b_, a_}, {c_, b_, a_}},
      {ordered_json::array(), ordered_json::array()},
  };
  std::int64_t revision_before = revision(form_);
  for (const auto& c : cases) {
    ordered_json answer = set(fields(), c.fields);
    EXPECT_EQ(answer["applied"], true) << c.fields.dump();
    EXPECT_EQ(answer["form"], listed(form_)) << c.fields.dump();
    EXPECT_EQ(answer["form"]["fields"], c.stored) << c.fields.dump();
    EXPECT_EQ(revision(form_), ++revision_before);
    EXPECT_EQ(take_events(), std::vector<std::string>{"forms:changed"});
  }
  EXPECT_TRUE(saved(a_) && saved(b_) && saved(c_));  // leaving the form unsaves nothing
  std::vector<std::string> keys;
  const ordered_json answer = set(fields(), ordered_json::array({a_}));
  for (auto it = answer.begin(); it != answer.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"applied", "form"}));
}

TEST_F(FormSetFieldsTest, AStaleExpectedListAppliesNothingAndAnswersTheStoredList) {
  ASSERT_EQ(set(ordered_json::array(), {a_, nullptr})["applied"], true);
  ASSERT_EQ(value("form_add_fields", {{"id", form_}, {"clips", ordered_json::array({b_})}}), 1);  // another window
  take_events();
  const std::int64_t revision_before = revision(form_);
  const ordered_json stored = ordered_json::array({a_, nullptr, b_});
  for (const ordered_json& stale : {ordered_json::array({a_, nullptr}), ordered_json::array({a_, nullptr, c_}),
                                    ordered_json::array({a_, b_, nullptr}), ordered_json::array({nullptr, nullptr, b_}),
                                    ordered_json::array({a_, nullptr, b_, nullptr})}) {
    ordered_json answer = set(stale, ordered_json::array({c_}));
    EXPECT_EQ(answer["applied"], false) << stale.dump();
    EXPECT_EQ(answer["form"]["fields"], stored) << stale.dump();
  }
  EXPECT_EQ(fields(), stored);
  EXPECT_EQ(revision(form_), revision_before);
  EXPECT_TRUE(take_events().empty());
}

TEST_F(FormSetFieldsTest, AListNamingAnUnsavedOrUnknownClipAppliesNothing) {
  const std::string unsaved = clip("draft", false);
  for (const std::string& bad : {unsaved, id_text(Id::random_v4())}) {
    ordered_json answer = set(ordered_json::array(), {a_, bad});
    EXPECT_EQ(answer["applied"], false);
    EXPECT_EQ(answer["form"]["fields"], ordered_json::array());
  }
  EXPECT_FALSE(saved(unsaved));
  EXPECT_EQ(revision(form_), 0);
  EXPECT_TRUE(take_events().empty());
}

TEST_F(FormSetFieldsTest, AnUnknownFormIsNull) {
  ASSERT_EQ(value("form_delete", {{"id", form_}}), true);
  take_events();
  EXPECT_TRUE(set(ordered_json::array(), ordered_json::array({a_})).is_null());
  EXPECT_TRUE(take_events().empty());
}

TEST_F(FormSetFieldsTest, ArgumentsIdsAndTheirErrors) {
  const auto arg = [](const char* key) {
    return "invalid args `" + std::string(key) + "` for command `form_set_fields`: ";
  };
  struct Case {
    ordered_json args;
    std::string error;
  };
  const Case cases[] = {
      {{{"id", form_}, {"fields", ordered_json::array()}},
       arg("expected") + "command form_set_fields missing required key expected"},
      {{{"id", form_}, {"expected", nullptr}, {"fields", ordered_json::array()}},
       arg("expected") + "invalid type: null, expected a sequence"},
      {{{"id", form_}, {"expected", ordered_json::array()}, {"fields", {a_, 42}}},
       arg("fields") + "invalid type: integer `42`, expected a string"},
      {{{"id", "abc"}, {"expected", ordered_json::array()}, {"fields", {a_, 42}}},
       arg("fields") + "invalid type: integer `42`, expected a string"},
      {{{"id", "abc"}, {"expected", ordered_json::array({"x"})}, {"fields", ordered_json::array({"y"})}}, "invalid form id abc"},
      {{{"id", form_}, {"expected", {a_, "x1", "x2"}}, {"fields", ordered_json::array({"y"})}}, "invalid clip id x1"},
      {{{"id", form_}, {"expected", ordered_json::array()}, {"fields", {nullptr, b_, "y"}}}, "invalid clip id y"},
  };
  for (const auto& c : cases) EXPECT_EQ(run("form_set_fields", c.args), Answer::failure(c.error)) << c.args.dump();
  EXPECT_EQ(fields(), ordered_json::array());
  EXPECT_TRUE(take_events().empty());
}

// Two windows edit the same form at once from the same list: one edit is stored, the other is
// told it was not applied and handed the first one's list; neither is lost without a word.
TEST_F(FormSetFieldsTest, TwoConcurrentEditsNeverLoseOneSilently) {
  for (int round = 0; round < 20; ++round) {
    const ordered_json seen = fields();
    const ordered_json first = round % 2 ? ordered_json::array({a_, b_}) : ordered_json::array({b_, nullptr});
    const ordered_json second = round % 2 ? ordered_json::array({c_}) : ordered_json::array({c_, a_, nullptr});
    Answer answers[2];
    {
      std::jthread one([&] {
        answers[0] = run("form_set_fields", {{"id", form_}, {"expected", seen}, {"fields", first}});
      });
      std::jthread two([&] {
        answers[1] = run("form_set_fields", {{"id", form_}, {"expected", seen}, {"fields", second}});
      });
    }
    ASSERT_TRUE(answers[0].ok && answers[1].ok) << answers[0].text << answers[1].text;
    ordered_json one = ordered_json::parse(answers[0].text), two = ordered_json::parse(answers[1].text);
    ASSERT_NE(one["applied"], two["applied"]) << "round " << round << ": " << one.dump() << " " << two.dump();
    const ordered_json& winner = one["applied"] == true ? one : two;
    const ordered_json& loser = one["applied"] == true ? two : one;
    EXPECT_EQ(fields(), winner["form"]["fields"]);
    EXPECT_EQ(loser["form"]["fields"], winner["form"]["fields"]) << "the loser sees what the winner stored";
    EXPECT_EQ(take_events(), std::vector<std::string>{"forms:changed"});
  }
  EXPECT_EQ(revision(form_), 20);
}

// An append racing a replacement built on the list before it: either the append comes first and
// the replacement is refused, or the replacement comes first and the append lands behind it.
TEST_F(FormSetFieldsTest, AnAppendRacingAReplacementIsKept) {
  for (int round = 0; round < 20; ++round) {
    ASSERT_EQ(set(fields(), ordered_json::array({a_}))["applied"], true);
    Answer replaced, appended;
    {
      std::jthread one([&] {
        replaced = run("form_set_fields", {{"id", form_}, {"expected", ordered_json::array({a_})}, {"fields", {nullptr, a_}}});
      });
      std::jthread two([&] {
        appended = run("form_add_fields", {{"id", form_}, {"clips", ordered_json::array({b_})}});
      });
    }
    ASSERT_TRUE(replaced.ok && appended.ok) << replaced.text << appended.text;
    EXPECT_EQ(appended.text, "1");
    const ordered_json stored = fields();
    if (ordered_json::parse(replaced.text)["applied"] == true)
      EXPECT_EQ(stored, ordered_json::array({nullptr, a_, b_}));
    else
      EXPECT_EQ(stored, ordered_json::array({a_, b_}));
    take_events();
  }
}

}  // namespace
}  // namespace qm::app
