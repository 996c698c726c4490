// The popup's target preparation over a real start: which openings prepare, what the description
// says of the target, and how an opening that ends drops a result still being computed.
#include <future>
#include <latch>

#include "app/queue/testing/queue_road_fixture.h"
#include "app/windows/popup/hide_popup.h"
#include "app/windows/popup/prepare_popup_target.h"
#include "app/windows/popup/show_popup.h"
#include "core/store/assignments/assignment_edits.h"
#include "core/store/library/collections.h"

namespace qm::app {
namespace {

using testing_queue::QueueRoadFixture;
using Target = PopupOpening::Target;

class PreparePopupTargetTest : public QueueRoadFixture {
 public:
  Target target_state() {
    std::lock_guard lock(popup_->popup_opening.mutex);
    return popup_->popup_opening.target;
  }
  void open(PopupRequestKind kind) {
    show_popup(*popup_, std::nullopt, PopupRequest{.kind = kind, .x = 1800, .y = 1050, .width = 20, .height = 20});
    settle();
  }
  // A collection offered on a site: a site target that may need the page's address.
  void site_collection(std::string domain) {
    auto made = create_collection(*state_->store, "on " + domain);
    ASSERT_TRUE(made && *made);
    CollectionPlaces places;
    places.targets.push_back(AssignmentTarget{AssignmentTarget::Site{std::move(domain)}});
    ASSERT_TRUE(set_collection_places(*state_->store, (*made)->id, places));
  }
  os::Hwnd browser_in_front() {
    os::Hwnd area = 0;
    const os::Hwnd main = editor_window("C:\\Program Files\\Google\\Chrome\\chrome.exe", os::kIntegrityMedium, &area,
                                        "Chrome_WidgetWin_1");
    desktop_.windows().user_activates(main);
    return main;
  }
};

TEST_F(PreparePopupTargetTest, TheHotkeysOpeningOverAProgramDescribesIt) {
  open(PopupRequestKind::BySettings);
  settle_until([&] { return target_state() != Target::Uncomputed; });
  ASSERT_EQ(target_state(), Target::Described);
  const auto info = popup_target_info(*popup_);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->app.name, "editor");
  EXPECT_FALSE(info->is_browser);
  EXPECT_TRUE(info->reachable);
  EXPECT_FALSE(info->site);
}

TEST_F(PreparePopupTargetTest, FromTheTrayOrWithThePopupInFrontNothingIsPrepared) {
  open(PopupRequestKind::AtRect);
  EXPECT_EQ(target_state(), Target::None);
  hide_popup(*popup_, false);
  settle();

  desktop_.windows().user_activates(*shell_.window_handle("popup"));
  open(PopupRequestKind::BySettings);
  EXPECT_EQ(target_state(), Target::None) << "the target did not change";
  EXPECT_FALSE(popup_target_info(*popup_));
}

TEST_F(PreparePopupTargetTest, WithAssignmentsDisabledAndNoCollectionWithPlacesNothingIsDone) {
  state_->policy_flag = [](std::string_view name) -> std::optional<bool> { return name == "DisableAssignments"; };
  EXPECT_FALSE(popup_targets(*state_));
  site_collection("example.com");
  const auto targets = popup_targets(*state_);
  ASSERT_TRUE(targets);
  EXPECT_EQ(targets->size(), 1u);
}

TEST_F(PreparePopupTargetTest, WithFieldAssignmentsDisabledAFieldOnASiteLeadsToNoPageRead) {
  const Id clip = text_clip("my e-mail address");
  AssignmentTarget::Field field;
  field.app = "Chrome";
  field.process = "chrome";
  field.domain = "mail.example";
  const StoredAssignment assignment{Id::random_v4(), AssignmentTarget{field}, std::nullopt, std::nullopt};
  ASSERT_TRUE(set_clip_assignments(*state_->store, clip, std::span(&assignment, 1),
                                   std::chrono::year_month_day{std::chrono::year{2026}, std::chrono::month{1},
                                                               std::chrono::day{1}},
                                   0));
  browser_in_front();
  popup_->paste_target.set(desktop_.windows().get_foreground_window());
  int reads = 0;
  popup_->read_page_address = [&](std::uint64_t, std::string_view) -> std::optional<std::string> {
    ++reads;
    return "https://mail.example/";
  };
  auto targets = popup_targets(*state_);
  ASSERT_TRUE(targets);
  ASSERT_EQ(targets->size(), 1u);
  EXPECT_EQ(describe_popup_target(*popup_, *state_, *targets)->site, "mail.example");
  EXPECT_EQ(reads, 1);

  state_->policy_flag = [](std::string_view name) -> std::optional<bool> { return name == "DisableFieldAssignments"; };
  targets = popup_targets(*state_);
  ASSERT_TRUE(targets);
  EXPECT_TRUE(targets->empty()) << "the field's assignment does not count";
  EXPECT_FALSE(describe_popup_target(*popup_, *state_, *targets)->site);
  EXPECT_EQ(reads, 1) << "no page read";
}

TEST_F(PreparePopupTargetTest, ABrowsersWindowIsOutOfReachAndItsSiteIsReadOnlyWhenASiteMatters) {
  browser_in_front();
  const os::Hwnd browser = desktop_.windows().get_foreground_window();
  popup_->paste_target.set(browser);
  int reads = 0;
  popup_->read_page_address = [&](std::uint64_t window, std::string_view process) -> std::optional<std::string> {
    ++reads;
    EXPECT_EQ(window, browser);
    EXPECT_EQ(process, "chrome");
    return "https://www.Example.com/page";
  };
  auto info = describe_popup_target(*popup_, *state_, {});
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->is_browser);
  EXPECT_FALSE(info->reachable) << "a Chromium browser's window";
  EXPECT_FALSE(info->site);
  EXPECT_EQ(reads, 0) << "no site could matter";

  site_collection("example.com");
  info = describe_popup_target(*popup_, *state_, *popup_targets(*state_));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->site, "example.com");
  EXPECT_EQ(reads, 1);

  popup_->paste_target.set(*shell_.window_handle("popup"));
  EXPECT_FALSE(describe_popup_target(*popup_, *state_, {})) << "the program's own window";
}

TEST_F(PreparePopupTargetTest, TheTaskbarAndAProgramAboveThisOneAreOutOfReach) {
  os::ProgramStart explorer;
  explorer.image_path = "C:\\Windows\\explorer.exe";
  const std::uint32_t shell = desktop_.processes().start_program(explorer);
  const os::Hwnd taskbar = desktop_.windows().create_foreign_window(
      {.process_id = shell, .class_name = "Shell_TrayWnd", .title = "", .rect = {0, 1040, 1920, 1080}});
  os::Hwnd area = 0;
  const os::Hwnd elevated = editor_window("C:\\Admin\\tool.exe", os::kIntegrityHigh, &area);
  for (const auto& [window, reachable] : {std::pair{editor_, true}, {taskbar, false}, {elevated, false}}) {
    popup_->paste_target.set(window);
    const auto info = describe_popup_target(*popup_, *state_, {});
    ASSERT_TRUE(info) << window;
    EXPECT_EQ(info->reachable, reachable) << window;
  }
}

TEST_F(PreparePopupTargetTest, HiddenWhilePreparingTheResultIsDroppedAndEveryWaiterWakes) {
  browser_in_front();
  ASSERT_TRUE(state_->settings->update_settings([](AppSettings& s) { s.excluded_sites = {"bank.example"}; }));
  std::latch reading(1), release(1);
  popup_->read_page_address = [&](std::uint64_t, std::string_view) -> std::optional<std::string> {
    reading.count_down();
    release.wait();
    return "https://example.com/";
  };
  open(PopupRequestKind::BySettings);
  reading.wait();  // the preparation computes, outside the opening's lock
  auto waiter = std::async(std::launch::async, [&] { return popup_target_info(*popup_); });
  settle_until([&] {
    std::lock_guard lock(popup_->popup_opening.mutex);
    return popup_->popup_opening.computing;
  });
  hide_popup(*popup_, false);
  ASSERT_EQ(waiter.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the waiter woke";
  EXPECT_FALSE(waiter.get());
  release.count_down();
  runtime_.shutdown();  // the preparation has finished
  EXPECT_EQ(target_state(), Target::Uncomputed);
  std::lock_guard lock(popup_->popup_opening.mutex);
  EXPECT_FALSE(popup_->popup_opening.target_info) << "the late result is not stored";
}

}  // namespace
}  // namespace qm::app
