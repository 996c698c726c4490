#include "platform/field_scan/field_search.h"

#include <gtest/gtest.h>

#include "os/automation.h"
#include "os/simulated/desktop.h"
#include "os/com.h"
#include "os/simulated/simulated_automation.h"
#include "os/simulated/simulated_com.h"
#include "os/simulated/simulated_windows.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

os::AutomationNode field_node(std::int32_t type, os::Rect rect, std::vector<os::AutomationNode> children = {}) {
  os::AutomationNode n;
  n.control_type = type;
  n.rect = rect;
  n.children = std::move(children);
  return n;
}

class FieldSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(desktop_.com().co_initialize_ex(os::kCoinitMultithreaded), 0);
    search_ = FieldSearch::set_up(desktop_.automation());
    ASSERT_TRUE(search_);
  }
  os::Hwnd window_with(std::vector<os::AutomationNode> children) {
    os::ForeignWindow wanted;
    wanted.process_id = 4242;
    wanted.class_name = "Other.Window";
    const os::Hwnd window = desktop_.windows().create_foreign_window(wanted);
    os::AutomationNode root = field_node(os::kUiaWindowControlType, {100, 100, 900, 700}, std::move(children));
    desktop_.automation().set_window_tree(window, std::move(root));
    return window;
  }

  void TearDown() override {
    search_.reset();
    desktop_.com().co_uninitialize();
  }

  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
  std::optional<FieldSearch> search_;
};

TEST_F(FieldSearchTest, EditableFieldsAreFoundAndOthersNot) {
  os::AutomationNode read_only_edit = field_node(os::kUiaEditControlType, {110, 110, 210, 130});
  read_only_edit.value = "fixed";
  read_only_edit.value_read_only = true;
  os::AutomationNode read_only_combo = field_node(os::kUiaComboBoxControlType, {110, 150, 310, 174});
  read_only_combo.value = "choice";
  read_only_combo.text = "choice";
  read_only_combo.value_read_only = true;
  os::AutomationNode inner_edit = field_node(os::kUiaEditControlType, {112, 202, 280, 222});
  os::AutomationNode combo_with_edit = field_node(os::kUiaComboBoxControlType, {110, 200, 310, 224}, {inner_edit});
  combo_with_edit.value = "";
  combo_with_edit.text = "";
  os::AutomationNode lone_combo = field_node(os::kUiaComboBoxControlType, {110, 250, 310, 274});
  lone_combo.value = "";
  lone_combo.text = "";
  os::AutomationNode page = field_node(os::kUiaDocumentControlType, {100, 300, 900, 700},
                                       {field_node(os::kUiaDocumentControlType, {120, 320, 400, 400})});
  page.automation_id = "RootWebArea";
  os::AutomationNode offscreen = field_node(os::kUiaEditControlType, {500, 110, 600, 130});
  offscreen.offscreen = true;
  os::AutomationNode disabled = field_node(os::kUiaEditControlType, {500, 150, 600, 170});
  disabled.enabled = false;
  os::AutomationNode secret = field_node(os::kUiaEditControlType, {500, 200, 600, 220});
  secret.unreadable = {os::kUiaIsPasswordProperty};
  os::AutomationNode no_size = field_node(os::kUiaEditControlType, {500, 250, 500, 270});
  os::AutomationNode button = field_node(os::kUiaButtonControlType, {500, 300, 600, 320});

  const os::Hwnd window = window_with({read_only_edit, read_only_combo, combo_with_edit, lone_combo, page, offscreen,
                                       disabled, secret, no_size, button});
  const WindowFields found = search_->find_fields_in_window(window);
  ASSERT_EQ(found.outcome, WindowFields::Outcome::kFound);
  EXPECT_EQ(found.fields, (std::vector<FoundField>{{110, 110, 100, 20, false},
                                                   {112, 202, 168, 20, false},
                                                   {110, 250, 200, 24, false},
                                                   {120, 320, 280, 80, false},
                                                   {500, 200, 100, 20, true}}));
}

TEST_F(FieldSearchTest, OnlyTheFirst64MatchesAreLookedAt) {
  std::vector<os::AutomationNode> many;
  for (std::int32_t i = 0; i < 100; ++i) many.push_back(field_node(os::kUiaEditControlType, {110, 110 + i * 5, 200, 114 + i * 5}));
  const WindowFields found = search_->find_fields_in_window(window_with(std::move(many)));
  ASSERT_EQ(found.outcome, WindowFields::Outcome::kFound);
  ASSERT_EQ(found.fields.size(), 64u);
  EXPECT_EQ(found.fields.back().y, 110 + 63 * 5);
}

TEST_F(FieldSearchTest, AProgramThatDoesNotAnswerTimesOutAndAGoneWindowFails) {
  const os::Hwnd window = window_with({field_node(os::kUiaEditControlType, {110, 110, 210, 130})});
  desktop_.automation().set_unresponsive(window, true);
  EXPECT_EQ(search_->find_fields_in_window(window).outcome, WindowFields::Outcome::kTimedOut);
  desktop_.automation().set_unresponsive(window, false);
  desktop_.windows().destroy_foreign_window(window);
  EXPECT_EQ(search_->find_fields_in_window(window).outcome, WindowFields::Outcome::kFailed);
}

TEST_F(FieldSearchTest, AContentTreeIsReadyOnceItsElementHasAGrandchild) {
  EXPECT_FALSE(search_->content_tree_ready(window_with({})));
  EXPECT_FALSE(search_->content_tree_ready(window_with({field_node(os::kUiaDocumentControlType, {100, 100, 900, 700})})));
  EXPECT_TRUE(search_->content_tree_ready(window_with(
      {field_node(os::kUiaDocumentControlType, {100, 100, 900, 700}, {field_node(os::kUiaEditControlType, {110, 110, 210, 130})})})));
}

}  // namespace
}  // namespace qm::platform
