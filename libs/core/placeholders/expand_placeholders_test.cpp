#include "core/placeholders/expand_placeholders.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/placeholders/testing/fixed_moment.h"

namespace qm {
namespace {

using K = PlaceholderKind;

// Monday 5 February 2024, 15:07:09 local time.
using testing::kAfternoon;
using testing::kMonday;

struct ExpandCase {
  std::string text;
  std::string expected;
  std::vector<K> used;
  std::vector<K> unfilled;
};

std::string repeated(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

const std::vector<ExpandCase>& cases() {
  static const std::vector<ExpandCase> table = {
      // Every kind in both languages, with the default formats.
      {"{Datum}", "05.02.2024", {K::date}, {}},
      {"{Date}", "2024-02-05", {K::date}, {}},
      {"{Uhrzeit} and {Time}", "15:07 and 15:07", {K::time}, {}},
      {"{KW} and {Week}", "6 and 6", {K::week}, {}},
      {"{Wochentag} / {Weekday}", "Montag / Monday", {K::weekday}, {}},
      {"{Zwischenablage}|{Clipboard}", "board|board", {K::clipboard}, {}},
      // Formats.
      {"{Datum:dddd, d. MMMM yyyy}", "Montag, 5. Februar 2024", {K::date}, {}},
      {"{Date:d MMMM yyyy}", "5 February 2024", {K::date}, {}},
      {"{Time:h:mm tt}", "3:07 PM", {K::time}, {}},
      {"{Date:ddd, dd MMM yy}", "Mon, 05 Feb 24", {K::date}, {}},
      {"{Datum:TT.MM.JJJJ}", "05.02.2024", {K::date}, {}},
      {"{Datum:TTT, MMM}", "Mo, Feb", {K::date}, {}},
      {"{KW:'KW' ww/yyyy}", "KW 06/2024", {K::week}, {}},
      {"{KW:w}", "6", {K::week}, {}},
      {"{Date:'It''s' yyyy}", "Its 2024", {K::date}, {}},
      {"{Time:HH:mm:ss}", "15:07:09", {K::time}, {}},
      {"{Uhrzeit:d.M. H 'Uhr'}", "5.2. 15 Uhr", {K::time}, {}},
      {"{Date:HH}", "15", {K::date}, {}},
      {"{Date:  d.M.  }", "5.2.", {K::date}, {}},
      {"{Date:d.}", "5.", {K::date}, {}},
      {"{Date:yyyy\u00e9\u6f22}", "2024\u00e9\u6f22", {K::date}, {}},
      // Name matching: German in any ASCII case, English exactly.
      {"{DATUM} {datum} {kw} {zWISCHENABLAGE}", "05.02.2024 05.02.2024 6 board",
       {K::date, K::week, K::clipboard}, {}},
      {"{date} {DATE} {week} {Date }{ Date}", "{date} {DATE} {week} {Date }{ Date}", {}, {}},
      // Fills that fail keep the token and list the kind.
      {"{Date:d}", "{Date:d}", {K::date}, {K::date}},
      {"{Date:}", "{Date:}", {K::date}, {K::date}},
      {"{Date: }", "{Date: }", {K::date}, {K::date}},
      {"{Date:\u3000}", "{Date:\u3000}", {K::date}, {K::date}},
      {"{Date:yyyyy}", "{Date:yyyyy}", {K::date}, {K::date}},
      {"{Date:yyy}", "{Date:yyy}", {K::date}, {K::date}},
      {"{Date:Q}", "{Date:Q}", {K::date}, {K::date}},
      {"{Date:'yyyy}", "{Date:'yyyy}", {K::date}, {K::date}},
      {"{Date:t}", "{Date:t}", {K::date}, {K::date}},
      {"{Date:ddddd}", "{Date:ddddd}", {K::date}, {K::date}},
      {"{Date:HHH}", "{Date:HHH}", {K::date}, {K::date}},
      {"{Weekday:dddd}", "{Weekday:dddd}", {K::weekday}, {K::weekday}},
      {"{Weekday:}", "{Weekday:}", {K::weekday}, {K::weekday}},
      {"{Clipboard:x}", "{Clipboard:x}", {K::clipboard}, {K::clipboard}},
      {"{KW:ww:x}", "{KW:ww:x}", {K::week}, {K::week}},
      {"{KW:}", "{KW:}", {K::week}, {K::week}},
      {"{KW:www}", "{KW:www}", {K::week}, {K::week}},
      {"{Time:q} {Date} {Time}", "{Time:q} 2024-02-05 15:07", {K::time, K::date}, {K::time}},
      {"{Week} {Date:Q} {Weekday:x} {Date:d}", "6 {Date:Q} {Weekday:x} {Date:d}",
       {K::week, K::date, K::weekday}, {K::date, K::weekday}},
      // Escapes and stray braces.
      {"{{Date}}", "{{Date}}", {}, {}},
      {"{{Date:Q}}", "{{Date:Q}}", {}, {}},
      {"{{Foo}}", "{{Foo}}", {}, {}},
      {"{{Date}", "{2024-02-05", {K::date}, {}},
      {"{{{Date}}}", "{{{Date}}}", {}, {}},
      {"{{Date}}{Date}", "{{Date}}2024-02-05", {K::date}, {}},
      {"}{Date}{", "}2024-02-05{", {K::date}, {}},
      {"{Foo {Date}", "{Foo 2024-02-05", {K::date}, {}},
      {"{Date", "{Date", {}, {}},
      {"text {Date", "text {Date", {}, {}},
      {"{Da\nte}{Date\r}{Date:\n}", "{Da\nte}{Date\r}{Date:\n}", {}, {}},
      {"{}", "{}", {}, {}},
      {"{:yyyy}", "{:yyyy}", {}, {}},
      {"{", "{", {}, {}},
      // Content length: 80 characters form a token, 81 do not.
      {"{Date:" + repeated("y", 75) + "}", "{Date:" + repeated("y", 75) + "}", {K::date}, {K::date}},
      {"{Date:" + repeated("y", 76) + "}", "{Date:" + repeated("y", 76) + "}", {}, {}},
      {"{Date:'" + repeated("\u00e4", 73) + "'}", repeated("\u00e4", 73), {K::date}, {}},
      {"{Date:'" + repeated("\U0001F600", 74) + "'}", "{Date:'" + repeated("\U0001F600", 74) + "'}",
       {}, {}},
      {"{" + repeated("x", 80) + "}", "{" + repeated("x", 80) + "}", {}, {}},
      // Texts without placeholders.
      {"", "", {}, {}},
      {"plain text, no braces \u00fc\U0001F600", "plain text, no braces \u00fc\U0001F600", {}, {}},
  };
  return table;
}

TEST(ExpandPlaceholders, FillsEveryKindAndKeepsWhatCannotBeFilled) {
  ClipboardReader clipboard = [] { return std::optional<std::string>("board"); };
  for (const ExpandCase& c : cases()) {
    SCOPED_TRACE(c.text);
    PlaceholderExpansion got = expand_placeholders(c.text, kMonday, kAfternoon, clipboard);
    EXPECT_EQ(got.text, c.expected);
    EXPECT_EQ(got.used, c.used);
    EXPECT_EQ(got.unfilled, c.unfilled);
    EXPECT_EQ(got.left_unfilled, !c.unfilled.empty());
    EXPECT_EQ(list_placeholders(c.text), c.used);
  }
}

TEST(ExpandPlaceholders, AsksTheClipboardAtMostOnceAndOnlyWhenNeeded) {
  struct ReaderCase {
    std::string text;
    std::optional<std::string> answer;
    int expected_calls;
    std::string expected;
    std::vector<K> unfilled;
  };
  const std::vector<ReaderCase> table = {
      {"{Clipboard} {Clipboard} {Zwischenablage}", std::nullopt, 1,
       "{Clipboard} {Clipboard} {Zwischenablage}", {K::clipboard}},
      {"{Clipboard}-{Clipboard}", "x", 1, "x-x", {}},
      {"{Date} {Clipboard:x} {{Clipboard}}", "x", 0, "2024-02-05 {Clipboard:x} {{Clipboard}}",
       {K::clipboard}},
      {"no placeholder", "x", 0, "no placeholder", {}},
      {"{Clipboard}", "holds {Date} and {{Date}}", 1, "holds {Date} and {{Date}}", {}},
      {"{Clipboard}", "", 1, "", {}},
  };
  for (const ReaderCase& c : table) {
    SCOPED_TRACE(c.text);
    int calls = 0;
    ClipboardReader reader = [&] {
      ++calls;
      return c.answer;
    };
    PlaceholderExpansion got = expand_placeholders(c.text, kMonday, kAfternoon, reader);
    EXPECT_EQ(calls, c.expected_calls);
    EXPECT_EQ(got.text, c.expected);
    EXPECT_EQ(got.unfilled, c.unfilled);
    EXPECT_EQ(got.left_unfilled, !c.unfilled.empty());
  }
}

TEST(ExpandPlaceholders, MissingReaderLeavesTheClipboardUnfilled) {
  PlaceholderExpansion got = expand_placeholders("{Clipboard} {Date}", kMonday, kAfternoon, {});
  EXPECT_EQ(got.text, "{Clipboard} 2024-02-05");
  EXPECT_EQ(got.unfilled, std::vector<K>{K::clipboard});
}

TEST(ExpandPlaceholders, InvalidMomentLeavesTimeAndDateUnfilled) {
  ClipboardReader clipboard = [] { return std::optional<std::string>("c"); };
  PlaceholderExpansion bad_date =
      expand_placeholders("{Date} {KW} {Weekday} {Clipboard}", {2023, 2, 29}, 0, clipboard);
  EXPECT_EQ(bad_date.text, "{Date} {KW} {Weekday} c");
  EXPECT_EQ(bad_date.unfilled, (std::vector<K>{K::date, K::week, K::weekday}));
  PlaceholderExpansion bad_second = expand_placeholders("{Time}", kMonday, 86400, clipboard);
  EXPECT_EQ(bad_second.text, "{Time}");
}

// Arbitrary bytes from the page: the scanner compares ASCII only, so nothing may crash or read
// past the end, whatever the text holds.
TEST(ExpandPlaceholders, ArbitraryBytesNeverCrash) {
  const std::vector<std::string> texts = {
      std::string("{\xff\xfe}{Date:\xc3}{Date:'\x80'}", 22),
      std::string("{Date:\0}", 8),
      std::string("{\xf0\x9f\x98}"),
      repeated("{", 10000),
      repeated("{{Date}", 5000),
      repeated("{Date:'", 3000) + "}",
      repeated("{Clipboard}", 2000),
  };
  ClipboardReader clipboard = [] { return std::optional<std::string>("c"); };
  for (const std::string& text : texts) {
    PlaceholderExpansion got = expand_placeholders(text, kMonday, kAfternoon, clipboard);
    if (got.used.empty()) {
      EXPECT_EQ(got.text, text);
    }
    EXPECT_EQ(list_placeholders(text), got.used);
  }
}

}  // namespace
}  // namespace qm
