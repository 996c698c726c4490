#include "core/assignments/stored_assignment.h"

#include <gtest/gtest.h>

#include "base/json/parse.h"

namespace qm {
namespace {

const Id kId = *Id::parse("67e5504410b1426f9247bb680e5fe0c8");

std::string stored_round_trip(std::string_view text) {
  auto node = json::parse(text);
  if (!node) return "parse error: " + node.error().text();
  auto read = read_stored_assignment(*node, kId);
  if (!read) return "error: " + read.error().text();
  EXPECT_EQ(read->assignment.id, kId);
  return stored_assignment_text(read->assignment, read->mark);
}

constexpr const char* kSite = R"({"kind":"site","domain":"example.com"})";

std::string with_site(std::string rest) {
  return std::string(R"({"target":)") + kSite + rest + "}";
}

TEST(StoredAssignment, ReadsAndWritesTheStoredForm) {
  struct Case {
    std::string input;
    std::string output;
  };
  const Case cases[] = {
      {with_site(""), with_site(R"(,"schedule":null)")},
      {with_site(R"(,"schedule":{"days":["Mon"]},"reminded":{"day":"2024-02-29","minute":540},)"
                 R"("quick_transform":"upper")"),
       with_site(R"(,"schedule":{"days":["Mon"],"hours":null},"reminded":{"day":"2024-02-29","minute":540},)"
                 R"("quick_transform":"upper")")},
      // Key order of the input does not matter; null members read as absent.
      {R"({"quick_transform":"plainText","reminded":null,"schedule":null,"target":)" + std::string(kSite) + "}",
       with_site(R"(,"schedule":null,"quick_transform":"plainText")")},
      // The transform is read leniently.
      {with_site(R"(,"quick_transform":"Upper")"), with_site(R"(,"schedule":null)")},
      {with_site(R"(,"quick_transform":34)"), with_site(R"(,"schedule":null)")},
      {with_site(R"(,"quick_transform":{"deep":[{"x":1}]})"), with_site(R"(,"schedule":null)")},
      {with_site(R"(,"quick_transform":{"sha256":null})"),
       with_site(R"(,"schedule":null,"quick_transform":"sha256")")},
      {with_site(R"(,"quickTransform":"upper","id":"x")"), with_site(R"(,"schedule":null)")},
      // The array form: target, schedule, reminded, quick_transform.
      {std::string("[") + kSite + R"(,null,null,"lower"])",
       with_site(R"(,"schedule":null,"quick_transform":"lower")")},
      {std::string("[") + kSite + "]", with_site(R"(,"schedule":null)")},
  };
  for (const Case& c : cases) EXPECT_EQ(stored_round_trip(c.input), c.output) << c.input;
}

TEST(StoredAssignment, RefusesWhatDoesNotFit) {
  struct Case {
    std::string input;
    std::string error;
  };
  const Case cases[] = {
      {R"({"schedule":null})", "missing field `target` at line 1 column 17"},
      {R"(5)", "invalid type: integer `5`, expected struct StoredAssignment with 4 elements at line 1 column 1"},
      {R"({"target":{"kind":"site","domain":"a"},"target":{"kind":"site","domain":"b"}})",
       "duplicate field `target` at line 1 column 47"},
      {with_site(R"(,"schedule":"always")"),
       "invalid type: string \"always\", expected struct Schedule with 3 elements at line 1 column 68"},
      {with_site(R"(,"reminded":{"day":"2024-02-30","minute":1})"),
       "invalid value: string \"2024-02-30\", expected a date written as YYYY-MM-DD at line 1 column 79"},
      {with_site(R"(,"reminded":{"day":"2024-2-3","minute":1})"),
       "invalid value: string \"2024-2-3\", expected a date written as YYYY-MM-DD at line 1 column 77"},
      {with_site(R"(,"reminded":{"day":"2024-02-03"})"), "missing field `minute` at line 1 column 80"},
      {with_site(R"(,"reminded":{"day":"2024-02-03","minute":65536})"),
       "invalid value: integer `65536`, expected u16 at line 1 column 94"},
      {with_site(R"(,"reminded":"today")"),
       "invalid type: string \"today\", expected struct ReminderMark with 2 elements at line 1 column 67"},
  };
  for (const Case& c : cases) EXPECT_EQ(stored_round_trip(c.input), "error: " + c.error) << c.input;
}

TEST(StoredAssignment, IsoDates) {
  using namespace std::chrono;
  EXPECT_EQ(iso_date_text(year_month_day{year(2025), month(1), day(9)}), "2025-01-09");
  EXPECT_EQ(iso_date_text(year_month_day{year(987), month(12), day(31)}), "0987-12-31");
  EXPECT_EQ(parse_iso_date("2024-02-29"), (year_month_day{year(2024), month(2), day(29)}));
  for (const char* bad : {"2023-02-29", "2024-13-01", "2024-00-10", "24-01-01", "2024-01-01T",
                          "2024/01/01", "+024-01-01", ""}) {
    EXPECT_EQ(parse_iso_date(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace qm
