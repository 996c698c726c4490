#include "app/commands/forms/forms_commands.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/testing/store_command_fixture.h"

namespace qm::app {
namespace {

using nlohmann::ordered_json;

using FormsListTest = StoreCommandTest;

TEST_F(FormsListTest, FormsAreWrittenWithTheirPlacesAndSlotsInListOrder) {
  const std::string first = create("Addresses");
  const std::string second = create("Empty");
  const std::string a = clip("alpha");
  const std::string b = clip("beta");
  ASSERT_TRUE(value("form_set_fields", {{"id", first}, {"expected", ordered_json::array()}, {"fields", {a, nullptr, b}}})
                  ["applied"]);
  ASSERT_TRUE(value("form_set_places",
                    {{"id", first},
                     {"places",
                      {{"everywhere", true},
                       {"targets", {{{"kind", "app"}, {"name", "Word"}}, {{"kind", "site"}, {"domain", "example.org"}}}}}}}));
  EXPECT_EQ(value("forms", ordered_json::object()).dump(),
            R"([{"id":")" + first +
                R"(","name":"Addresses","places":{"everywhere":true,"targets":[{"kind":"app","name":"Word",)"
                R"("process":null,"exe":null},{"kind":"site","domain":"example.org"}]},"fields":[")" +
                a + R"(",null,")" + b + R"("]},{"id":")" + second +
                R"(","name":"Empty","places":{"everywhere":false,"targets":[]},"fields":[]}])");
  EXPECT_EQ(value("form_clips", {{"id", second}}), ordered_json::array());
  EXPECT_EQ(take_events(), std::vector<std::string>(2, "forms:changed"));  // the edits; listing tells nobody
}

TEST_F(FormsListTest, NoFormsIsAnEmptyList) { EXPECT_EQ(value("forms", ordered_json::object()), ordered_json::array()); }

TEST_F(FormsListTest, TheProgramsAmongThePlacesGetTheirIconsBeforeTheAnswer) {
  std::vector<std::pair<std::string, std::optional<std::string>>> asked;
  const std::string word = create("word");
  const std::string sites = create("sites only");
  ASSERT_TRUE(value("form_set_places",
                    {{"id", word},
                     {"places",
                      {{"targets",
                        {{{"kind", "app"}, {"name", "Word"}, {"exe", "C:\\Office\\WINWORD.EXE"}},
                         {{"kind", "site"}, {"domain", "example.org"}},
                         {{"kind", "app"}, {"name", "Notepad"}, {"process", "notepad"}}}}}}}));
  ASSERT_TRUE(value("form_set_places",
                    {{"id", sites},
                     {"places", {{"targets", ordered_json::array({ordered_json{{"kind", "site"}, {"domain", "example.com"}}})}}}}));
  state_->app_icon_for_process = [&](std::string_view name, const std::optional<std::string>& exe) {
    asked.emplace_back(std::string(name), exe);
  };
  ASSERT_EQ(value("forms", ordered_json::object()).size(), 2u);
  const std::vector<std::pair<std::string, std::optional<std::string>>> expected = {
      {"Word", "C:\\Office\\WINWORD.EXE"}, {"Notepad", std::nullopt}};
  EXPECT_EQ(asked, expected);
}

TEST_F(FormsListTest, AStoreFailureIsTheAnswerAndNothingElse) {
  create("one");
  {
    auto locked = state_->store->lock();
    ASSERT_TRUE(locked.db().execute_batch("DROP TABLE form_fields"));
  }
  Answer answer = run("forms", ordered_json::object());
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text.rfind("database: ", 0), 0u) << answer.text;
}

}  // namespace
}  // namespace qm::app
