#include "platform/browsers/installed_browsers.h"

#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_registry.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

constexpr std::string_view kUserRoot = "Software\\Clients\\StartMenuInternet";
constexpr std::string_view kMachine32Root = "Software\\WOW6432Node\\Clients\\StartMenuInternet";

class InstalledBrowsersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto root : {os::kHkeyCurrentUser, os::kHkeyLocalMachine}) registry().delete_tree(root, kUserRoot);
    registry().delete_tree(os::kHkeyLocalMachine, kMachine32Root);
  }
  os::SimulatedRegistry& registry() { return desktop_.registry(); }
  void add(os::Hkey root, std::string_view base, std::string_view key, std::optional<std::string_view> name,
           std::optional<std::string_view> command) {
    const std::string path = std::string(base) + "\\" + std::string(key);
    registry().create_key(root, path);
    if (name) registry().set_string(root, path, "", *name);
    if (command) registry().set_string(root, path + "\\shell\\open\\command", "", *command);
  }

  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
};

TEST_F(InstalledBrowsersTest, NoRegistrationsGiveAnEmptyList) { EXPECT_TRUE(list_start_menu_browsers(registry()).empty()); }

TEST_F(InstalledBrowsersTest, TheFirstRegistrationOfAProgramWins) {
  add(os::kHkeyLocalMachine, kUserRoot, "Firefox-308046B0AF4A39CB", "Firefox (machine)",
      "\"C:\\Program Files\\Mozilla Firefox\\firefox.exe\" -osint -url \"%1\"");
  add(os::kHkeyCurrentUser, kUserRoot, "Firefox-308046B0AF4A39CB", "Firefox",
      "\"C:\\Users\\me\\Firefox\\FIREFOX.EXE\"");
  add(os::kHkeyLocalMachine, kMachine32Root, "Opera", std::nullopt, "C:\\Opera Browser\\launcher.exe --flag");
  const auto browsers = list_start_menu_browsers(registry());
  ASSERT_EQ(browsers.size(), 2u);
  EXPECT_EQ(browsers[0], (InstalledBrowser{"firefox.exe", "Firefox", "C:\\Users\\me\\Firefox\\FIREFOX.EXE", false}));
  EXPECT_EQ(browsers[1], (InstalledBrowser{"opera.exe", "Opera", "C:\\Opera", false}))
      << "an unquoted path is cut at its first space";
}

TEST_F(InstalledBrowsersTest, RegistrationsWithoutAUsableCommandAreLeftOut) {
  struct Case {
    std::optional<std::string_view> command;
    std::optional<std::string_view> path;
  } cases[] = {
      {std::nullopt, std::nullopt},
      {"\"C:\\Unclosed\\browser.exe", std::nullopt},
      {"\"\" --x", std::nullopt},
      {"browser.exe", std::nullopt},
      {"  \"C:\\B\\b.exe\"  ", "C:\\B\\b.exe"},
  };
  for (const auto& c : cases) {
    add(os::kHkeyCurrentUser, kUserRoot, "B", "Browser", c.command);
    auto browser = read_start_menu_browser(registry(), RegistryRoot::kCurrentUser, kUserRoot, "B");
    EXPECT_EQ(browser.has_value(), c.path.has_value()) << c.command.value_or("(none)");
    if (browser && c.path) {
      EXPECT_EQ(browser->path, *c.path);
    }
    registry().delete_tree(os::kHkeyCurrentUser, kUserRoot);
  }
}

}  // namespace
}  // namespace qm::platform
