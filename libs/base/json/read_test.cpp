#include "base/json/read.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/json/parse.h"
#include "base/json/write.h"

namespace qm::json {
namespace {

Node must_parse(std::string_view text) {
  auto node = parse(text);
  EXPECT_TRUE(node) << text;
  return node ? *node : Node{};
}

template <typename T>
std::string outcome(const std::expected<T, Error>& r) {
  if (!r) return "error: " + r.error().text();
  if constexpr (std::is_same_v<T, std::string>) return *r;
  else if constexpr (std::is_same_v<T, bool>) return *r ? "true" : "false";
  else return std::to_string(*r);
}

TEST(JsonRead, ScalarReadersAreStrict) {
  struct Case {
    std::string text;
    std::string u32, boolean, text_value;
  } cases[] = {
      {"5000", "5000", "error: invalid type: integer `5000`, expected a boolean at line 1 column 4",
       "error: invalid type: integer `5000`, expected a string at line 1 column 4"},
      {"5000.0", "error: invalid type: floating point `5000.0`, expected u32 at line 1 column 6",
       "error: invalid type: floating point `5000.0`, expected a boolean at line 1 column 6",
       "error: invalid type: floating point `5000.0`, expected a string at line 1 column 6"},
      {"-1", "error: invalid value: integer `-1`, expected u32 at line 1 column 2",
       "error: invalid type: integer `-1`, expected a boolean at line 1 column 2",
       "error: invalid type: integer `-1`, expected a string at line 1 column 2"},
      {"4294967296", "error: invalid value: integer `4294967296`, expected u32 at line 1 column 10",
       "error: invalid type: integer `4294967296`, expected a boolean at line 1 column 10",
       "error: invalid type: integer `4294967296`, expected a string at line 1 column 10"},
      {"4294967295", "4294967295", "error: invalid type: integer `4294967295`, expected a boolean at line 1 column 10",
       "error: invalid type: integer `4294967295`, expected a string at line 1 column 10"},
      {"\"5000\"", "error: invalid type: string \"5000\", expected u32 at line 1 column 6",
       "error: invalid type: string \"5000\", expected a boolean at line 1 column 6", "5000"},
      {"null", "error: invalid type: null, expected u32 at line 1 column 4",
       "error: invalid type: null, expected a boolean at line 1 column 4",
       "error: invalid type: null, expected a string at line 1 column 4"},
      {"true", "error: invalid type: boolean `true`, expected u32 at line 1 column 4", "true",
       "error: invalid type: boolean `true`, expected a string at line 1 column 4"},
      {"[1]", "error: invalid type: sequence, expected u32 at line 1 column 3",
       "error: invalid type: sequence, expected a boolean at line 1 column 3",
       "error: invalid type: sequence, expected a string at line 1 column 3"},
      {"{}", "error: invalid type: map, expected u32 at line 1 column 2",
       "error: invalid type: map, expected a boolean at line 1 column 2",
       "error: invalid type: map, expected a string at line 1 column 2"},
  };
  for (const auto& c : cases) {
    Node node = must_parse(c.text);
    EXPECT_EQ(outcome(read_u32(node)), c.u32) << c.text;
    EXPECT_EQ(outcome(read_bool(node)), c.boolean) << c.text;
    EXPECT_EQ(outcome(read_string(node)), c.text_value) << c.text;
  }
}

TEST(JsonRead, IntegerRanges) {
  EXPECT_EQ(outcome(read_u16(must_parse("65535"))), "65535");
  EXPECT_FALSE(read_u16(must_parse("65536")));
  EXPECT_EQ(outcome(read_i32(must_parse("-2147483648"))), "-2147483648");
  EXPECT_FALSE(read_i32(must_parse("2147483648")));
  EXPECT_EQ(outcome(read_i64(must_parse("-9223372036854775808"))), "-9223372036854775808");
  EXPECT_EQ(outcome(read_u64(must_parse("18446744073709551615"))), "18446744073709551615");
  EXPECT_FALSE(read_u64(must_parse("18446744073709551616")));
  EXPECT_EQ(*read_f64(must_parse("1e2")), 100.0);
}

TEST(JsonRead, FloatBeyondTheDoubleRangeFailsInsteadOfReadingInfinity) {
  struct Case {
    const char* text;
    std::string want;
  } cases[] = {
      {"1e400", "error: invalid value: floating point `1e400`, expected f64 at line 1 column 5"},
      {"-1e400", "error: invalid value: floating point `-1e400`, expected f64 at line 1 column 6"},
      {"1.7976931348623157e308", std::to_string(1.7976931348623157e308)},
      {"1e-400", std::to_string(0.0)},  // too small is zero, as the reader rounds it
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(read_f64(must_parse(c.text))), c.want) << c.text;
}

TEST(JsonRead, OptionalListsAndMaps) {
  auto none = read_optional(must_parse("null"), read_u32);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  auto some = read_optional(must_parse("640"), read_u32);
  EXPECT_EQ(**some, 640u);
  EXPECT_EQ(read_optional(must_parse("\"x\""), read_u32).error().message,
            "invalid type: string \"x\", expected u32");

  EXPECT_EQ(*read_string_list(must_parse(R"(["b", "a"])")), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(read_string_list(must_parse(R"(["a", 1])")).error().text(),
            "invalid type: integer `1`, expected a string at line 1 column 7");
  EXPECT_EQ(read_string_list(must_parse("null")).error().message, "invalid type: null, expected a sequence");
  auto map = read_string_map(must_parse(R"({"close": "Escape", "close": "KeyQ"})"));
  ASSERT_TRUE(map);
  EXPECT_EQ(map->at("close"), "KeyQ");
}

TEST(JsonRead, RecordReaderObjectAndArrayForms) {
  const std::vector<std::string_view> names = {"x", "y", "width", "height"};
  struct Case {
    std::string text;
    std::string error;  // empty: reads
  } cases[] = {
      {R"({"x": 1, "y": 2, "width": 3, "height": 4, "extra": [1]})", ""},
      {"[1, 2, 3, 4]", ""},
      {R"({"x": 1, "y": 2, "width": 3})", "missing field `height` at line 1 column 28"},
      {"[1, 2]", "invalid length 2, expected struct SavedWorkArea with 4 elements at line 1 column 6"},
      {"[1, 2, 3, 4, 5]", "trailing characters at line 1 column 14"},
      {R"({"x": 1, "x": 2})", "duplicate field `x` at line 1 column 12"},
      {"\"area\"", "invalid type: string \"area\", expected struct SavedWorkArea at line 1 column 6"},
  };
  for (const auto& c : cases) {
    Node node = must_parse(c.text);
    RecordReader r(node, "struct SavedWorkArea", names);
    std::string got;
    if (!r) got = r.error().text();
    else if (auto e = r.require({0, 1, 2, 3})) got = e->text();
    EXPECT_EQ(got, c.error) << c.text;
  }
}

// The names and fields are kept in the reader up to 16 names, in heap lists beyond; names met
// are marked in one word up to 64. Each storage finds the same fields, in document order, and
// the same repeated name, whatever order the members come in.
TEST(JsonRead, RecordReaderFindsFieldsInAnyOrderAtEverySize) {
  for (const std::size_t count : {std::size_t{3}, std::size_t{16}, std::size_t{17}, std::size_t{70}}) {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < count; ++i) texts.push_back("n" + std::to_string(i));
    const std::vector<std::string_view> names(texts.begin(), texts.end());
    const auto object = [](const std::vector<std::size_t>& order) {
      std::string out = "{\"other\": 0";
      for (std::size_t i : order) out += ", \"n" + std::to_string(i) + "\": " + std::to_string(i);
      return must_parse(out + "}");
    };
    std::vector<std::size_t> in_order(count), reversed(count);
    for (std::size_t i = 0; i < count; ++i) in_order[i] = i, reversed[i] = count - 1 - i;
    for (const auto& order : {in_order, reversed}) {
      const Node node = object(order);
      RecordReader r(node, "struct Many", names);
      ASSERT_TRUE(r) << count;
      ASSERT_EQ(r.fields().size(), count);
      for (std::size_t k = 0; k < count; ++k) {
        EXPECT_EQ(r.fields()[k].index, order[k]) << count;
        EXPECT_EQ(r.fields()[k].value->text, std::to_string(order[k])) << count;
      }
    }
    std::vector<std::size_t> last_twice = in_order;
    last_twice.push_back(count - 1);
    const Node repeated = object(last_twice);
    RecordReader r(repeated, "struct Many", names);
    ASSERT_FALSE(r) << count;
    EXPECT_EQ(r.error().message, "duplicate field `n" + std::to_string(count - 1) + "`");
    const Node missing = object({0});
    RecordReader short_record(missing, "struct Many", names);
    ASSERT_TRUE(short_record);
    EXPECT_EQ(short_record.require({0, 1})->message, "missing field `n1`");
  }
}

TEST(JsonRead, RecordReaderFromParsedValue) {
  Node node = from_value(nlohmann::ordered_json::parse("[1, 2, 3, 4, 5]")).value();
  RecordReader r(node, "struct SavedWorkArea", {"x", "y", "width", "height"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "invalid length 5, expected fewer elements in array");
}

TEST(JsonRead, VariantAndFieldMessages) {
  Node neon = must_parse("\"neon\"");
  EXPECT_EQ(unknown_variant(neon, {"system", "light", "dark"}).message,
            "unknown variant `neon`, expected one of `system`, `light`, `dark`");
  EXPECT_EQ(unknown_variant(neon, {"a", "b"}).message, "unknown variant `neon`, expected `a` or `b`");
  EXPECT_EQ(unknown_variant(neon, {"a"}).message, "unknown variant `neon`, expected `a`");
}

// A 10 MB value or name makes an error of a few dozen bytes that says how long the value was.
TEST(JsonRead, MessagesQuoteALongValueAsItsStartWithItsLength) {
  const std::string start(64, 'q');
  const Node text = must_parse("\"" + std::string(10 << 20, 'q') + "\"");
  EXPECT_EQ(read_u32(text).error().message,
            "invalid type: string \"" + start + "…\" (10485760 bytes), expected u32");
  EXPECT_EQ(unknown_variant(text, {"a"}).message, "unknown variant `" + start + "…` (10485760 bytes), expected `a`");
  const Node number = must_parse("1" + std::string(99, '0') + ".5");
  EXPECT_EQ(read_u32(number).error().message,
            "invalid type: floating point `1" + std::string(63, '0') + "…` (102 bytes), expected u32");
  // Escapes are written for the shown start only.
  EXPECT_EQ(describe(must_parse("\"" + std::string(140, '\\') + "\"")),
            "string \"" + std::string(128, '\\') + "…\" (70 bytes)");
  const Node record = must_parse("{\"" + std::string(100, 'n') + "\": 1}");
  EXPECT_EQ(unknown_field(record.members[0], {"a"}).message,
            "unknown field `" + std::string(64, 'n') + "…` (100 bytes), expected `a`");
}

TEST(JsonWrite, CompactKeepsOrderAndRepairsBadText) {
  Json v = Json::object();
  v["kind"] = "app";
  v["name"] = "Gr\xC3\xBC\xC3\x9F";
  v["process"] = nullptr;
  v["bad"] = std::string("a\xFF");
  EXPECT_EQ(write_compact(v), "{\"kind\":\"app\",\"name\":\"Gr\xC3\xBC\xC3\x9F\",\"process\":null,\"bad\":\"a\xEF\xBF\xBD\"}");
}

}  // namespace
}  // namespace qm::json

namespace qm::json {
namespace {

// Reads the fields one by one as a caller would; the first failing value wins over a later
// repeated name or surplus item.
std::string read_in_order(const Node& node) {
  RecordReader r(node, "struct Pair", {"a", "b"}, true, ShapeErrors::InOrder);
  if (!r) return r.error().text();
  for (const auto& f : r.fields())
    if (auto v = read_bool(*f.value); !v) return v.error().text();
  if (r.late_error()) return r.late_error()->text();
  return std::to_string(r.fields().size()) + " fields";
}

TEST(JsonRead, RecordReaderInOrderReportsErrorsInDocumentOrder) {
  struct Case {
    std::string text;
    std::string outcome;
  } cases[] = {
      {R"({"a": true, "b": false})", "2 fields"},
      {R"({"a": true, "a": false})", "duplicate field `a` at line 1 column 15"},
      {R"({"a": 1, "a": false})", "invalid type: integer `1`, expected a boolean at line 1 column 7"},
      {R"({"a": true, "a": 1})", "duplicate field `a` at line 1 column 15"},
      {"[true, false, true]", "trailing characters at line 1 column 18"},
      {"[true, 1, true]", "invalid type: integer `1`, expected a boolean at line 1 column 8"},
      {"[true]", "1 fields"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_in_order(must_parse(c.text)), c.outcome) << c.text;
  Node parsed = from_value(nlohmann::ordered_json::parse("[true, false, 3]")).value();
  EXPECT_EQ(read_in_order(parsed), "invalid length 3, expected fewer elements in array");
}

TEST(JsonParse, AsValueKeepsARepeatedNameOnceWithItsLastValue) {
  Node node = must_parse(R"({"a": 1, "b": {"c": 1e400, "c": [true]}, "a": 2})");
  Node value = as_value(node);
  EXPECT_FALSE(value.end);
  ASSERT_EQ(value.members.size(), 2u);
  EXPECT_EQ(write_compact(value), R"({"a":2,"b":{"c":[true]}})");
  EXPECT_FALSE(value.members[1].value.members[0].value.end);
  EXPECT_EQ(write_compact(node), R"({"a":1,"b":{"c":1e400,"c":[true]},"a":2})");
}

TEST(JsonWrite, CompactNodeKeepsNumberTextsAndEscapes) {
  Node node = must_parse("[ 2.0 , -0, 18446744073709551616, \"a\\\"b\\u0001\", null, {} ]");
  EXPECT_EQ(write_compact(node), "[2.0,-0,18446744073709551616,\"a\\\"b\\u0001\",null,{}]");
}

}  // namespace
}  // namespace qm::json
