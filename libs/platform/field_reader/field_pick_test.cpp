#include "platform/field_reader/field_pick.h"

#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_automation.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_windows.h"
#include "testing/temp_env.h"

namespace qm::platform::field_pick_test {
namespace {

using namespace std::chrono_literals;

os::AutomationNode node(std::int32_t type, std::string name, std::vector<os::AutomationNode> children = {}) {
  os::AutomationNode n;
  n.control_type = type;
  n.name = std::move(name);
  n.children = std::move(children);
  return n;
}

os::AutomationNode field(std::int32_t type, std::string name, os::Rect rect, std::string text = "") {
  os::AutomationNode n = node(type, std::move(name));
  n.value = text;
  n.text = std::move(text);
  n.rect = rect;
  n.framework_id = "Win32";
  return n;
}

constexpr os::Rect kFirst{300, 200, 500, 230};
constexpr os::Rect kSecond{300, 300, 500, 330};

class FieldPickTest : public ::testing::Test {
 protected:
  AutomationSystem system() {
    return {desktop_.automation(), desktop_.com(),     desktop_.windows(),
            desktop_.processes(),  desktop_.threads(), desktop_.clock()};
  }
  // A program in front whose window holds `children`, the element `focused` having the focus.
  os::Hwnd open(std::vector<os::AutomationNode> children, std::optional<std::string> focused) {
    os::ProgramStart program;
    program.image_path = "C:\\Windows\\notepad.exe";
    const std::uint32_t pid = desktop_.processes().start_program(program);
    const os::Hwnd window = desktop_.windows().create_foreign_window(
        {.process_id = pid, .class_name = "Notepad", .title = "", .rect = {100, 100, 900, 700}});
    os::AutomationNode root = node(os::kUiaWindowControlType, "Notepad", std::move(children));
    root.rect = os::Rect{100, 100, 900, 700};
    desktop_.automation().set_window_tree(window, std::move(root));
    desktop_.windows().user_activates(window);
    if (focused) {
      EXPECT_TRUE(desktop_.automation().focus_element(window, *focused));
    }
    return window;
  }
  PickReading read(os::Hwnd window, std::optional<PickPoint> point, bool first_attempt = true) {
    auto answer = request_field_pick(reader_, {window, point, first_attempt});
    EXPECT_TRUE(answer);
    return answer ? std::move(*answer) : PickReading{};
  }

  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
  UrgentReader reader_{system()};
};

TEST_F(FieldPickTest, APointInTheFocusedNativeEditIsPickedAtOnceWithItsEmptiness) {
  const os::Hwnd window = open({field(os::kUiaEditControlType, "Email", kFirst, "me@example.com")}, "Email");
  PickReading reading = read(window, PickPoint{350, 210});
  ASSERT_EQ(reading.code, PickCode::Picked);
  ASSERT_TRUE(reading.field);
  EXPECT_EQ(reading.field->name, "Email");
  EXPECT_EQ(reading.field->empty, false);
  EXPECT_EQ(reading.alike, 0);
  EXPECT_EQ(read(window, std::nullopt).code, PickCode::Picked) << "the focused field, without a point";
}

TEST_F(FieldPickTest, AWebFieldIsReadAgainOnceBeforeItIsTaken) {
  os::AutomationNode page = field(os::kUiaDocumentControlType, "Message", kFirst);
  page.framework_id = "Chrome";
  const os::Hwnd window = open({std::move(page)}, "Message");
  EXPECT_EQ(read(window, PickPoint{350, 210}, true).code, PickCode::PickRetry);
  PickReading later = read(window, PickPoint{350, 210}, false);
  EXPECT_EQ(later.code, PickCode::Picked);
  ASSERT_TRUE(later.field);
  EXPECT_EQ(later.field->empty, true);
}

TEST_F(FieldPickTest, WhatThePointAndTheFocusSayDecides) {
  struct Row {
    const char* what;
    std::vector<os::AutomationNode> children;
    std::optional<std::string> focused;
    PickPoint point;
    PickCode expected;
  };
  os::AutomationNode password = field(os::kUiaEditControlType, "Secret", kFirst);
  password.is_password = true;
  os::AutomationNode button = node(os::kUiaButtonControlType, "OK");
  button.rect = os::Rect{600, 600, 680, 630};
  const std::vector<Row> rows{
      {"a point on another field: read again once it has the focus",
       {field(os::kUiaEditControlType, "A", kFirst), field(os::kUiaEditControlType, "B", kSecond)}, "A",
       {350, 310}, PickCode::PickRetry},
      {"a point on empty space while a button has the focus", {button}, "OK", {150, 650}, PickCode::PickNotAField},
      {"a password field is never read", {password}, "Secret", {350, 210}, PickCode::PickPassword},
      {"a point outside the focused field, on nothing", {field(os::kUiaEditControlType, "A", kFirst)}, "A",
       {150, 650}, PickCode::PickNotAField},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const os::Hwnd window = open(row.children, row.focused);
    EXPECT_EQ(read(window, row.point).code, row.expected);
  }
}

TEST_F(FieldPickTest, TwoFieldsWithTheSameNameAndIdLookAlike) {
  os::AutomationNode first = field(os::kUiaEditControlType, "Email", kFirst);
  first.automation_id = "email";
  os::AutomationNode second = field(os::kUiaEditControlType, "Email", kSecond);
  second.automation_id = "email";
  os::AutomationNode form = node(os::kUiaGroupControlType, "Form", {first, second});
  form.rect = os::Rect{200, 150, 800, 400};
  const os::Hwnd window = open({node(os::kUiaPaneControlType, "Body", {std::move(form)})}, "Email");
  EXPECT_EQ(read(window, PickPoint{350, 210}).alike, 1);

  os::AutomationNode unnamed = field(os::kUiaEditControlType, "", kFirst);
  const os::Hwnd lone = open({node(os::kUiaPaneControlType, "Body", {node(os::kUiaGroupControlType, "Form", {unnamed})})},
                             std::nullopt);
  ASSERT_TRUE(desktop_.automation().focus_element(lone, std::vector<std::size_t>{0, 0, 0}));
  EXPECT_EQ(read(lone, PickPoint{350, 210}).alike, 0) << "an empty name and id still make a valid search";
}

TEST_F(FieldPickTest, AWindowThatIsGoneOrAReaderThatIsLateGivesNoPick) {
  const os::Hwnd window = open({field(os::kUiaEditControlType, "Email", kFirst)}, "Email");
  EXPECT_EQ(read(0, std::nullopt).code, PickCode::PickGone);
  desktop_.automation().set_unresponsive(window, true);
  EXPECT_EQ(read(window, PickPoint{350, 210}).code, PickCode::PickRetry) << "an automation time-out";
  EXPECT_EQ(read(0xDEAD, std::nullopt).code, PickCode::PickGone) << "no such window";
}

TEST(DecidePickPoint, TheTablesOfThePointsDecision) {
  using enum PickPointDecision;
  using V = PointVerdict;
  struct Row {
    std::optional<ControlKind> kind;
    bool web, inside, first;
    V verdict;
    PickPointDecision expected;
  };
  const ControlKind edit = ControlKind::Edit;
  const std::vector<Row> rows{
      {edit, false, true, true, V::Nothing, Accept},
      {edit, true, true, true, V::OnFocusedField, Retry},
      {edit, true, true, false, V::OtherField, Retry},
      {edit, true, true, false, V::OnFocusedField, Accept},
      {edit, true, false, true, V::OnFocusedField, Retry},
      {edit, false, false, true, V::OnFocusedField, Accept},
      {edit, false, false, false, V::OtherField, Retry},
      {edit, false, false, false, V::Nothing, Refuse},
      {edit, false, false, true, V::SameProcessText, Retry},
      {edit, false, false, false, V::SameProcessText, Accept},
      {std::nullopt, false, false, false, V::OtherField, Retry},
      {std::nullopt, false, false, true, V::OnFocusedField, Refuse},
      {std::nullopt, false, false, true, V::Nothing, Refuse},
      {std::nullopt, false, true, true, V::SameProcessText, Refuse},
      {std::nullopt, false, false, true, V::SameProcessText, Retry},
      {std::nullopt, false, false, false, V::SameProcessText, Refuse},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    EXPECT_EQ(decide_pick_point(r.kind, r.web, r.inside, r.first, r.verdict), r.expected) << "row " << i;
  }
}

}  // namespace
}  // namespace qm::platform::field_pick_test
