#include <chrono>
#include <future>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/settings/testing/started_program.h"
#include "base/utf8.h"
#include "os/registry.h"
#include "os/simulated/simulated_automation.h"
#include "os/simulated/simulated_registry.h"
#include "os/simulated/simulated_system_shell.h"
#include "os/simulated/simulated_windows.h"
#include "os/version_resource.h"
#include "platform/policy/registry_policy_reader.h"

namespace qm::app {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// The program started on a desktop of the test's own: programs with windows, browser windows
// showing pages, Start-menu shortcuts, and clips copied from programs and sites.
class AssignmentCommandsTest : public StartedProgramTest {
 protected:
  void start_program() {
    start();
    state_->app_icon_for_process = [this](std::string_view name, const std::optional<std::string>&) {
      std::lock_guard lock(icons_mutex_);
      icons_asked_.emplace_back(name);
    };
  }
  // A program with one visible window; its process id.
  std::uint32_t program(const std::string& image_path, std::optional<std::string> description = std::nullopt) {
    if (description) desktop_.processes().install_executable(image_path, os::VersionResource::described(*description));
    os::ProgramStart start;
    start.image_path = image_path;
    const std::uint32_t pid = desktop_.processes().start_program(start);
    desktop_.windows().create_foreign_window({pid, 0, "AppWindow", "window"});
    return pid;
  }
  // A Firefox window showing `address`; its window.
  os::Hwnd browser(const std::string& address) {
    os::ProgramStart start;
    start.image_path = "C:\\Program Files\\Mozilla Firefox\\firefox.exe";
    const std::uint32_t pid = desktop_.processes().start_program(start);
    const os::Hwnd window = desktop_.windows().create_foreign_window({pid, 0, "MozillaWindowClass", "Firefox"});
    desktop_.automation().set_window_tree(window, os::firefox_window_tree(address));
    return window;
  }
  void clip(const std::string& text, std::optional<std::string> app, std::optional<std::string> exe = std::nullopt,
            std::optional<std::string> site = std::nullopt) {
    CapturedClip c;
    c.content = to_bytes(text);
    c.source_app = std::move(app);
    c.source_exe = std::move(exe);
    c.source_site = std::move(site);
    ASSERT_TRUE(insert_captured_clip(*state_->store, c, 1'714'514'400'000 + static_cast<TimeMs>(++at_)));
  }
  void shortcut(const std::string& name, std::string target) {
    os::ShellLinkFile link;
    link.target = std::move(target);
    const auto programs = std::filesystem::path(*desktop_.shell().sh_get_known_folder_path(os::KnownFolder::kPrograms, 0));
    desktop_.shell().write_link(programs / (name + ".lnk"), link);
  }
  void disable_assignments() {
    desktop_.registry().set_dword(os::kHkeyLocalMachine, platform::kPolicyKeyPath, "DisableAssignments", 1);
  }
  // Every icon id answered names a program whose icon was asked for before the answer.
  void expect_icons_cached(const ordered_json& entries) {
    std::lock_guard lock(icons_mutex_);
    for (const ordered_json& entry : entries) {
      if (entry["iconId"].is_null()) continue;
      const bool asked = std::ranges::any_of(icons_asked_, [&](const std::string& name) {
        return unicode_lower(trim_unicode(name)) == entry["iconId"].get<std::string>();
      });
      EXPECT_TRUE(asked) << entry.dump();
    }
  }

  std::mutex icons_mutex_;
  Strings icons_asked_;
  int at_ = 0;
};

// The site lists: which pages the browser windows show and which sites clips came from.
struct SitesCase {
  std::string what;
  Strings addresses;                                 // one browser window each, in window order
  std::vector<std::pair<std::string, int>> copied;   // a site and how many clips came from it
  bool policy_off = false;                           // `DisableAssignments` set
  Strings open_sites;
  Strings sites;
};

class SuggestedSitesTest : public AssignmentCommandsTest, public ::testing::WithParamInterface<SitesCase> {};

TEST_P(SuggestedSitesTest, OpenSitesThenTheHistorysSites) {
  const SitesCase& c = GetParam();
  if (c.policy_off) disable_assignments();
  start_program();
  for (const std::string& address : c.addresses) browser(address);
  int n = 0;
  for (const auto& [site, count] : c.copied)
    for (int i = 0; i < count; ++i) clip("clip " + std::to_string(++n), "Firefox", std::nullopt, site);
  const ordered_json answer = ok("assignment_suggestions");
  EXPECT_EQ(answer["openSites"].get<Strings>(), c.open_sites);
  EXPECT_EQ(answer["sites"].get<Strings>(), c.sites);
  if (c.policy_off) {
    EXPECT_EQ(desktop_.automation().objects_created(), 0u) << "no browser window is read";
  }
}

const std::string kHugeAddress = "https://" + std::string(5'000'000, 'a') + ".example.com/";

INSTANTIATE_TEST_SUITE_P(
    Rows, SuggestedSitesTest,
    ::testing::Values(
        SitesCase{"two windows on one site give one entry", {"https://github.com/a", "https://www.github.com/b?x=1"}, {}, false, {"github.com"}, {}},
        SitesCase{"a key without a dot gives none", {"http://intranet/wiki", "https://docs.example.com/"}, {}, false, {"docs.example.com"}, {}},
        SitesCase{"most clips first, equal counts in byte order", {}, {{"b.example", 5}, {"z.example", 9}, {"B.example", 5}}, false, {}, {"z.example", "B.example", "b.example"}},
        SitesCase{"a site open in another letter case is left out", {"https://docs.example.com/guide"}, {{"Docs.Example.COM", 2}, {"news.example.org", 1}}, false, {"docs.example.com"}, {"news.example.org"}},
        SitesCase{"with the policy set no window is read and no site left out", {"https://github.com/"}, {{"github.com", 1}}, true, {}, {"github.com"}},
        SitesCase{"addresses that name no site give none", {"javascript:alert(1)", "https://exa mple.com/", kHugeAddress, "about:blank"}, {}, false, {}, {}}),
    [](const auto& info) {
      std::string name;
      for (char ch : info.param.what) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

TEST_F(AssignmentCommandsTest, TheAnswersKeysAndTheProgramsEachOnce) {
  start_program();
  program("C:\\Tools\\Editor.exe");
  browser("https://github.com/");
  // The oldest first: the newest source comes first in the history.
  clip("a", "Calc");                                  // no path: no process
  clip("b", "Unknown", "C:\\x\\unknown.exe");
  clip("c", "   ", "C:\\x\\blank.exe");
  clip("d", "Paint", "C:\\Windows\\PAINT.EXE");
  clip("e", "EDITOR", "C:\\Tools\\Editor.exe");        // also open: listed once, open
  clip("f", "Editor Pro", "C:\\Pro\\Editor.EXE");
  const ordered_json answer = ok("assignment_suggestions");
  EXPECT_EQ(answer.dump(), ordered_json::parse(R"({"openSites": ["github.com"], "apps": [
    {"name": "Editor", "process": "Editor", "iconId": "editor", "open": true},
    {"name": "firefox", "process": "firefox", "iconId": "firefox", "open": true},
    {"name": "Editor Pro", "process": "Editor", "iconId": "editor pro", "open": false},
    {"name": "Paint", "process": "PAINT", "iconId": "paint", "open": false},
    {"name": "Calc", "process": null, "iconId": "calc", "open": false}], "sites": []})").dump());
  expect_icons_cached(answer["apps"]);
}

TEST_F(AssignmentCommandsTest, ABrowserThatDoesNotAnswerAddsNothingAndTheAnswerWaitsOnlyForTheDeadline) {
  start_program();
  browser("https://slow.example.com/");
  std::promise<void> release;
  std::shared_future<void> held = release.get_future().share();
  desktop_.automation().set_call_observer([held](os::AutomationElement) { held.wait(); });
  const auto asked = std::chrono::steady_clock::now();
  const ordered_json answer = ok("assignment_suggestions");
  EXPECT_GE(std::chrono::steady_clock::now() - asked, 700ms);
  EXPECT_EQ(answer["openSites"], ordered_json::array());
  release.set_value();
  desktop_.automation().set_call_observer(nullptr);
}

TEST_F(AssignmentCommandsTest, AStoreFailureAnswersItsText) {
  start_program();
  {
    auto locked = state_->store->lock();
    ASSERT_TRUE(locked.db().execute_batch("ALTER TABLE clips RENAME TO clips_gone"));
  }
  EXPECT_EQ(error("assignment_suggestions").rfind("database: ", 0), 0u);
  EXPECT_EQ(error("installed_apps").rfind("database: ", 0), 0u);
}

TEST_F(AssignmentCommandsTest, InstalledProgramsNotYetOfferedOnceScannedPerRun) {
  shortcut("Editor", "C:\\Tools\\editor.exe");        // its window's process, other case
  shortcut("Paint", "C:\\Windows\\mspaint.exe");      // a recent source's name, other case
  shortcut("Word", "C:\\Office\\WINWORD.EXE");        // a recent source's process
  shortcut("Calculator", "C:\\Windows\\calc.exe");
  shortcut("Uninstall Calculator", "C:\\Windows\\uninst.exe");
  shortcut("Nothing", "");
  start_program();
  program("C:\\Tools\\Editor.exe", "Text Editor");
  clip("a", "PAINT");
  clip("b", "Microsoft Word", "C:\\Office\\winword.exe");
  const ordered_json expected = ordered_json::parse(R"([{"name": "Calculator", "process": "calc", "iconId": "calculator", "open": false}])");
  EXPECT_EQ(ok("installed_apps").dump(), expected.dump());
  {
    std::lock_guard lock(icons_mutex_);
    EXPECT_NE(std::ranges::find(icons_asked_, "Calculator"), icons_asked_.end());
  }
  // Installed after the first call: it waits for the next start.
  shortcut("Later", "C:\\Later\\later.exe");
  EXPECT_EQ(ok("installed_apps").dump(), expected.dump());
}

struct BrowserCase {
  std::string what;
  std::optional<std::string> handler;  // the executable registered for "https"
  std::string answer;
};

class DefaultBrowserCommandTest : public AssignmentCommandsTest, public ::testing::WithParamInterface<BrowserCase> {};

TEST_P(DefaultBrowserCommandTest, TheProgramThatOpensWebLinks) {
  const BrowserCase& c = GetParam();
  desktop_.processes().install_executable("C:\\Browsers\\Fast.EXE", os::VersionResource::described("Fast Browser (64-bit)"));
  desktop_.shell().set_default_handler("https", c.handler);
  start_program();
  EXPECT_EQ(ok("default_browser").dump(), c.answer);
  if (c.answer != "null") {
    std::lock_guard lock(icons_mutex_);
    EXPECT_EQ(icons_asked_, (Strings{"Fast Browser"}));
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, DefaultBrowserCommandTest,
                         ::testing::Values(BrowserCase{"none", std::nullopt, "null"},
                                           BrowserCase{"script", "C:\\Browsers\\launch.cmd", "null"},
                                           BrowserCase{"upper_case_exe", "C:\\Browsers\\Fast.EXE",
                                                       R"({"name":"Fast Browser","iconId":"fast browser"})"}),
                         [](const auto& info) { return info.param.what; });

}  // namespace
}  // namespace qm::app
