#include "app/commands/forms/forms_commands.h"

#include <atomic>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/testing/store_command_fixture.h"

namespace qm::app {
namespace {

using nlohmann::ordered_json;

using FormClipsTest = StoreCommandTest;

TEST_F(FormClipsTest, OneEntryPerSlotCountedFromOneWithEmptySlotsNull) {
  const std::string form = create("address");
  const std::string a = clip("Main Street 1");
  const std::string b = clip("Springfield");
  ASSERT_TRUE(value("form_set_fields", {{"id", form}, {"expected", ordered_json::array()}, {"fields", {a, nullptr, b}}})
                  ["applied"]);
  ordered_json entries = value("form_clips", {{"id", form}});
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0]["position"], 1);
  EXPECT_EQ(entries[0]["id"], a);
  EXPECT_EQ(entries[0]["clip"]["id"], a);
  EXPECT_EQ(entries[0]["clip"]["text"], "Main Street 1");
  EXPECT_EQ(entries[1].dump(), R"({"position":2,"id":null,"clip":null})");
  EXPECT_EQ(entries[2]["position"], 3);
  EXPECT_EQ(entries[2]["clip"]["text"], "Springfield");
  std::vector<std::string> keys;
  for (auto it = entries[2].begin(); it != entries[2].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"position", "id", "clip"}));
}

TEST_F(FormClipsTest, ASlotWhoseClipCannotBeReadIsAMissingClip) {
  const std::string form = create("address");
  const std::string a = clip("readable");
  const std::string b = clip("damaged");
  ASSERT_TRUE(value("form_add_fields", {{"id", form}, {"clips", {a, b}}}) == 2);
  {
    auto locked = state_->store->lock();
    ASSERT_TRUE(run_changes(locked.db(), "UPDATE clips SET content = X'00' WHERE id = ?", {SqlValue::text(b)}));
  }
  ordered_json entries = value("form_clips", {{"id", form}});
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]["clip"]["text"], "readable");
  EXPECT_EQ(entries[1].dump(), R"({"position":2,"id":")" + b + R"(","clip":null})");
}

TEST_F(FormClipsTest, TheClipboardIsAskedOnceAndOnlyWhenAClipNeedsIt) {
  std::atomic<int> asked = 0;
  state_->clipboard_text = [&]() -> std::optional<std::string> {
    ++asked;
    return "copied";
  };
  const std::string plain = create("plain");
  ASSERT_EQ(value("form_add_fields", {{"id", plain}, {"clips", {written("no placeholder"), clip("copied {Clipboard} stays")}}}), 2);
  EXPECT_EQ(value("form_clips", {{"id", plain}}).size(), 2u);
  EXPECT_EQ(asked, 0);

  const std::string filled = create("filled");
  ASSERT_EQ(value("form_add_fields", {{"id", filled}, {"clips", {written("a {Clipboard}"), written("{Clipboard} b")}}}), 2);
  ordered_json entries = value("form_clips", {{"id", filled}});
  EXPECT_EQ(asked, 1);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]["clip"]["resolved"], "a copied");
  EXPECT_EQ(entries[1]["clip"]["resolved"], "copied b");
}

TEST_F(FormClipsTest, IdsAndTheirErrors) {
  const std::string form = create("address");
  const std::string a = clip("x");
  ASSERT_EQ(value("form_add_fields", {{"id", form}, {"clips", ordered_json::array({a})}}), 1);
  const std::string hyphenated = form.substr(0, 8) + "-" + form.substr(8, 4) + "-" + form.substr(12, 4) + "-" +
                                 form.substr(16, 4) + "-" + form.substr(20);
  std::string upper = hyphenated;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string arg = "invalid args `id` for command `form_clips`: ";
  struct Case {
    ordered_json args;
    Answer answer;
  };
  const Case cases[] = {
      {{{"id", "{" + upper + "}"}}, Answer::success("")},
      {{{"id", "urn:uuid:" + hyphenated}}, Answer::success("")},
      {{{"id", id_text(Id::random_v4())}}, Answer::success("[]")},
      {{{"id", "abc"}}, Answer::failure("invalid form id abc")},
      {{{"id", " " + form}}, Answer::failure("invalid form id  " + form)},
      {ordered_json::object(), Answer::failure(arg + "command form_clips missing required key id")},
      {{{"id", nullptr}}, Answer::failure(arg + "invalid type: null, expected a string")},
      {{{"id", 7}}, Answer::failure(arg + "invalid type: integer `7`, expected a string")},
  };
  for (const auto& c : cases) {
    Answer answer = run("form_clips", c.args);
    if (c.answer.ok && c.answer.text.empty()) {  // the form itself, in another spelling of its id
      ASSERT_TRUE(answer.ok) << c.args.dump() << answer.text;
      EXPECT_EQ(ordered_json::parse(answer.text).size(), 1u) << c.args.dump();
      continue;
    }
    EXPECT_EQ(answer, c.answer) << c.args.dump();
  }
}

}  // namespace
}  // namespace qm::app
