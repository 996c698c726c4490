#include "base/json/append.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/json/parse.h"
#include "base/json/write.h"

namespace qm::json {
namespace {

TEST(JsonAppend, StringsAreEscapedAsTheCompactWriterEscapesThem) {
  struct Case {
    std::string text;
    std::string written;
  } cases[] = {
      {"plain", R"("plain")"},
      {"", R"("")"},
      {"q\"b\\s/", R"("q\"b\\s/")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"Gr\xc3\xbc\xc3\x9f \xf0\x9f\x98\x80", "\"Gr\xc3\xbc\xc3\x9f \xf0\x9f\x98\x80\""},
      {"a\xff" "b", "\"a\xef\xbf\xbd" "b\""},
      {"\xed\xa0\x80 surrogate", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd surrogate\""},
      {"\xc0\x80 overlong\n", "\"\xef\xbf\xbd\xef\xbf\xbd overlong\\n\""},
      {"cut \xe2\x82", "\"cut \xef\xbf\xbd\""},
  };
  for (const auto& c : cases) {
    std::string out = "x";
    append_string(out, c.text);
    EXPECT_EQ(out, "x" + c.written) << c.text;
    EXPECT_EQ(c.written, write_compact(Json(c.text))) << c.text;
  }
}

// Long texts are looked at 32, 16 and 8 bytes at a time: a byte to escape, to check or to refuse
// is found wherever it stands in a block or in the bytes after the last whole one.
TEST(JsonAppend, ASpecialByteAnywhereInALongTextIsWrittenAndReadAsTheCompactWriterDoes) {
  const std::string specials[] = {"\"", "\\", "\x1f", std::string(1, '\0'), "\x7f", "\xc3\xbc", "\xff", "\xed\xa0\x80"};
  for (const auto& special : specials) {
    for (std::size_t at = 0; at <= 69; ++at) {
      const std::string text = std::string(at, 'a') + special + std::string(69 - at, 'b');
      std::string out;
      append_string(out, text);
      EXPECT_EQ(out, write_compact(Json(text))) << at;
      auto read = parse(out);
      ASSERT_TRUE(read) << at;
      EXPECT_EQ(read->text, Json::parse(out).get<std::string>()) << at;
      // Raw, it reads back only where the compact writer's parser takes it too.
      const std::string raw = "\"" + text + "\"";
      EXPECT_EQ(parse(raw).has_value(), Json::accept(raw)) << at;
    }
  }
}

TEST(JsonAppend, ObjectsAreCompactInTheOrderWritten) {
  std::string out;
  ObjectAppender object(out);
  object.string("type", "t");
  object.integer("min", std::numeric_limits<std::int64_t>::min());
  object.unsigned_integer("max", std::numeric_limits<std::uint64_t>::max());
  object.boolean("yes", true);
  object.boolean("no", false);
  object.null("none");
  append_array(object.name("list"), std::vector<std::string>{"a", "b"}, append_string);
  append_array(object.name("empty"), std::vector<std::string>{}, append_string);
  ObjectAppender(object.name("inner")).end();
  object.end();
  EXPECT_EQ(out,
            R"({"type":"t","min":-9223372036854775808,"max":18446744073709551615,"yes":true,"no":false,)"
            R"("none":null,"list":["a","b"],"empty":[],"inner":{}})");
}

}  // namespace
}  // namespace qm::json
