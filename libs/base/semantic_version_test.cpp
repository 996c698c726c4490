#include "base/semantic_version.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(SemanticVersion, ReadsOnlyWholeVersions) {
  const struct {
    const char* text;
    bool valid;
  } rows[] = {
      {"1.2.3", true},          {"0.0.0", true},           {"1.9.0-beta", true},      {"1.9.0-preview.12", true},
      {"1.0.0-alpha.1+b.7", true}, {"1.0.0+001", true},    {"18446744073709551615.0.0", true},
      {"1.2", false},           {"1", false},              {"01.2.3", false},         {"1.02.3", false},
      {"1.2.03", false},        {"1.2.3-", false},         {"1.2.3+", false},         {"1.2.3-a..b", false},
      {"1.2.3-01", false},      {"1.2.3.4", false},        {" 1.2.3", false},         {"1.2.3 ", false},
      {"v1.2.3", false},        {"1.2.3-a_b", false},      {"", false},               {"18446744073709551616.0.0", false},
      {"1..3", false},          {"-1.2.3", false},         {"1.2.3-\xc3\xa4", false},
  };
  for (const auto& row : rows) EXPECT_EQ(parse_semantic_version(row.text).has_value(), row.valid) << row.text;
  EXPECT_EQ(parse_semantic_version("2.1.5-preview.2+build.7"), (SemanticVersion{2, 1, 5, {"preview", "2"}, {"build", "7"}}));
}

TEST(SemanticVersion, OrdersReleasesAsTheVersionRuleSays) {
  // Each row's first version is newer than its second.
  const std::pair<const char*, const char*> newer[] = {
      {"1.9.1", "1.9.0"},
      {"1.10.0", "1.9.9"},
      {"2.0.0", "1.99.99"},
      {"1.9.0", "1.9.0-beta"},
      {"1.9.0-beta", "1.9.0-alpha"},
      {"1.9.0-preview.12", "1.9.0-preview.9"},   // numbers as numbers
      {"1.9.0-preview.a", "1.9.0-preview.99"},   // alphanumeric after numeric
      {"1.9.0-beta.1", "1.9.0-beta"},            // a longer list is later
      {"1.9.0+2", "1.9.0+1"},                    // then the build part
      {"1.9.0+1", "1.9.0"},                      // a build after none
      {"1.9.0-beta+9", "1.9.0-beta"},
  };
  for (const auto& [later, earlier] : newer) {
    EXPECT_TRUE(version_is_newer(later, earlier)) << later << " > " << earlier;
    EXPECT_FALSE(version_is_newer(earlier, later)) << earlier << " < " << later;
  }
  EXPECT_FALSE(version_is_newer("1.9.0", "1.9.0"));
  EXPECT_FALSE(version_is_newer("1.2", "1.0.0"));  // no version is never offered
  EXPECT_TRUE(version_is_newer("0.0.1", "unknown"));
}

}  // namespace
}  // namespace qm
