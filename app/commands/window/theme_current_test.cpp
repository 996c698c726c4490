#include "app/commands/window/window_commands.h"

#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/state/app_state.h"
#include "app/appearance/window_theme_record.h"
#include "app/commands/program_commands.h"
#include "app/dispatch/dispatch.h"
#include "app/shell/headless_shell.h"
#include "core/settings/settings_store.h"
#include "testing/temp_env.h"

namespace qm::app {
namespace {

using nlohmann::ordered_json;

ThemePayload theme_of(AccentPalette palette, bool dark = false, bool windows_border = false,
                      Backdrop backdrop = Backdrop::None) {
  return {std::move(palette), dark, windows_border, backdrop};
}

// The real dispatcher and command table, with the settings in a real settings.json.
class ThemeCurrentTest : public ::testing::Test {
 protected:
  ThemeCurrentTest() {
    shell_.set_invoke_handler([this](Invoke invoke) {
      return dispatch_command(std::move(invoke), program_command_table(), no_runtime_);
    });
    shell_.state().manage(state_);
  }

  void use_settings(ThemeChoice theme, AccentChoice accent) {
    AppSettings settings;
    settings.theme = theme;
    settings.accent = accent;
    auto store = std::make_shared<JsonSettingsStore>(env_.data_dir() / "settings.json", AppSettings{});
    ASSERT_TRUE(store->store_settings(settings));
    state_->settings = store;
  }

  void use_windows(bool apps_light, std::optional<Rgb> accent, std::uint32_t build) {
    state_->theme_readers = {[=] { return apps_light; }, [=] { return accent; }, [=] { return build; }, {}};
  }

  ordered_json theme(const std::string& window = "popup") {
    auto call = shell_.invoke(window, "theme_current", ordered_json::object());
    auto answer = call.wait();
    EXPECT_TRUE(answer && answer->ok) << (answer ? answer->text : "no answer");
    return answer && answer->ok ? ordered_json::parse(answer->text) : ordered_json();
  }

  testing::TempEnv env_;
  std::shared_ptr<AppState> state_ = std::make_shared<AppState>();
  RuntimeSource no_runtime_ = []() -> runtime::Runtime& { throw std::logic_error("theme_current runs inline"); };
  HeadlessShell shell_;
};

TEST_F(ThemeCurrentTest, BeforeAnyThemePassAnswersACompletePayloadFromTheSettings) {
  use_settings(ThemeChoice::System, {AccentKind::Quillmere, 0, 0, 0});
  use_windows(false, Rgb{0x6a, 0x4b, 0xd6}, 22631);
  EXPECT_EQ(theme(), serialize_theme(theme_of(product_palette(), true, true)));
}

TEST_F(ThemeCurrentTest, SettingsAndWindowsDecideModeAccentAndBorder) {
  const Rgb windows_accent{0x2f, 0x7d, 0x32};
  struct Row {
    ThemeChoice theme;
    AccentChoice accent;
    bool apps_light;
    std::optional<Rgb> windows;
    std::uint32_t build;
    ThemePayload expected;
  } rows[] = {
      {ThemeChoice::System, {AccentKind::Quillmere, 0, 0, 0}, true, std::nullopt, 19045, theme_of(product_palette())},
      {ThemeChoice::Dark, {AccentKind::Windows, 0, 0, 0}, true, windows_accent, 22000,
       theme_of(accent_palette(windows_accent), true, true)},
      {ThemeChoice::Light, {AccentKind::Windows, 0, 0, 0}, false, std::nullopt, 21999, theme_of(product_palette())},
      {ThemeChoice::System, {AccentKind::Custom, 0xc2, 0x54, 0x00}, false, windows_accent, 0,
       theme_of(accent_palette({0xc2, 0x54, 0x00}), true)},
  };
  for (const auto& r : rows) {
    use_settings(r.theme, r.accent);
    use_windows(r.apps_light, r.windows, r.build);
    EXPECT_EQ(theme(), serialize_theme(r.expected));
  }
}

TEST_F(ThemeCurrentTest, WithoutSettingsOrWindowsFactsTheDefaultsApply) {
  EXPECT_EQ(theme(), serialize_theme(theme_of(product_palette())));
}

TEST_F(ThemeCurrentTest, AnswersThePayloadLastSentToTheCallingWindow) {
  use_settings(ThemeChoice::Light, {AccentKind::Quillmere, 0, 0, 0});
  auto themes = std::make_shared<WindowThemeRecord>();
  const ThemePayload sent = theme_of(accent_palette({0x6a, 0x4b, 0xd6}), true, false, Backdrop::Mica);
  themes->store("settings", sent);
  shell_.state().manage(themes);
  EXPECT_EQ(theme("settings"), serialize_theme(sent));
  EXPECT_EQ(theme("popup"), serialize_theme(theme_of(product_palette())));
}

TEST_F(ThemeCurrentTest, WithoutTheApplicationStateFailsWithItsName) {
  HeadlessShell bare;
  bare.set_invoke_handler([this](Invoke invoke) {
    return dispatch_command(std::move(invoke), program_command_table(), no_runtime_);
  });
  auto answer = bare.invoke("popup", "theme_current", ordered_json::object()).wait();
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->ok);
  EXPECT_NE(answer->text.find("the application state"), std::string::npos) << answer->text;
}

}  // namespace
}  // namespace qm::app
