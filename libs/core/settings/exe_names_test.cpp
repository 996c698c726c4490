#include "core/settings/exe_names.h"

#include <gtest/gtest.h>

#include "core/settings/profile_dirs.h"

namespace qm {
namespace {

TEST(ExeNames, BrowsersAreKnownByTheirExactFileName) {
  struct Case {
    const char* name;
    BrowserFamily family;
  } cases[] = {
      {"chrome.exe", BrowserFamily::Chromium},  {"msedge.exe", BrowserFamily::Chromium},
      {"brave.exe", BrowserFamily::Chromium},   {"opera.exe", BrowserFamily::Chromium},
      {"vivaldi.exe", BrowserFamily::Chromium}, {"firefox.exe", BrowserFamily::Firefox},
      {"Chrome.exe", BrowserFamily::NotABrowser}, {"chrome", BrowserFamily::NotABrowser},
      {" chrome.exe", BrowserFamily::NotABrowser}, {"", BrowserFamily::NotABrowser},
  };
  for (const auto& c : cases) EXPECT_EQ(browser_from_exe_name(c.name), c.family) << c.name;
}

TEST(ExeNames, ProgramNamesBecomeLowerCaseExeNames) {
  struct Case {
    const char* name;
    const char* exe;
  } cases[] = {
      {"  Notepad ", "notepad.exe"},       {"CODE.EXE", "code.exe"},   {"", ""},
      {" \t ", ""},                        {"\xC3\x84rger", "\xC3\xA4rger.exe"},  // Ärger
      {"a.exe.bak", "a.exe.bak.exe"},      {"x.Exe", "x.exe"},
  };
  for (const auto& c : cases) EXPECT_EQ(exe_file_name(c.name), c.exe) << c.name;
}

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
