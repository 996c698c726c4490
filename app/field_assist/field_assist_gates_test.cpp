#include "app/field_assist/field_assist_gates.h"

#include <gtest/gtest.h>

#include "app/field_assist/field_assist_record.h"
#include "app/state/app_state.h"
#include "app/state/platform_services.h"
#include "core/settings/settings_store.h"
#include "core/sync/testing/set_policy.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_windows.h"
#include "os/version_resource.h"
#include "platform/foreground/foreground_apps.h"
#include "testing/temp_env.h"

namespace qm::app {
namespace {

class FieldAssistAppAllowedTest : public ::testing::Test {
 protected:
  FieldAssistAppAllowedTest() {
    AppSettings settings;
    settings.excluded_apps = {ExcludedApp{""}, ExcludedApp{"Word Pad"}};
    state_.settings = std::make_shared<JsonSettingsStore>(env_.data_dir() / "settings.json", settings);
    policy_->values[PolicyValueName::kAdditionalBlockedProcesses] = PolicyValue{PolicyValue::List{{"", "vault.exe"}}};
    state_.platform = std::make_shared<PlatformServices>();
    state_.platform->policy = policy_;
    record_.parts.window_facts = [this](std::uint64_t) { return facts_; };
  }
  FieldRefusal judge(std::optional<WindowFacts> facts, std::uint64_t window = 0x10) {
    facts_ = std::move(facts);
    return field_assist_app_allowed(record_, state_, window);
  }
  static WindowFacts program(std::string process, std::optional<std::string> display = std::nullopt,
                             bool elevated = false) {
    WindowFacts facts;
    facts.process_name = std::move(process);
    facts.display_name = std::move(display);
    facts.elevated = elevated;
    return facts;
  }

  testing::TempEnv env_;
  AppState state_;
  std::shared_ptr<testing::SetPolicy> policy_ = std::make_shared<testing::SetPolicy>();
  FieldAssistRecord record_;
  std::optional<WindowFacts> facts_;
};

TEST_F(FieldAssistAppAllowedTest, FirstMatchWins) {
  using K = FieldRefusalKind;
  WindowFacts own = program("quillmere");
  own.own_process = true;
  WindowFacts desktop = program("explorer");
  desktop.desktop_or_taskbar = true;
  struct Case {
    const char* what;
    std::optional<WindowFacts> facts;
    FieldRefusal expected;
  };
  const Case cases[] = {
      {"no facts", std::nullopt, {K::Unreadable, {}}},
      {"own window", own, {K::LeftAlone, {}}},
      {"the desktop", desktop, {K::LeftAlone, {}}},
      {"an Explorer folder", program("explorer", "File Explorer"), {K::Allowed, {}}},
      {"SearchHost.EXE", program("SearchHost.EXE"), {K::LeftAlone, {}}},
      {"searchhost", program("searchhost"), {K::LeftAlone, {}}},
      {"search.exe", program("search.exe"), {K::Allowed, {}}},
      {"just .exe", program(".exe"), {K::Allowed, {}}},
      {"opaque", program("ApplicationFrameHost", "Mail"), {K::NoApplication, {}}},
      {"excluded by display name", program("wordpad", "Word Pad"), {K::Excluded, "Word Pad"}},
      {"excluded and elevated", program("wordpad", "Word Pad", true), {K::Excluded, "Word Pad"}},
      {"blocked by policy", program("Vault", "Vault Keeper"), {K::Excluded, "Vault Keeper"}},
      {"elevated", program("regedit", "Registry Editor", true), {K::Elevated, {}}},
  };
  for (const Case& c : cases) EXPECT_EQ(judge(c.facts), c.expected) << c.what;
  EXPECT_EQ(judge(program("notepad"), 0), (FieldRefusal{K::LeftAlone, {}})) << "no window";
}

TEST_F(FieldAssistAppAllowedTest, AMegabyteTitleOrNameIsJudgedNotTrusted) {
  const std::string huge(2 << 20, 'x');
  EXPECT_EQ(judge(program(huge, huge)).kind, FieldRefusalKind::Allowed);
}

// The program in front as the desktop names it: by its image and its description.
TEST_F(FieldAssistAppAllowedTest, TheApplicationInFrontIsLeftAloneWhenExcludedOrBlockedOrUnknown) {
  os::Desktop desktop(env_.os_root());
  state_.platform->foreground_apps = std::make_shared<platform::ForegroundApps>(desktop.processes(), desktop.windows());
  EXPECT_TRUE(foreground_app_left_alone(state_)) << "no window in front";
  const auto in_front = [&](const std::string& image, std::string description) {
    desktop.processes().install_executable(image, os::VersionResource::described(std::move(description)));
    os::ProgramStart start;
    start.image_path = image;
    const std::uint32_t pid = desktop.processes().start_program(start);
    const os::Hwnd window = desktop.windows().create_foreign_window({.process_id = pid, .class_name = "W", .title = "t"});
    desktop.windows().user_activates(window);
    return foreground_app_left_alone(state_);
  };
  EXPECT_FALSE(in_front("C:\\Apps\\notes.exe", "Notes"));
  EXPECT_TRUE(in_front("C:\\Apps\\wordpad.exe", "Word Pad")) << "excluded by its description";
  EXPECT_TRUE(in_front("C:\\Tools\\vault.exe", "Vault Keeper")) << "blocked by the policy, not the settings";
  desktop.processes().exit_program(desktop.windows().get_window_thread_process_id(desktop.windows().get_foreground_window()).process_id);
  EXPECT_TRUE(foreground_app_left_alone(state_)) << "a program whose facts cannot be read";
}

TEST(FieldAssistGates, PolicyFlagsTurnAssignmentsAndTriggersOff) {
  AppState state;
  std::set<std::string, std::less<>> set;
  state.policy_flag = [&](std::string_view name) -> std::optional<bool> {
    if (set.contains(name)) return true;
    return std::nullopt;
  };
  EXPECT_TRUE(assignments_allowed(state));
  EXPECT_TRUE(triggers_allowed(state));
  set = {"DisableAssignments"};
  EXPECT_FALSE(assignments_allowed(state));
  set = {"DisableFieldAssignments"};
  EXPECT_FALSE(assignments_allowed(state));
  EXPECT_TRUE(triggers_allowed(state));
  set = {"DisableTriggers"};
  EXPECT_TRUE(assignments_allowed(state));
  EXPECT_FALSE(triggers_allowed(state));
}

}  // namespace
}  // namespace qm::app
