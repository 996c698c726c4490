#include "platform/automation/page_address.h"

#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_automation.h"
#include "os/simulated/simulated_com.h"
#include "os/simulated/simulated_windows.h"
#include "os/simulated/thread_ids.h"
#include "os/window_constants.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

constexpr std::uint32_t kChrome = 5100;
constexpr std::uint32_t kFirefox = 5200;
constexpr const char* kUrl = "https://example.com/checkout";

os::AutomationNode node(std::int32_t type, std::string class_name, std::vector<os::AutomationNode> children = {}) {
  os::AutomationNode n;
  n.control_type = type;
  n.class_name = std::move(class_name);
  n.children = std::move(children);
  return n;
}

os::AutomationNode field(std::string class_name, std::string value) {
  os::AutomationNode n = node(os::kUiaEditControlType, std::move(class_name));
  n.value = std::move(value);
  return n;
}

class PageAddressTest : public ::testing::Test {
 protected:
  // A Chromium-family window with its render widget as a child window.
  os::Hwnd open_chrome() {
    chrome_ = desktop_.windows().create_foreign_window({.process_id = kChrome, .class_name = "Chrome_WidgetWin_1", .title = ""});
    content_ = desktop_.windows().create_foreign_window({.process_id = kChrome,
                                                         .thread_id = thread_of(chrome_),
                                                         .class_name = "Chrome_RenderWidgetHostHWND", .title = "",
                                                         .style = os::kWsVisible | os::kWsChild,
                                                         .rect = {100, 180, 900, 700},
                                                         .parent = chrome_});
    return chrome_;
  }
  // A page that holds a field of the omnibox's class, before the toolbar in tree order, and
  // `padding` panes between the page and the toolbar with the real address field.
  void publish_tricky_chrome(int padding) {
    os::AutomationNode page = node(os::kUiaDocumentControlType, "", {field("OmniboxViewViews", "not the address")});
    page.native_window = content_;
    std::vector<os::AutomationNode> view{std::move(page)};
    for (int i = 0; i < padding; ++i) view.push_back(node(os::kUiaPaneControlType, "SidePanel"));
    view.push_back(node(os::kUiaToolBarControlType, "ToolbarView", {field("AddressTextfieldView", kUrl)}));
    desktop_.automation().set_window_tree(
        chrome_, node(os::kUiaWindowControlType, "Chrome_WidgetWin_1", {node(os::kUiaPaneControlType, "BrowserView", std::move(view))}));
  }
  std::uint32_t thread_of(os::Hwnd w) { return desktop_.windows().get_window_thread_process_id(w).thread_id; }
  std::optional<std::string> read(std::optional<std::uint64_t> window, std::string_view process = "chrome.exe") {
    return reader_.page_address_of_window(window, process);
  }
  std::chrono::milliseconds elapsed_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(desktop_.clock().steady_now() - start);
  }

  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
  PageAddressReader reader_{desktop_.com(), desktop_.automation(), desktop_.windows(),
                            [this] { return desktop_.clock().steady_now(); }};
  os::Hwnd chrome_ = 0, content_ = 0;
};

TEST_F(PageAddressTest, TheAddressBarsOfBothFamiliesAreRead) {
  open_chrome();
  desktop_.automation().set_window_tree(chrome_, os::chromium_window_tree("  https://example.com/a?b=1 \n", content_));
  EXPECT_EQ(read(chrome_), "https://example.com/a?b=1");
  EXPECT_EQ(read(chrome_, "MSEdge"), "https://example.com/a?b=1");
  os::Hwnd firefox = desktop_.windows().create_foreign_window({.process_id = kFirefox, .class_name = "MozillaWindowClass", .title = ""});
  desktop_.automation().set_window_tree(firefox, os::firefox_window_tree("https://example.org/"));
  EXPECT_EQ(read(firefox, "firefox.exe"), "https://example.org/");
  EXPECT_EQ(desktop_.automation().live_objects(), 0u) << "every lookup releases its object";
  auto apartment = desktop_.com().apartment_of(os::current_thread_id());
  ASSERT_TRUE(apartment);
  EXPECT_EQ(apartment->initialisations, apartment->uninitialisations);
}

TEST_F(PageAddressTest, ValuesThatAreNoPageAddressGiveNone) {
  open_chrome();
  struct Row {
    const char* value;
    std::optional<std::string> address;
  };
  const Row rows[] = {
      {"   ", std::nullopt},
      {"someone@example.com", std::nullopt},
      {"user@host/path", std::nullopt},
      {"https://example.com/@user", "https://example.com/@user"},
      {"example.com", "example.com"},
  };
  for (const Row& row : rows) {
    desktop_.automation().set_window_tree(chrome_, os::chromium_window_tree(row.value, content_));
    EXPECT_EQ(read(chrome_), row.address) << row.value;
  }
}

TEST_F(PageAddressTest, NoBrowserOrNoWindowAsksNothing) {
  open_chrome();
  EXPECT_FALSE(read(std::nullopt));
  EXPECT_FALSE(read(chrome_, "notepad.exe"));
  EXPECT_EQ(desktop_.automation().objects_created(), 0u);
}

TEST_F(PageAddressTest, AFieldOfThePageWithTheOmniboxClassIsRejected) {
  open_chrome();
  os::AutomationNode page = node(os::kUiaDocumentControlType, "", {field("OmniboxViewViews", "typed text")});
  page.native_window = content_;
  desktop_.automation().set_window_tree(chrome_, node(os::kUiaWindowControlType, "Chrome_WidgetWin_1", {std::move(page)}));
  EXPECT_FALSE(read(chrome_));
  // With the real address bar behind it, the search near the content finds that one.
  publish_tricky_chrome(3);
  EXPECT_EQ(read(chrome_), kUrl);
}

TEST_F(PageAddressTest, TheContentSearchStopsAfter32Candidates) {
  open_chrome();
  publish_tricky_chrome(31);
  EXPECT_EQ(read(chrome_), kUrl) << "the toolbar is the 32nd candidate";
  publish_tricky_chrome(32);
  EXPECT_FALSE(read(chrome_));
}

TEST_F(PageAddressTest, TheContentSearchStopsAfter500Milliseconds) {
  open_chrome();
  publish_tricky_chrome(10);
  desktop_.automation().set_call_observer([this](os::AutomationElement) {
    desktop_.clock().advance(std::chrono::milliseconds(60));
  });
  EXPECT_FALSE(read(chrome_));
  desktop_.automation().set_call_observer([this](os::AutomationElement) {
    desktop_.clock().advance(std::chrono::milliseconds(20));
  });
  EXPECT_EQ(read(chrome_), kUrl);
}

TEST_F(PageAddressTest, AFirefoxWindowNeverSearchesNearTheContent) {
  os::Hwnd firefox = desktop_.windows().create_foreign_window({.process_id = kFirefox, .class_name = "MozillaWindowClass", .title = ""});
  desktop_.windows().create_foreign_window({.process_id = kFirefox, .thread_id = thread_of(firefox),
                                            .class_name = "Chrome_RenderWidgetHostHWND", .title = "",
                                            .style = os::kWsVisible | os::kWsChild, .parent = firefox});
  os::AutomationNode page = node(os::kUiaDocumentControlType, "");
  os::AutomationNode id_field = field("", kUrl);
  id_field.automation_id = "urlbar-input";
  page.children = {id_field};
  desktop_.automation().set_window_tree(firefox, node(os::kUiaWindowControlType, "MozillaWindowClass", {page}));
  int calls = 0;
  desktop_.automation().set_call_observer([&](os::AutomationElement) { ++calls; });
  EXPECT_FALSE(read(firefox, "firefox"));
  EXPECT_EQ(calls, 6) << "window, search, class, id, parent, its type: no second search";
}

TEST_F(PageAddressTest, AHungBrowserCostsOneTimeOutOf400Milliseconds) {
  open_chrome();
  desktop_.automation().set_window_tree(chrome_, os::chromium_window_tree(kUrl, content_));
  desktop_.automation().set_unresponsive(chrome_, true);
  auto start = desktop_.clock().steady_now();
  EXPECT_FALSE(read(chrome_));
  EXPECT_EQ(elapsed_since(start), std::chrono::milliseconds(400));
  // A browser that stops answering in the middle of the lookup: one time-out ends it.
  for (int hang_at = 1; hang_at <= 12; ++hang_at) {
    publish_tricky_chrome(3);
    desktop_.automation().set_unresponsive(chrome_, false);
    int calls = 0;
    desktop_.automation().set_call_observer([&](os::AutomationElement) {
      if (++calls == hang_at) desktop_.automation().set_unresponsive(chrome_, true);
    });
    start = desktop_.clock().steady_now();
    EXPECT_FALSE(read(chrome_)) << hang_at;
    EXPECT_EQ(elapsed_since(start), std::chrono::milliseconds(400)) << hang_at;
  }
}

TEST_F(PageAddressTest, AWindowThatClosesWhileAskedAboutGivesNone) {
  for (int close_at = 1; close_at <= 12; ++close_at) {
    open_chrome();
    publish_tricky_chrome(3);
    int calls = 0;
    desktop_.automation().set_call_observer([&, window = chrome_](os::AutomationElement) {
      if (++calls == close_at) desktop_.windows().destroy_foreign_window(window);
    });
    EXPECT_FALSE(read(chrome_)) << close_at;
  }
}

TEST_F(PageAddressTest, ATreeDeeperThanTheBoundsGivesUp) {
  open_chrome();
  os::AutomationNode deep = field("OmniboxViewViews", kUrl);
  for (int i = 0; i < 40; ++i) deep = node(os::kUiaGroupControlType, "Group", {std::move(deep)});
  desktop_.automation().set_window_tree(chrome_, node(os::kUiaWindowControlType, "Chrome_WidgetWin_1", {std::move(deep)}));
  EXPECT_FALSE(read(chrome_));
  os::AutomationNode shallow = field("OmniboxViewViews", kUrl);
  for (int i = 0; i < 30; ++i) shallow = node(os::kUiaGroupControlType, "Group", {std::move(shallow)});
  desktop_.automation().set_window_tree(chrome_, node(os::kUiaWindowControlType, "Chrome_WidgetWin_1", {std::move(shallow)}));
  EXPECT_EQ(read(chrome_), kUrl);
}

TEST_F(PageAddressTest, TheFirstAutomationVersionServesWhenTheNewerOneCannotBeMade) {
  open_chrome();
  desktop_.automation().set_window_tree(chrome_, os::chromium_window_tree(kUrl, content_));
  desktop_.automation().set_creation_failure(os::AutomationClass::kCuiAutomation8, static_cast<std::int32_t>(0x80040154u));
  EXPECT_EQ(read(chrome_), kUrl);
  desktop_.automation().set_creation_failure(os::AutomationClass::kCuiAutomation, static_cast<std::int32_t>(0x80040154u));
  EXPECT_FALSE(read(chrome_));
  desktop_.automation().set_creation_failure(os::AutomationClass::kCuiAutomation8, std::nullopt);
  desktop_.automation().set_creation_failure(os::AutomationClass::kCuiAutomation, std::nullopt);
  desktop_.com().set_initialize_failure(static_cast<std::int32_t>(0x8001010Eu));
  EXPECT_FALSE(read(chrome_)) << "no apartment, no automation";
}

}  // namespace
}  // namespace qm::platform
