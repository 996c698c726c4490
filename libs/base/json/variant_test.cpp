#include "base/json/variant.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/json/parse.h"

namespace qm::json {
namespace {

constexpr std::string_view kThemes[] = {"system", "light", "dark"};

std::string outcome(const std::expected<std::size_t, Error>& r) {
  return r ? std::to_string(*r) : "error: " + r.error().text();
}

TEST(JsonVariant, ReadsANameAsStringOrOneMemberObject) {
  struct Case {
    std::string text;
    std::string plain, empty_object_is_unit;
  } cases[] = {
      {R"("dark")", "2", "2"},
      {R"({"light": null})", "1", "1"},
      {R"({"light": {}})", "error: invalid type: map, expected unit at line 1 column 12", "1"},
      {R"({"light": {"a": 1}})", "error: invalid type: map, expected unit at line 1 column 18",
       "error: invalid type: map, expected unit at line 1 column 18"},
      {R"({"light": 1})", "error: invalid type: integer `1`, expected unit at line 1 column 11",
       "error: invalid type: integer `1`, expected unit at line 1 column 11"},
      {R"("Dark")", "error: unknown variant `Dark`, expected one of `system`, `light`, `dark` at line 1 column 6",
       "error: unknown variant `Dark`, expected one of `system`, `light`, `dark` at line 1 column 6"},
      {R"({"neon": null})",
       "error: unknown variant `neon`, expected one of `system`, `light`, `dark` at line 1 column 7",
       "error: unknown variant `neon`, expected one of `system`, `light`, `dark` at line 1 column 7"},
      {"{}", "error: invalid value: map, expected map with a single key at line 1 column 2",
       "error: invalid value: map, expected map with a single key at line 1 column 2"},
      {R"({"dark": null, "light": null})",
       "error: invalid value: map, expected map with a single key at line 1 column 29",
       "error: invalid value: map, expected map with a single key at line 1 column 29"},
      {"null", "error: invalid type: null, expected string or map at line 1 column 4",
       "error: invalid type: null, expected string or map at line 1 column 4"},
      {"2", "error: invalid type: integer `2`, expected string or map at line 1 column 1",
       "error: invalid type: integer `2`, expected string or map at line 1 column 1"},
      {R"(["dark"])", "error: invalid type: sequence, expected string or map at line 1 column 8",
       "error: invalid type: sequence, expected string or map at line 1 column 8"},
  };
  for (const auto& c : cases) {
    auto node = parse(c.text);
    ASSERT_TRUE(node) << c.text;
    EXPECT_EQ(outcome(read_unit_variant(*node, kThemes)), c.plain) << c.text;
    EXPECT_EQ(outcome(read_unit_variant(*node, kThemes, true)), c.empty_object_is_unit) << c.text;
  }
}

TEST(JsonVariant, NameVariantTakesOnlyTheExactName) {
  struct Case {
    std::string text;
    std::string outcome;
  } cases[] = {
      {R"("light")", "1"},
      {R"("Light")", "error: unknown variant `Light`, expected one of `system`, `light`, `dark` at line 1 column 7"},
      {R"({"light": null})", "error: invalid type: map, expected a string at line 1 column 15"},
      {"1", "error: invalid type: integer `1`, expected a string at line 1 column 1"},
      {"null", "error: invalid type: null, expected a string at line 1 column 4"},
      {"true", "error: invalid type: boolean `true`, expected a string at line 1 column 4"},
  };
  for (const auto& c : cases) {
    auto node = parse(c.text);
    ASSERT_TRUE(node) << c.text;
    EXPECT_EQ(outcome(read_name_variant(*node, kThemes)), c.outcome) << c.text;
  }
}

TEST(JsonVariant, ParsedValuesGiveMessagesWithoutPosition) {
  Node node = from_value(nlohmann::ordered_json::parse(R"({"Dark": null})")).value();
  EXPECT_EQ(outcome(read_unit_variant(node, kThemes)),
            "error: unknown variant `Dark`, expected one of `system`, `light`, `dark`");
}

}  // namespace
}  // namespace qm::json
