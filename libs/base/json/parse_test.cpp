#include "base/json/parse.h"
#include "base/json/write.h"

#include <optional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace qm::json {
namespace {

TEST(JsonParse, SyntaxErrorsArePositioned) {
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n ", "EOF while parsing a value at line 2 column 1"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"{\"a\": 1,}", "trailing comma at line 1 column 9"},
      {"[1, 2,]", "trailing comma at line 1 column 7"},
      {"{1: 2}", "key must be a string at line 1 column 2"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\": 1 \"b\": 2}", "expected `,` or `}` at line 1 column 9"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"future\": [1, }", "expected value at line 1 column 16"},
      {"{\n  \"a\": tru\n}", "expected ident at line 2 column 11"},
      {"01", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"\"a\\x\"", "invalid escape at line 1 column 4"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 3"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"[1] [", "trailing characters at line 1 column 5"},
  };
  for (const auto& c : cases) {
    auto node = parse(c.text);
    ASSERT_FALSE(node) << c.text;
    EXPECT_EQ(node.error().text(), c.error) << c.text;
  }
}

TEST(JsonParse, KeepsNumberTextsRepeatedNamesAndEndPositions) {
  auto node = parse("{\"a\": 5000.0,\n \"a\": [true, null, \"x\\u00e9\\ud83d\\ude00\"], \"n\": -12}");
  ASSERT_TRUE(node) << node.error().text();
  ASSERT_EQ(node->members.size(), 3u);
  EXPECT_EQ(node->members[0].value.text, "5000.0");
  EXPECT_EQ(node->members[0].value.end, (Pos{1, 12}));
  EXPECT_EQ(node->members[1].name, "a");
  EXPECT_EQ(node->members[1].name_end, (Pos{2, 4}));
  const Node& list = node->members[1].value;
  ASSERT_EQ(list.items.size(), 3u);
  EXPECT_TRUE(list.items[0].boolean);
  EXPECT_TRUE(list.items[1].is_null());
  EXPECT_EQ(list.items[2].text, "x\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(node->members[2].value.text, "-12");
  EXPECT_EQ(node->find("a"), &node->members[0].value);
}

TEST(JsonParse, NestingLimit) {
  std::string ok(128, '[');
  ok += std::string(128, ']');
  EXPECT_TRUE(parse(ok));
  std::string deep(129, '[');
  deep += std::string(129, ']');
  auto node = parse(deep);
  ASSERT_FALSE(node);
  EXPECT_EQ(node.error().message, "recursion limit exceeded");
  // Hostile depth fails cleanly instead of exhausting the stack.
  EXPECT_FALSE(parse(std::string(1'000'000, '[')));
}

TEST(JsonParse, FromValueKeepsTheDepthLimitInsteadOfOverflowingTheStack) {
  // Built without recursion: what a command argument 50000 deep would be after reading.
  auto nested = [](std::size_t depth, bool objects) {
    nlohmann::ordered_json top = nlohmann::ordered_json::array();
    nlohmann::ordered_json* at = &top;
    if (objects) top = nlohmann::ordered_json::object();
    for (std::size_t i = 1; i < depth; ++i) {
      if (objects) at = &((*at)["a"] = nlohmann::ordered_json::object());
      else at = &at->emplace_back(nlohmann::ordered_json::array());
    }
    return top;
  };
  for (bool objects : {false, true}) {
    EXPECT_TRUE(from_value(nested(128, objects))) << objects;
    auto deep = from_value(nested(129, objects));
    ASSERT_FALSE(deep) << objects;
    EXPECT_EQ(deep.error().text(), "recursion limit exceeded");
    EXPECT_FALSE(from_value(nested(50'000, objects))) << objects;
  }
}

TEST(JsonParse, WithoutPositionsAndWithRepeatedNamesRefused) {
  const ParseOptions page{.positions = false, .refuse_repeated_names = true};
  auto node = parse(R"({"b": {"x": 1e400, "y": [{"x": 2}]}, "a": -0})", page);
  ASSERT_TRUE(node) << node.error().text();
  EXPECT_FALSE(node->end);
  EXPECT_FALSE(node->members[0].name_end);
  EXPECT_FALSE(node->members[0].value.members[0].value.end);
  EXPECT_EQ(write_compact(*node), R"({"b":{"x":1e400,"y":[{"x":2}]},"a":-0})");
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {R"({"a": 1, "a": 2})", "duplicate field `a` at line 1 column 12"},
      {R"({"a": 1, "b": 2, "a": 3})", "duplicate field `a` at line 1 column 20"},
      {"{\"a\": [{},\n {\"k\": 1, \"k\": 1}]}", "duplicate field `k` at line 2 column 13"},
      // One name written two ways is still one name.
      {R"({"id": 1, "\u0069d": 2})", "duplicate field `id` at line 1 column 19"},
      // Syntax errors keep their positions.
      {R"({"a": tru})", "expected ident at line 1 column 10"},
  };
  for (const auto& c : cases) {
    auto refused = parse(c.text, page);
    ASSERT_FALSE(refused) << c.text;
    EXPECT_EQ(refused.error().text(), c.error) << c.text;
    EXPECT_EQ(parse(c.text).has_value(), c.error.starts_with("duplicate")) << "kept by default: " << c.text;
  }
}

TEST(JsonParse, ReadsTheOneWantedMemberOfATextThatDoesNotRead) {
  struct Case {
    std::string text;
    std::optional<std::string> id;  // the member "id" as written, or none
  } cases[] = {
      {R"({"id": 7})", "7"},
      {R"({"a": "x\ud83d", "id": 7})", "7"},
      {"{\"a\": \"\xFF\", \"id\": 7}", "7"},
      {"{\"\xFF\": 1, \"id\": 7}", "7"},
      {R"({"a": {"b": "]}\"]"}, "c": [[[]]], "id": 7, "z": bad})", "7"},
      {std::string(R"({"id": 7})") + '\0', "7"},
      {R"({"a": )" + std::string(100'000, '[') + std::string(100'000, ']') + R"(, "id": 7})", "7"},
      {R"({"id": 7, "a": "never ends)", "7"},
      {R"({"id": "seven"})", "\"seven\""},
      {R"({"a": "never ends, "id": 7})", std::nullopt},
      {R"({"id": 7, "id": 8})", std::nullopt},
      {R"({"id": 1e})", std::nullopt},
      {R"({"ids": 7})", std::nullopt},
      {R"([{"id": 7}])", std::nullopt},
      {R"({"a" 1, "id": 7})", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto id = find_top_member(c.text, "id");
    EXPECT_EQ(id ? std::optional(write_compact(*id)) : std::nullopt, c.id) << c.text.substr(0, 80);
  }
}

TEST(JsonParse, PrefixStopsAfterTheValue) {
  std::string text = "  {\"a\": 1} trailing";
  std::size_t offset = 0;
  auto node = parse_prefix(text, offset);
  ASSERT_TRUE(node);
  EXPECT_EQ(offset, 10u);
}

TEST(JsonParse, ProgramValuesBecomeNodesWithoutPositions) {
  auto value = nlohmann::ordered_json::parse(R"({"b": 1, "a": [1.5, -2, "x", null, false], "c": {}})");
  Node node = from_value(value).value();
  EXPECT_FALSE(node.end);
  EXPECT_EQ(node.members[0].name, "b");
  EXPECT_EQ(node.members[1].value.items[1].text, "-2");
  EXPECT_EQ(write_compact(node), R"({"b":1,"a":[1.5,-2,"x",null,false],"c":{}})");
}

}  // namespace
}  // namespace qm::json

namespace qm::json {
namespace {

TEST(JsonParse, TellsTextThatEndsEarlyFromMalformedText) {
  struct Case {
    std::string text;
    bool early;
  };
  const Case cases[] = {{"", true},        {"{\"a\":", true}, {"[1,2", true}, {"\"abc", true},
                        {"{\"a\" 1}", false}, {"[1,]", false}, {"1 2", false}, {"nul", true},
                        {"nulx", false}};
  for (const Case& c : cases) {
    auto node = parse(c.text);
    ASSERT_FALSE(node) << c.text;
    EXPECT_EQ(ended_early(node.error()), c.early) << c.text << ": " << node.error().text();
  }
}

}  // namespace
}  // namespace qm::json
