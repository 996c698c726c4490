#include "os/simulated/simulated_automation.h"

#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_com.h"
#include "os/simulated/simulated_windows.h"

namespace qm::os {
namespace {

AutomationNode node(std::int32_t type, std::string name, std::optional<std::string> text = std::nullopt) {
  AutomationNode n;
  n.control_type = type;
  n.name = std::move(name);
  n.text = std::move(text);
  return n;
}

class AutomationStandInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop_.com().co_initialize_ex(kCoinitMultithreaded);
    object_ = *desktop_.automation().create_automation(AutomationClass::kCuiAutomation8);
    window_ = desktop_.windows().create_foreign_window({.process_id = 4100, .class_name = "Notepad", .title = "x"});
    AutomationNode root = node(kUiaWindowControlType, "Notepad");
    root.children = {node(kUiaEditControlType, "First", "\xF0\x9F\x98\x80" "ab"), node(kUiaButtonControlType, "Save"),
                     node(kUiaEditControlType, "Second")};
    desktop_.automation().set_window_tree(window_, root);
  }
  void TearDown() override { desktop_.com().co_uninitialize(); }

  Desktop desktop_;
  AutomationObject object_ = 0;
  Hwnd window_ = 0;
};

TEST_F(AutomationStandInTest, FindAllTakesANegatedCondition) {
  SimulatedAutomation& automation = desktop_.automation();
  const AutomationElement root = *automation.element_from_handle(object_, window_);
  auto found = automation.find_all_build_cache(
      object_, root, kTreeScopeDescendants,
      AutomationCondition::not_of(AutomationCondition::property_equals(kUiaControlTypeProperty, kUiaButtonControlType)),
      CacheRequest{{kUiaNamePropertyId}});
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 2u);
  EXPECT_EQ((*found)[0].element, automation.element_named(window_, "First"));
  EXPECT_EQ((*found)[1].element, automation.element_named(window_, "Second"));
}

TEST_F(AutomationStandInTest, TheWalkersFirstChildSkipsWhatTheControlViewLeavesOut) {
  SimulatedAutomation& automation = desktop_.automation();
  AutomationNode hidden = node(kUiaPaneControlType, "Hidden");
  hidden.control = false;
  hidden.children = {node(kUiaEditControlType, "Inner")};
  AutomationNode root = node(kUiaWindowControlType, "Notepad");
  root.children = {hidden, node(kUiaButtonControlType, "Save")};
  automation.set_window_tree(window_, root);
  const AutomationElement top = *automation.element_from_handle(object_, window_);
  EXPECT_EQ(automation.control_view_first_child(object_, top), automation.element_named(window_, "Inner"));
  EXPECT_EQ(automation.control_view_first_child(object_, automation.element_named(window_, "Save")),
            AutomationElement{0});
}

TEST_F(AutomationStandInTest, TextRangesCountUnicodeScalars) {
  SimulatedAutomation& automation = desktop_.automation();
  auto range = automation.document_range(object_, automation.element_named(window_, "First"));
  ASSERT_TRUE(range);
  EXPECT_EQ(range->end, 3u);
  EXPECT_EQ(automation.range_text(object_, *range, 2), "\xF0\x9F\x98\x80" "a");
  EXPECT_EQ(automation.range_text(object_, *range, -1), "\xF0\x9F\x98\x80" "ab");
  EXPECT_EQ(automation.compare_endpoints(object_, *range, TextEndpoint::kStart, *range, TextEndpoint::kEnd), -1);
  EXPECT_EQ(automation.document_range(object_, automation.element_named(window_, "Save")),
            std::unexpected(kENoInterface));
}

}  // namespace
}  // namespace qm::os
