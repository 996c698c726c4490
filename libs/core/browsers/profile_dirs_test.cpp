#include "core/browsers/profile_dirs.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(ProfileDirs, KeepTheFiveNewestWithTheLatestLast) {
  std::map<std::string, BrowserSeen> seen;
  seen["chrome"] = {"Chrome", 0, "1", {"a", "b", "c", "d", "e"}};
  EXPECT_FALSE(remember_profile_dir(seen, "edge", "a"));
  EXPECT_FALSE(remember_profile_dir(seen, "chrome", "e"));
  EXPECT_TRUE(remember_profile_dir(seen, "chrome", "f"));
  EXPECT_EQ(seen["chrome"].profile_dirs, (std::vector<std::string>{"b", "c", "d", "e", "f"}));
  EXPECT_TRUE(remember_profile_dir(seen, "chrome", "c"));
  EXPECT_EQ(seen["chrome"].profile_dirs, (std::vector<std::string>{"b", "d", "e", "f", "c"}));
  seen["chrome"].profile_dirs = {"x", "y", "x"};
  EXPECT_TRUE(remember_profile_dir(seen, "chrome", "y"));
  EXPECT_EQ(seen["chrome"].profile_dirs, (std::vector<std::string>{"x", "x", "y"}));
  EXPECT_TRUE(remember_profile_dir(seen, "chrome", "x"));
  EXPECT_EQ(seen["chrome"].profile_dirs, (std::vector<std::string>{"y", "x"}));
  seen["empty"] = {};
  EXPECT_TRUE(remember_profile_dir(seen, "empty", "Default"));
  EXPECT_EQ(seen["empty"].profile_dirs, (std::vector<std::string>{"Default"}));
}

}  // namespace
}  // namespace qm
