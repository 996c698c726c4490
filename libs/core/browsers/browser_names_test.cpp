#include "core/browsers/browser_names.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(BrowserNames, ProcessNamesTrimmedInAnyCaseWithOrWithoutExe) {
  struct Row {
    const char* name;
    bool browser;
    BrowserFamily family;
  };
  const Row rows[] = {
      {"chrome.exe", true, BrowserFamily::kChromium},   {"MSEDGE.EXE", true, BrowserFamily::kChromium},
      {"Brave", true, BrowserFamily::kChromium},        {"vivaldi", true, BrowserFamily::kChromium},
      {"arc.exe", true, BrowserFamily::kChromium},      {" MSEdge.EXE ", true, BrowserFamily::kChromium},
      {"firefox.exe", true, BrowserFamily::kFirefox},   {"LibreWolf", true, BrowserFamily::kFirefox},
      {"floorp.exe", true, BrowserFamily::kFirefox},    {"zen", true, BrowserFamily::kFirefox},
      {"iexplore.exe", true, BrowserFamily::kOther},    {"chrome.exe.exe", false, BrowserFamily::kOther},
      {"chromeium", false, BrowserFamily::kOther},      {"notepad.exe", false, BrowserFamily::kOther},
      {".exe", false, BrowserFamily::kOther},           {"", false, BrowserFamily::kOther},
      {" \t ", false, BrowserFamily::kOther},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(is_browser_process(row.name), row.browser) << row.name;
    EXPECT_EQ(browser_family_of_process(row.name), row.family) << row.name;
  }
}

TEST(BrowserNames, ExtensionBrowsersAreKnownByTheirExactFileName) {
  struct Case {
    const char* name;
    BrowserFamily family;
  } cases[] = {
      {"chrome.exe", BrowserFamily::kChromium},  {"msedge.exe", BrowserFamily::kChromium},
      {"brave.exe", BrowserFamily::kChromium},   {"opera.exe", BrowserFamily::kChromium},
      {"vivaldi.exe", BrowserFamily::kChromium}, {"firefox.exe", BrowserFamily::kFirefox},
      {"Chrome.exe", BrowserFamily::kOther},     {"chrome", BrowserFamily::kOther},
      {" chrome.exe", BrowserFamily::kOther},    {"arc.exe", BrowserFamily::kOther},
      {"chromium.exe", BrowserFamily::kOther},   {"", BrowserFamily::kOther},
  };
  for (const auto& c : cases) EXPECT_EQ(browser_from_exe_name(c.name), c.family) << c.name;
}

TEST(BrowserNames, ProgramNamesBecomeLowerCaseExeNames) {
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

}  // namespace
}  // namespace qm
