#include "os/x11/x11_layouts.h"

#include <gtest/gtest.h>

#include "os/simulated/keyboard_layouts.h"

namespace qm::os {
namespace {

constexpr std::uint64_t kUs = kLayoutUsEnglish;
constexpr std::uint64_t kDe = kLayoutGerman;

TEST(X11LayoutsTest, TheRuleNamesGiveEachGroupItsLayoutAndTheInstalledListOnce) {
  struct Row {
    std::string_view names;
    std::vector<std::uint64_t> groups;
    std::vector<std::uint64_t> installed;
  };
  const Row rows[] = {
      {"us", {kUs}, {kUs}},
      {"de", {kDe}, {kDe}},
      {"us,de", {kUs, kDe}, {kUs, kDe}},
      {"de(nodeadkeys),us", {kDe, kUs}, {kDe, kUs}},
      {"fr,de,gb", {kUs, kDe, kUs}, {kUs, kDe}},  // the desktop types every other layout as US English
      {"", {}, {kUs}},
      {" de , us ", {kDe, kUs}, {kDe, kUs}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(xkb_group_layouts(row.names), row.groups) << row.names;
    EXPECT_EQ(xkb_installed_layouts(row.names), row.installed) << row.names;
  }
}

TEST(X11LayoutsTest, AGroupTheNamesDoNotListTypesUsEnglish) {
  EXPECT_EQ(xkb_group_layout("us,de", 1), kDe);
  EXPECT_EQ(xkb_group_layout("us,de", 0), kUs);
  EXPECT_EQ(xkb_group_layout("de", 3), kUs);
  EXPECT_EQ(xkb_group_layout("de", -1), kUs);
}

}  // namespace
}  // namespace qm::os
