#include "platform/field_reader/described_field.h"

#include <gtest/gtest.h>

#include "os/desktop_clock.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_automation.h"
#include "os/simulated/simulated_com.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_windows.h"
#include "os/window_constants.h"
#include "platform/foreground/foreground_apps.h"
#include "testing/temp_env.h"

namespace qm::platform::described_field_test {
namespace {

os::AutomationNode node(std::int32_t type, std::string name, std::vector<os::AutomationNode> children = {}) {
  os::AutomationNode n;
  n.control_type = type;
  n.name = std::move(name);
  n.children = std::move(children);
  return n;
}

// The window stands at 100,100 (800 x 600).
class DescribedFieldTest : public ::testing::Test {
 protected:
  os::Hwnd open(std::string image, std::string class_name, std::string title, os::AutomationNode tree) {
    os::ProgramStart start;
    start.image_path = std::move(image);
    const std::uint32_t pid = desktop_.processes().start_program(start);
    const os::Hwnd window = desktop_.windows().create_foreign_window(
        {.process_id = pid, .class_name = std::move(class_name), .title = std::move(title), .rect = {100, 100, 900, 700}});
    desktop_.automation().set_window_tree(window, std::move(tree));
    desktop_.windows().user_activates(window);
    return window;
  }
  // Notepad with one field inside a pane inside a group.
  os::Hwnd notepad(os::AutomationNode field) {
    os::AutomationNode group = node(os::kUiaGroupControlType, "Editor", {std::move(field)});
    group.rect = os::Rect{110, 150, 890, 690};
    return open("C:\\Windows\\notepad.exe", "Notepad", "notes.txt - Notepad",
                node(os::kUiaWindowControlType, "Notepad", {node(os::kUiaPaneControlType, "Frame", {group})}));
  }
  std::expected<DescribedField, FocusFailure> describe(os::Hwnd window, std::string_view focused,
                                                       bool with_label = false) {
    EXPECT_TRUE(desktop_.automation().focus_element(window, focused));
    auto snapshot = read_focus_snapshot(*context_->automation, context_->focus_request);
    EXPECT_TRUE(snapshot);
    if (!snapshot) return std::unexpected(FocusFailure{});
    return describe_focused_field(*context_, *snapshot, window, ControlKind::Edit, with_label);
  }

  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
  std::unique_ptr<AutomationContext> context_ = init_ui_automation(
      {desktop_.automation(), desktop_.com(), desktop_.windows(), desktop_.processes(), desktop_.threads(),
       desktop_.clock()},
      std::make_shared<ForegroundApps>(desktop_.processes(), desktop_.windows()));
};

TEST_F(DescribedFieldTest, AFieldIsDescribedWithItsProgramPlaceAndSurroundings) {
  os::AutomationNode email = node(os::kUiaEditControlType, "Email");
  email.automation_id = "emailBox";
  email.framework_id = "Win32";
  email.class_name = "Edit";
  email.rect = os::Rect{300, 200, 500, 230};
  email.labeled_by = "E-mail address";
  os::AutomationNode caption = node(os::kUiaTextControlType, "E-mail address");
  const os::Hwnd window = notepad(email);
  desktop_.automation().set_window_tree(
      window, node(os::kUiaWindowControlType, "Notepad",
                   {caption, node(os::kUiaPaneControlType, "Frame", {node(os::kUiaGroupControlType, "Editor", {email})})}));
  auto described = describe(window, "Email", true);
  ASSERT_TRUE(described);
  const FocusedField& f = described->field;
  EXPECT_EQ(f.process_name, "notepad");
  EXPECT_EQ(f.window_class, "Notepad");
  EXPECT_EQ(f.window_title, "notes.txt - Notepad");
  EXPECT_FALSE(f.title_withheld);
  EXPECT_EQ(f.automation_id, "emailBox");
  EXPECT_EQ(f.name, "Email");
  EXPECT_EQ(f.label, "E-mail address");
  EXPECT_EQ(f.framework, "Win32");
  EXPECT_EQ(f.class_name, "Edit");
  // The group, the pane, then the window's own element ends the walk.
  ASSERT_EQ(f.ancestors.size(), 3u);
  EXPECT_EQ(f.ancestors[0].name, "Editor");
  EXPECT_EQ(f.ancestors[2].control_type, os::kUiaWindowControlType);
  EXPECT_EQ(described->field_rect, (FieldRect{300, 200, 200, 30}));
  EXPECT_EQ(f.centre, (FieldPosition{(300 + 100 - 100) * 1000 / 800, (200 + 15 - 100) * 1000 / 600}));
  EXPECT_EQ(f.visible_rect, (FieldRect{300, 200, 200, 30}));
  EXPECT_FALSE(f.runtime_id.empty());
  EXPECT_TRUE(described->anchor);
  EXPECT_EQ(described->control_type, os::kUiaEditControlType);
  EXPECT_FALSE(f.page_key);
}

TEST_F(DescribedFieldTest, TheFieldsPlaceFollowsItsRectangle) {
  struct Row {
    const char* what;
    std::optional<os::Rect> rect;
    std::optional<FieldRect> field_rect;
    std::optional<FieldPosition> centre;
    std::optional<FieldRect> visible;
  };
  const Row rows[] = {
      {"a field of zero size takes its first ancestor's rectangle", os::Rect{300, 200, 300, 200},
       FieldRect{110, 150, 780, 540}, FieldPosition{(110 + 390 - 100) * 1000 / 800, (150 + 270 - 100) * 1000 / 600},
       FieldRect{110, 150, 780, 540}},
      {"a field whose centre lies outside the window", os::Rect{850, 650, 1050, 850}, FieldRect{850, 650, 200, 200},
       std::nullopt, FieldRect{850, 650, 50, 50}},
      {"a field far off the screen", os::Rect{2'000'000'000, 2'000'000'000, 2'100'000'000, 2'100'000'000},
       FieldRect{2'000'000'000, 2'000'000'000, 100'000'000, 100'000'000}, std::nullopt, std::nullopt},
  };
  for (const Row& row : rows) {
    os::AutomationNode field = node(os::kUiaEditControlType, "Field");
    field.rect = row.rect;
    auto described = describe(notepad(field), "Field");
    ASSERT_TRUE(described) << row.what;
    EXPECT_EQ(described->field_rect, row.field_rect) << row.what;
    EXPECT_EQ(described->field.centre, row.centre) << row.what;
    EXPECT_EQ(described->field.visible_rect, row.visible) << row.what;
  }
}

TEST_F(DescribedFieldTest, ABrowsersTitleIsWithheldAndItsPageKeyRead) {
  os::AutomationNode omnibox = node(os::kUiaEditControlType, "Address and search bar");
  omnibox.class_name = "OmniboxViewViews";
  omnibox.value = "https://mail.example.com/inbox";
  os::AutomationNode page = node(os::kUiaDocumentControlType, "Inbox", {node(os::kUiaEditControlType, "Search mail")});
  page.value = "https://mail.example.com/inbox";
  const os::Hwnd chrome = open("C:\\Program Files\\Google\\Chrome\\chrome.exe", "Chrome_WidgetWin_1",
                               "Inbox - Google Chrome",
                               node(os::kUiaWindowControlType, "Chrome",
                                    {node(os::kUiaToolBarControlType, "toolbar", {omnibox}), page}));
  auto described = describe(chrome, "Search mail");
  ASSERT_TRUE(described);
  EXPECT_TRUE(described->field.title_withheld);
  EXPECT_EQ(described->field.window_title, "");
  EXPECT_EQ(described->field.page_key, "mail.example.com");
  EXPECT_FALSE(described->field.page_key_refused);
  EXPECT_FALSE(described->field.browser_ui);
  auto bar = describe(chrome, "Address and search bar");
  ASSERT_TRUE(bar);
  EXPECT_TRUE(bar->field.browser_ui);
}

TEST_F(DescribedFieldTest, AProgramThatStopsAnsweringFailsTheDescriptionAsATimeOut) {
  const os::Hwnd window = notepad(node(os::kUiaEditControlType, "Field"));
  ASSERT_TRUE(desktop_.automation().focus_element(window, "Field"));
  auto snapshot = read_focus_snapshot(*context_->automation, context_->focus_request);
  ASSERT_TRUE(snapshot);
  desktop_.automation().set_unresponsive(window, true);
  auto described = describe_focused_field(*context_, *snapshot, window, ControlKind::Edit, false);
  ASSERT_FALSE(described);
  EXPECT_TRUE(described.error().timed_out);
}

TEST_F(DescribedFieldTest, PasswordBoxesAreToldByTheirFlagOrTheirStyle) {
  struct Row {
    const char* what;
    std::string class_name;
    bool is_password;
    bool native_window;
    std::uint32_t style;
    bool password;
  };
  const Row rows[] = {
      {"IsPassword", "Edit", true, false, 0, true},
      {"a classic edit box with ES_PASSWORD", "EDIT", false, true, 0x20, true},
      {"a classic edit box without it", "Edit", false, true, 0, false},
      {"ES_PASSWORD's bit on another class", "RichEdit20W", false, true, 0x20, false},
      {"an edit class without a window", "edit", false, false, 0x20, false},
  };
  for (const Row& row : rows) {
    FocusSnapshot snapshot;
    snapshot.class_name = row.class_name;
    snapshot.is_password = row.is_password;
    if (row.native_window)
      snapshot.native_window = desktop_.windows().create_foreign_window(
          {.process_id = 4200, .class_name = row.class_name, .title = "", .style = os::kWsVisible | row.style});
    EXPECT_EQ(is_password_field(desktop_.windows(), snapshot), row.password) << row.what;
  }
}

}  // namespace
}  // namespace qm::platform::described_field_test
