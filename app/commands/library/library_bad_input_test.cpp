// What the library's commands make of input no page should send: ids in every form and junk,
// arguments of the wrong JSON kind, texts of megabytes, names with control characters. Each is
// answered with its text, and nothing is changed or told.

#include "app/commands/library/library_commands.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/testing/store_command_fixture.h"

namespace qm::app {
namespace {

using nlohmann::ordered_json;

class LibraryBadInputTest : public StoreCommandTest {
 protected:
  LibraryBadInputTest() {
    clip_ = clip("the clip");
    collection_ = value("collection_create", {{"name", "Kept"}})["id"];
    take_events();
  }
  // Every accepted text form of the id.
  static std::vector<std::string> forms(const std::string& id) {
    std::string upper = id;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string hyphens = hyphenated(id, false).substr(9);
    return {id, upper, hyphens, hyphenated(id, true), hyphenated(id, false)};
  }
  std::string clip_;
  std::string collection_;
};

TEST_F(LibraryBadInputTest, EveryFormOfAnIdNamesTheSameRecord) {
  int n = 0;
  for (const std::string& form : forms(clip_)) {
    const std::string title = "Title " + std::to_string(++n);
    EXPECT_EQ(value("clip_set_title", {{"id", form}, {"title", title}}), true) << form;
    EXPECT_EQ(integer("SELECT COUNT(*) FROM clips WHERE id = ? AND title IS NOT NULL", clip_), 1) << form;
    EXPECT_EQ(value("clip_set_collections", {{"id", form}, {"collections", {hyphenated(collection_, true)}}}), true);
  }
  for (const std::string& form : forms(collection_)) {
    EXPECT_EQ(value("collection_rename", {{"id", form}, {"name", "Renamed"}}), true) << form;
    EXPECT_EQ(value("clips_file", {{"ids", {hyphenated(clip_, false)}}, {"collection", form}}), 1) << form;
  }
  const ordered_json listed = value("collections", ordered_json::object());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["id"], collection_);  // answered as its 32 lowercase digits
  EXPECT_EQ(listed[0]["count"], 1);
}

TEST_F(LibraryBadInputTest, AJunkIdInAnyArgumentOfAnyCommandIsItsTextAndChangesNothing) {
  const std::string megabytes(2 << 20, 'f');
  const std::vector<std::string> junk = {
      "", "not-an-id", clip_.substr(1), clip_ + "0", "{" + clip_ + "}", "urn:uuid:" + clip_.substr(2),
      " " + clip_, "g" + clip_.substr(1), megabytes,
  };
  struct Case {
    const char* command;
    std::function<ordered_json(const std::string&)> args;
    const char* kind;
  };
  const std::string& c = clip_;
  const std::string& k = collection_;
  const Case cases[] = {
      {"clip_mask", [](auto& j) { return ordered_json{{"id", j}}; }, "clip"},
      {"clip_unmask", [](auto& j) { return ordered_json{{"id", j}}; }, "clip"},
      {"clip_set_title", [](auto& j) { return ordered_json{{"id", j}, {"title", "t"}}; }, "clip"},
      {"clip_set_collections", [&](auto& j) { return ordered_json{{"id", j}, {"collections", {k}}}; }, "clip"},
      {"clip_set_collections", [&](auto& j) { return ordered_json{{"id", c}, {"collections", {k, j}}}; }, "collection"},
      {"clips_set_saved", [&](auto& j) { return ordered_json{{"ids", {c, j, c}}, {"saved", false}}; }, "clip"},
      {"clips_file", [&](auto& j) { return ordered_json{{"ids", {c, j}}, {"collection", k}}; }, "clip"},
      {"clips_file", [&](auto& j) { return ordered_json{{"ids", {c}}, {"collection", j}}; }, "collection"},
      {"clip_set_trigger", [](auto& j) { return ordered_json{{"id", j}, {"trigger", "kr"}}; }, "clip"},
      {"clip_set_quick_transform", [](auto& j) { return ordered_json{{"id", j}, {"transform", nullptr}}; }, "clip"},
      {"library_copy", [](auto& j) { return ordered_json{{"id", j}}; }, "clip"},
      {"clip_open_link", [](auto& j) { return ordered_json{{"id", j}}; }, "clip"},
      {"clip_reveal", [](auto& j) { return ordered_json{{"id", j}}; }, "clip"},
      {"clip_save_image", [](auto& j) { return ordered_json{{"id", j}}; }, "clip"},
      {"clip_original", [](auto& j) { return ordered_json{{"id", j}}; }, "clip"},
      {"clip_write", [](auto& j) { return ordered_json{{"text", "x"}, {"collections", {j}}}; }, "collection"},
      {"collection_rename", [](auto& j) { return ordered_json{{"id", j}, {"name", "n"}}; }, "collection"},
      {"collection_set_places",
       [](auto& j) { return ordered_json{{"id", j}, {"places", {{"everywhere", true}}}}; }, "collection"},
      {"collection_delete", [](auto& j) { return ordered_json{{"id", j}}; }, "collection"},
      {"collection_move", [](auto& j) { return ordered_json{{"id", j}, {"before", nullptr}}; }, "collection"},
      {"collection_move", [&](auto& j) { return ordered_json{{"id", k}, {"before", j}}; }, "collection"},
      {"library_sources", [](auto& j) { return ordered_json{{"collection", j}}; }, "collection"},
  };
  for (const Case& each : cases) {
    for (const std::string& text : junk) {
      const Answer answer = run(each.command, each.args(text));
      EXPECT_EQ(answer, Answer::failure(std::string("invalid ") + each.kind + " id " + text))
          << each.command << " " << text.substr(0, 40);
    }
  }
  EXPECT_TRUE(take_events().empty());
  EXPECT_TRUE(saved(clip_));
  EXPECT_EQ(integer("SELECT COUNT(*) FROM clip_collections WHERE clip_id = ?", clip_), 0);
  EXPECT_EQ(value("collections", ordered_json::object()).size(), 1u);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM clips WHERE id <> ?", ""), 1);
}

TEST_F(LibraryBadInputTest, AnArgumentOfTheWrongKindIsTheReadersReason) {
  const std::string c = clip_;
  const auto reason = [](const char* key, const char* command, const std::string& why) {
    return Answer::failure(std::string("invalid args `") + key + "` for command `" + command + "`: " + why);
  };
  struct Case {
    const char* command;
    ordered_json args;
    Answer answer;
  };
  const Case cases[] = {
      {"clip_mask", {{"id", 7}}, reason("id", "clip_mask", "invalid type: integer `7`, expected a string")},
      {"clip_mask", {{"id", nullptr}}, reason("id", "clip_mask", "invalid type: null, expected a string")},
      {"clip_mask", ordered_json::object(), reason("id", "clip_mask", "command clip_mask missing required key id")},
      {"clip_set_title", {{"id", c}, {"title", true}},
       reason("title", "clip_set_title", "invalid type: boolean `true`, expected a string")},
      {"clip_set_trigger", {{"id", c}, {"trigger", "kr"}, {"ignoreCase", "yes"}},
       reason("ignoreCase", "clip_set_trigger", "invalid type: string \"yes\", expected a boolean")},
      {"clip_set_quick_transform", {{"id", c}, {"transform", 3}},
       reason("transform", "clip_set_quick_transform", "invalid type: integer `3`, expected a string")},
      {"clips_set_saved", {{"ids", {c}}, {"saved", "true"}},
       reason("saved", "clips_set_saved", "invalid type: string \"true\", expected a boolean")},
      {"clip_set_collections", {{"id", c}, {"collections", nullptr}},
       reason("collections", "clip_set_collections", "invalid type: null, expected a sequence")},
      {"collection_create", {{"name", ordered_json::array()}},
       reason("name", "collection_create", "invalid type: sequence, expected a string")},
      {"collection_create", {{"name", nullptr}}, reason("name", "collection_create", "invalid type: null, expected a string")},
      {"library_sources", {{"saved", 1}}, reason("saved", "library_sources", "invalid type: integer `1`, expected a boolean")},
      {"clip_write", {{"text", {{"a", 1}}}, {"collections", ordered_json::array()}},
       reason("text", "clip_write", "invalid type: map, expected a string")},
  };
  for (const Case& each : cases) EXPECT_EQ(run(each.command, each.args), each.answer) << each.command << " " << each.args.dump();
  EXPECT_TRUE(take_events().empty());
  EXPECT_EQ(integer("SELECT COUNT(*) FROM clips WHERE id = ? AND masked_by IS NULL AND visibility = 0", c), 1);
}

TEST_F(LibraryBadInputTest, TextsOfMegabytesAndControlCharactersAreCutOrStoredAsTheyAre) {
  const std::string megabytes(2 << 20, 'n');
  // A name keeps its first 80 characters; controls inside a name or title stay as they were sent.
  EXPECT_EQ(value("collection_create", {{"name", megabytes}})["name"], std::string(80, 'n'));
  const std::string controls = "\x01Tab\tbell\x07 and a line\nbreak\x7f";
  EXPECT_EQ(value("collection_create", {{"name", controls}})["name"], controls);
  EXPECT_EQ(value("collection_rename", {{"id", collection_}, {"name", "\u0085\u00a0"}}), false);  // only blanks
  EXPECT_EQ(value("clip_set_title", {{"id", clip_}, {"title", megabytes}}), true);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM clips WHERE id = ? AND title IS NOT NULL", clip_), 1);
  EXPECT_EQ(value("clip_set_title", {{"id", clip_}, {"title", controls}}), true);
  // A trigger of megabytes is no trigger; one of controls has a control inside.
  EXPECT_EQ(value("clip_set_trigger", {{"id", clip_}, {"trigger", megabytes}}), (ordered_json{{"status", "tooLong"}}));
  EXPECT_EQ(value("clip_set_trigger", {{"id", clip_}, {"trigger", "k\x01r"}}), (ordered_json{{"status", "space"}}));
  EXPECT_EQ(integer("SELECT COUNT(*) FROM clips WHERE id = ? AND text_trigger IS NULL", clip_), 1);
}

}  // namespace
}  // namespace qm::app
