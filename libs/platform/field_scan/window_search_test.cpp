#include "platform/field_scan/window_search.h"

#include <gtest/gtest.h>

#include "os/automation.h"
#include "os/com.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_automation.h"
#include "os/simulated/simulated_com.h"
#include "os/simulated/simulated_windows.h"
#include "os/window_constants.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

os::AutomationNode tree_of(std::vector<os::Rect> edits, bool grown = true) {
  os::AutomationNode root;
  root.control_type = os::kUiaPaneControlType;
  os::AutomationNode holder;
  holder.control_type = os::kUiaGroupControlType;
  for (const os::Rect& r : edits) {
    os::AutomationNode edit;
    edit.control_type = os::kUiaEditControlType;
    edit.rect = r;
    holder.children.push_back(edit);
  }
  if (grown) {
    os::AutomationNode label;
    label.control_type = os::kUiaTextControlType;
    holder.children.push_back(label);
    root.children.push_back(holder);
  }
  return root;
}

class WindowSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(desktop_.com().co_initialize_ex(os::kCoinitMultithreaded), 0);
    search_ = FieldSearch::set_up(desktop_.automation());
    ASSERT_TRUE(search_);
    os::ForeignWindow browser;
    browser.process_id = 5151;
    browser.class_name = "Chrome_WidgetWin_1";
    browser_ = desktop_.windows().create_foreign_window(browser);
  }
  void TearDown() override {
    search_.reset();
    desktop_.com().co_uninitialize();
  }
  os::Hwnd content(os::AutomationNode tree) {
    os::ForeignWindow child;
    child.process_id = 5151;
    child.class_name = "Chrome_RenderWidgetHostHWND";
    child.style = os::kWsChild | os::kWsVisible;
    child.parent = browser_;
    child.rect = {100, 100, 900, 700};
    const os::Hwnd made = desktop_.windows().create_foreign_window(child);
    desktop_.automation().set_window_tree(made, std::move(tree));
    return made;
  }
  WindowSearchOutcome search(std::optional<PageFieldAnswer> page, std::uint8_t kind = kWindowKindBrowser) {
    const WindowSearchContext context{*search_, desktop_.windows(),
                                      [page](std::uint64_t) { return page; }, [] {}, [] { return true; }};
    return search_window_fields(context, browser_, kind, cache_);
  }

  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
  std::optional<FieldSearch> search_;
  os::Hwnd browser_ = 0;
  FieldCache cache_;
};

TEST_F(WindowSearchTest, APageAnswerReplacesTheFieldsItOverlapsAndNeverTimesOut) {
  desktop_.automation().set_window_tree(browser_, tree_of({{110, 110, 310, 130}, {110, 200, 310, 220}, {500, 500, 600, 520}}));
  const PageFieldAnswer page{{{105, 105, 210, 30}, {110, 200, 200, 20}}, {{110, 300, 200, 20}}, {}};
  EXPECT_EQ(search(page), WindowSearchOutcome::kFound);
  EXPECT_EQ(cache_[browser_], (std::vector<FoundField>{{500, 500, 100, 20, false},
                                                      {105, 105, 210, 30, false},
                                                      {110, 200, 200, 20, false},
                                                      {110, 300, 200, 20, true}}));
  desktop_.automation().set_unresponsive(browser_, true);
  EXPECT_EQ(search(page), WindowSearchOutcome::kFound);
  EXPECT_EQ(cache_[browser_].size(), 3u) << "the page's fields alone";
  EXPECT_EQ(search(std::nullopt), WindowSearchOutcome::kTimedOut);
  EXPECT_EQ(cache_[browser_].size(), 3u) << "a time-out keeps the window's fields";
  desktop_.automation().set_unresponsive(browser_, false);
}

TEST_F(WindowSearchTest, WithoutAPageAnswerThreeContentWindowsAreSearched) {
  desktop_.automation().set_window_tree(browser_, tree_of({}));
  for (std::int32_t i = 0; i < 4; ++i) content(tree_of({{110, 110 + i * 40, 310, 130 + i * 40}}));
  EXPECT_EQ(search(std::nullopt), WindowSearchOutcome::kFound);
  EXPECT_EQ(cache_[browser_], (std::vector<FoundField>{{110, 110, 200, 20, false}, {110, 150, 200, 20, false},
                                                      {110, 190, 200, 20, false}}));
  EXPECT_EQ(search(std::nullopt, kWindowKindSearch), WindowSearchOutcome::kFound);
  EXPECT_TRUE(cache_[browser_].empty()) << "only browser windows have their content windows searched";
}

TEST_F(WindowSearchTest, AnEmptyContentTreeIsNotReadyAndAFailedSearchDropsTheFields) {
  desktop_.automation().set_window_tree(browser_, tree_of({{110, 110, 310, 130}}));
  content(tree_of({}, false));
  EXPECT_EQ(search(std::nullopt), WindowSearchOutcome::kFoundNotReady);
  EXPECT_EQ(cache_[browser_].size(), 1u);
  EXPECT_EQ(search(PageFieldAnswer{{}, {}, {{0, 0, 1, 1}}}), WindowSearchOutcome::kFound)
      << "a page that answered is taken as it stands";

  desktop_.windows().destroy_foreign_window(browser_);
  EXPECT_EQ(search(std::nullopt), WindowSearchOutcome::kFailed);
  EXPECT_FALSE(cache_.contains(browser_));
}

}  // namespace
}  // namespace qm::platform
