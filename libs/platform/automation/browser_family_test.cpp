#include "platform/automation/browser_family.h"

#include <gtest/gtest.h>

namespace qm::platform {
namespace {

TEST(BrowserFamilyTest, ProcessNamesInAnyCaseWithOrWithoutExe) {
  struct Row {
    const char* name;
    BrowserFamily family;
  };
  const Row rows[] = {
      {"chrome.exe", BrowserFamily::kChromium}, {"MSEDGE.EXE", BrowserFamily::kChromium},
      {"Brave", BrowserFamily::kChromium},      {"vivaldi", BrowserFamily::kChromium},
      {"arc.exe", BrowserFamily::kChromium},    {"firefox.exe", BrowserFamily::kFirefox},
      {"LibreWolf", BrowserFamily::kFirefox},   {"floorp.exe", BrowserFamily::kFirefox},
      {"chrome.exe.exe", BrowserFamily::kOther}, {"chromeium", BrowserFamily::kOther},
      {"notepad.exe", BrowserFamily::kOther},   {"", BrowserFamily::kOther},
  };
  for (const Row& row : rows) EXPECT_EQ(browser_family_of_process(row.name), row.family) << row.name;
}

}  // namespace
}  // namespace qm::platform
