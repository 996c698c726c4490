#include "app/commands/popup/popup_commands.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/program_commands.h"
#include "app/commands/testing/store_command_fixture.h"
#include "app/dispatch/dispatch.h"
#include "app/shell/headless_shell.h"
#include "core/store/db/connection.h"

namespace qm::app {
namespace {

using nlohmann::ordered_json;

// The real dispatcher and command table over a real store in a fresh data folder.
class QueryClipsTest : public StoreCommandTest {
 protected:
  std::string add(const std::string& content, ClipKind kind = ClipKind::Text, TimeMs at = kStoreCommandNow) {
    return captured(content, kind, at);
  }

  Answer run(const ordered_json& args, HeadlessShell* shell = nullptr) {
    auto call = (shell ? *shell : shell_).invoke("popup", "query_clips", args);
    auto answer = call.wait();
    EXPECT_TRUE(answer) << "no answer";
    EXPECT_EQ(call.answer_count(), 1u);
    return answer.value_or(Answer::failure("<no answer>"));
  }
  ordered_json items(const ordered_json& args) {
    Answer answer = run(args);
    EXPECT_TRUE(answer.ok) << answer.text;
    return answer.ok ? ordered_json::parse(answer.text) : ordered_json::array();
  }
};

TEST_F(QueryClipsTest, AnswersTheListItemsAsTheWindowsReadThem) {
  const std::string id = add("  hello  ");
  EXPECT_EQ(run({{"query", ordered_json::object()}}),
            Answer::success(
                R"([{"id":")" + id +
                R"(","kind":"text","preview":"hello","isCode":false,"sourceApp":"Notepad","sourceIconId":"notepad",)"
                R"("sourceSite":null,"unassignedSource":null,"createdAt":"2024-04-30T22:00:00Z","pinned":false,)"
                R"("fileCount":0,"imageLabel":null,"imageSize":null,"text":"  hello  ","resolved":null,)"
                R"("textTruncated":false,"placeholders":[],"unfilled":[],"masked":false,"maskedBy":null,)"
                R"("saved":false,"title":null,"collections":[],"written":false,"windowsHistory":false,"edited":false,)"
                R"("lastPastedAt":null,"trigger":null,"triggerIgnoresCase":false,"assignments":[],)"
                R"("quickTransform":null}])"));
}

TEST_F(QueryClipsTest, PicturesFilesAndLongTextsThroughTheWholePath) {
  add(R"({"width":640,"height":480,"format":"png","hash":"00"})", ClipKind::Image, 1);
  add(R"(["C:\\docs\\a.txt","/tmp/b.png"])", ClipKind::Files, 2);
  const std::string long_text = std::string(330, 'x') + " " + std::string(200'000, 'y') + "\U0001F600";
  add(long_text, ClipKind::Text, 3);
  ordered_json list = items({{"query", {{"order", "oldest"}}}, {"textLimit", 4000}});
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["preview"], "640 \u00d7 480 \u00b7 png");
  EXPECT_EQ(list[0]["imageLabel"], "640 \u00d7 480 \u00b7 png");
  EXPECT_EQ(list[0]["imageSize"], ordered_json::array({640, 480}));
  EXPECT_EQ(list[1]["preview"], "a.txt, b.png");
  EXPECT_EQ(list[1]["fileCount"], 2);
  EXPECT_EQ(list[1]["text"], "C:\\docs\\a.txt\n/tmp/b.png");
  EXPECT_EQ(list[2]["preview"], std::string(320, 'x') + "\u2026");
  EXPECT_EQ(list[2]["text"], long_text.substr(0, 4000) + "\u2026");
  EXPECT_EQ(list[2]["textTruncated"], true);

  ordered_json whole = items({{"query", {{"order", "oldest"}, {"offset", 2}}}, {"textLimit", nullptr}});
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0]["text"], long_text);
  EXPECT_EQ(whole[0]["textTruncated"], false);
}

TEST_F(QueryClipsTest, ArgumentsAndTheirErrors) {
  add("abc");
  struct Case {
    ordered_json args;
    std::optional<std::string> error;  // none: a list of `count` items
    std::size_t count = 0;
  };
  const std::string query = "invalid args `query` for command `query_clips`: ";
  const std::string limit = "invalid args `textLimit` for command `query_clips`: ";
  const Case cases[] = {
      {ordered_json::object(), query + "command query_clips missing required key query"},
      {{{"query", nullptr}}, query + "invalid type: null, expected struct ClipQuery"},
      {{{"query", 5}}, query + "invalid type: integer `5`, expected struct ClipQuery"},
      {{{"query", {{"order", "random"}}}},
       query + "unknown variant `random`, expected one of `pinnedFirst`, `newest`, `oldest`, `title`, `lastPasted`"},
      {{{"query", ordered_json::object()}, {"textLimit", -1}}, limit + "invalid value: integer `-1`, expected u64"},
      {{{"query", ordered_json::object()}, {"textLimit", 1.5}},
       limit + "invalid type: floating point `1.5`, expected u64"},
      {{{"query", {{"kind", nullptr}, {"unknownKey", {1, 2}}, {"sourceApp", ""}}}}, std::nullopt, 1},
      {{{"query", {{"limit", 0}}}}, std::nullopt, 0},
      {{{"query", {{"offset", 5}}}}, std::nullopt, 0},
      {{{"query", {{"limit", 18446744073709551615u}}}}, std::nullopt, 1},
  };
  for (const auto& c : cases) {
    Answer answer = run(c.args);
    if (c.error) {
      EXPECT_EQ(answer, Answer::failure(*c.error)) << c.args.dump();
      continue;
    }
    ASSERT_TRUE(answer.ok) << c.args.dump() << " " << answer.text;
    EXPECT_EQ(ordered_json::parse(answer.text).size(), c.count) << c.args.dump();
  }
  EXPECT_EQ(items({{"query", ordered_json::object()}, {"textLimit", 0}})[0]["text"], "\u2026");
}

TEST_F(QueryClipsTest, StoreErrorsAndMissingStateAreTheAnswer) {
  HeadlessShell bare;
  bare.set_invoke_handler(
      [this](Invoke invoke) { return dispatch_command(std::move(invoke), program_command_table(), source_); });
  EXPECT_EQ(run({{"query", ordered_json::object()}}, &bare),
            Answer::failure("command query_clips needs the application state, which is not registered yet"));

  {
    auto locked = state_->store->lock();
    ASSERT_TRUE(locked.db().execute_batch("DROP TABLE clip_collections"));
  }
  Answer answer = run({{"query", ordered_json::object()}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text.rfind("database: ", 0), 0u) << answer.text;
}

TEST_F(QueryClipsTest, PolicyDisablingAssignmentsIsRead) {
  const std::string id = add("abc");
  ASSERT_TRUE(state_->store->set_pinned(*Id::parse(id), true));
  const ordered_json place = {{"query", {{"place", "app:notepad"}}}};
  EXPECT_EQ(items(place).size(), 1u);  // offered by its source

  std::vector<std::string> asked;
  state_->policy_flag = [&](std::string_view name) -> std::optional<bool> {
    asked.emplace_back(name);
    return true;
  };
  // The place's key now selects through assignments alone, and this clip has none.
  EXPECT_EQ(run(place), Answer::success("[]"));
  EXPECT_EQ(asked, std::vector<std::string>{"DisableAssignments"});
}

}  // namespace
}  // namespace qm::app
