#include "platform/automation/browser_page.h"

#include <gtest/gtest.h>

#include "os/desktop_clock.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_automation.h"
#include "os/simulated/simulated_com.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_windows.h"
#include "platform/automation/automation_context.h"
#include "testing/temp_env.h"

namespace qm::platform::browser_page_test {
namespace {

constexpr std::uint32_t kChrome = 5300;
constexpr const char* kShop = "https://shop.example.com/cart";

os::AutomationNode node(std::int32_t type, std::string name, std::vector<os::AutomationNode> children = {}) {
  os::AutomationNode n;
  n.control_type = type;
  n.name = std::move(name);
  n.children = std::move(children);
  return n;
}

// A document with its address (the Value pattern of a page's document).
os::AutomationNode document(std::string name, std::string address, std::vector<os::AutomationNode> children) {
  os::AutomationNode n = node(os::kUiaDocumentControlType, std::move(name), std::move(children));
  n.value = std::move(address);
  return n;
}

class BrowserPageTest : public ::testing::Test {
 protected:
  os::Hwnd open_chrome(os::AutomationNode tree) {
    const os::Hwnd window =
        desktop_.windows().create_foreign_window({.process_id = kChrome, .class_name = "Chrome_WidgetWin_1", .title = ""});
    desktop_.automation().set_window_tree(window, std::move(tree));
    return window;
  }
  // A Chromium window whose page holds `page_children`, with its address bar.
  os::Hwnd open_page(std::vector<os::AutomationNode> page_children, std::string top = kShop) {
    os::AutomationNode omnibox = node(os::kUiaEditControlType, "Address and search bar");
    omnibox.class_name = "OmniboxViewViews";
    omnibox.value = top;
    return open_chrome(node(os::kUiaWindowControlType, "Chrome",
                            {node(os::kUiaToolBarControlType, "toolbar", {std::move(omnibox)}),
                             document("page", top, std::move(page_children))}));
  }
  std::uint64_t element(os::Hwnd window, std::string_view name) {
    const std::uint64_t e = desktop_.automation().element_named(window, name);
    EXPECT_NE(e, 0u) << name;
    return e;
  }

  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
  std::unique_ptr<AutomationContext> context_ = init_ui_automation(
      {desktop_.automation(), desktop_.com(), desktop_.windows(), desktop_.processes(), desktop_.threads(),
       desktop_.clock()},
      nullptr);
};

TEST(TitleWithheldTest, BrowsersOfBothFamiliesAndTheListWithholdTheirTitles) {
  const std::pair<const char*, bool> rows[] = {
      {" CHROME.EXE ", true}, {"chrome", true}, {"zen", true}, {"exe", false}, {"notepad.exe", false}, {"  ", false},
  };
  for (const auto& [process, withheld] : rows) EXPECT_EQ(title_withheld(process), withheld) << process;
  EXPECT_EQ(browser_family_of_process(" CHROME.EXE "), BrowserFamily::kChromium);
  EXPECT_EQ(browser_family_of_process("exe"), BrowserFamily::kOther);
  EXPECT_EQ(browser_family_of_process("zen"), BrowserFamily::kFirefox);
}

TEST_F(BrowserPageTest, ThePageKeyComesFromTheAddressBar) {
  ASSERT_TRUE(context_);
  const std::pair<const char*, std::optional<std::string>> rows[] = {
      {"https://Shop.Example.com/cart", "shop.example.com"},
      {"host.io/p@x", "host.io"},
      {"a@b.c", std::nullopt},
  };
  for (const auto& [address, key] : rows) {
    const os::Hwnd window = open_page({}, address);
    EXPECT_EQ(page_of_field(*context_, window, BrowserFamily::kChromium), key) << address;
  }
  EXPECT_EQ(page_of_field(*context_, open_page({}), BrowserFamily::kOther), std::nullopt);
}

TEST_F(BrowserPageTest, TheCacheKeepsSixteenWindowsAndTheSeventeenthEmptiesIt) {
  ASSERT_TRUE(context_);
  std::vector<os::Hwnd> windows;
  for (int i = 0; i < 16; ++i) {
    windows.push_back(open_page({}));
    ASSERT_EQ(page_of_field(*context_, windows.back(), BrowserFamily::kChromium), "shop.example.com");
  }
  EXPECT_EQ(context_->page_cache.size(), 16u);
  ASSERT_EQ(page_of_field(*context_, open_page({}), BrowserFamily::kChromium), "shop.example.com");
  EXPECT_EQ(context_->page_cache.size(), 1u);

  // A cached address bar that no longer answers is searched again.
  const os::Hwnd again = windows.front();
  ASSERT_EQ(page_of_field(*context_, again, BrowserFamily::kChromium), "shop.example.com");
  os::AutomationNode omnibox = node(os::kUiaEditControlType, "Address and search bar");
  omnibox.class_name = "OmniboxViewViews";
  omnibox.value = "https://next.example.org/";
  desktop_.automation().set_window_tree(again, node(os::kUiaWindowControlType, "Chrome", {omnibox}));
  EXPECT_EQ(page_of_field(*context_, again, BrowserFamily::kChromium), "next.example.org");
}

TEST_F(BrowserPageTest, AFieldInAFrameOfAnotherSiteCarriesNoPageKey) {
  ASSERT_TRUE(context_);
  struct Row {
    const char* what;
    std::optional<std::string> frame;  // none: the field lies in the page itself
    FrameAddress answer;
    std::optional<std::string> key;
  };
  const Row rows[] = {
      {"no frame", std::nullopt, frame_address::NoFrame{}, "shop.example.com"},
      {"a frame of the same site", "https://shop.example.com/pay", frame_address::Address{"https://shop.example.com/pay"},
       "shop.example.com"},
      {"a frame of another site", "https://pay.other.net/widget", frame_address::Address{"https://pay.other.net/widget"},
       std::nullopt},
      {"an about: frame", "about:blank", frame_address::NoFrame{}, "shop.example.com"},
      {"a frame without an address", "", frame_address::Unsure{}, std::nullopt},
  };
  for (const Row& row : rows) {
    os::AutomationNode field = node(os::kUiaEditControlType, "Card number");
    const os::Hwnd window =
        row.frame ? open_page({document("frame", *row.frame, {field})}) : open_page({field});
    const std::uint64_t e = element(window, "Card number");
    EXPECT_EQ(frame_address_of_field(*context_, e, window), row.answer) << row.what;
    EXPECT_EQ(page_key_with_frame_check(*context_, e, window, "shop.example.com"), row.key) << row.what;
    EXPECT_EQ(page_key_with_frame_check(*context_, e, window, std::nullopt), std::nullopt) << row.what;
  }
  // A walk that cannot reach the window is unsure.
  const os::Hwnd window = open_page({node(os::kUiaEditControlType, "Card number")});
  const std::uint64_t e = element(window, "Card number");
  desktop_.windows().destroy_foreign_window(window);
  EXPECT_EQ(frame_address_of_field(*context_, e, window), FrameAddress(frame_address::Unsure{}));
}

TEST_F(BrowserPageTest, TheBrowsersOwnBarAndInternalPagesAreItsInterface) {
  ASSERT_TRUE(context_);
  const os::Hwnd shop = open_page({node(os::kUiaEditControlType, "Email")});
  EXPECT_TRUE(is_in_browser_ui(*context_, element(shop, "Address and search bar"), shop));
  EXPECT_FALSE(is_in_browser_ui(*context_, element(shop, "Email"), shop));
  const os::Hwnd settings = open_page({node(os::kUiaEditControlType, "Search settings")}, "chrome://settings");
  EXPECT_TRUE(is_in_browser_ui(*context_, element(settings, "Search settings"), settings));
}

}  // namespace
}  // namespace qm::platform::browser_page_test
