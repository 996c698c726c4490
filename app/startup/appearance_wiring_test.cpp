#include "app/startup/appearance_wiring.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/appearance/install_appearance.h"
#include "app/appearance/theme.h"
#include "app/appearance/window_effects.h"
#include "app/appearance/window_events.h"
#include "app/appearance/theme_icons.h"
#include "app/appearance/window_theme_record.h"
#include "app/shell/headless_shell.h"
#include "app/startup/program_windows.h"
#include "app/state/app_state.h"
#include "core/settings/settings_store.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_icons.h"
#include "os/simulated/simulated_monitors.h"
#include "os/simulated/simulated_registry.h"
#include "os/simulated/simulated_windows.h"
#include "os/registry.h"
#include "os/window_constants.h"
#include "platform/theme/theme_colours.h"
#include "testing/temp_env.h"

namespace qm::app {
namespace {

using nlohmann::ordered_json;
using AttributeCalls = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

constexpr const char* kDwmKey = "Software\\Microsoft\\Windows\\DWM";

// The four windows of the program on the simulated desktop, the real settings file, Windows'
// appearance from the desktop's registry, and the appearance's wiring over the desktop; jobs
// posted to the event loop wait until the test runs them, as the event-loop thread would.
class AppearanceTest : public ::testing::Test {
 protected:
  AppearanceTest() {
    EXPECT_TRUE(desktop_.windows().register_class({"Test.Themed", 0, [this](os::Hwnd h, std::uint32_t m, std::uint64_t w,
                                                                               std::int64_t l) {
                                                     return desktop_.windows().def_window_proc(h, m, w, l);
                                                   }}));
    (void)desktop_.windows().set_thread_dpi_awareness_context(os::kDpiAwarenessContextPerMonitorAwareV2);
    for (std::string_view label : kThemedWindows) {
      make_window(std::string(label));
      shell_.open_window(std::string(label));
    }
    state_->settings = settings_;
    os::Registry& registry = desktop_.registry();
    state_->theme_readers = {[&registry] { return platform::theme_apps_use_light(registry); },
                             [&registry]() -> std::optional<Rgb> {
                               auto c = platform::theme_accent_color(registry);
                               if (!c) return std::nullopt;
                               return Rgb{c->red, c->green, c->blue};
                             },
                             [this] { return build_; },
                             [&registry] { return platform::theme_color_prevalence(registry); }};
    shell_.state().manage(state_);

    install_appearance(desktop_appearance(desktop_, shell_,
                                          [this](std::function<void()> job) {
                                            std::lock_guard lock(jobs_mutex_);
                                            jobs_.push_back(std::move(job));
                                            jobs_posted_.notify_all();
                                            return std::expected<void, std::string>();
                                          }),
                       shell_.state());
  }

  void make_window(const std::string& label) {
    auto made = desktop_.windows().create_window(
        {0, "Test.Themed", label, os::kWsPopup | os::kWsVisible, 100, 100, 400, 300, 0});
    ASSERT_TRUE(made);
    handles_[label] = *made;
    shell_.set_window_handle(label, *made);
  }

  // A second monitor right of the first, at 144 DPI.
  void add_monitor_at_150_percent() {
    os::MonitorLayout scaled;
    scaled.bounds = {1920, 0, 4480, 1440};
    scaled.work = {1920, 0, 4480, 1400};
    scaled.dpi = 144;
    scaled.device_name = "\\\\.\\DISPLAY2";
    desktop_.monitors().add_monitor(scaled);
  }

  void use_build(std::uint32_t build) {
    build_ = build;
    desktop_.windows().set_window_manager_build(build);
  }

  void save(ThemeChoice theme, AccentChoice accent, BackdropChoice backdrop) {
    AppSettings s = settings_->current_settings();
    s.theme = theme;
    s.accent = accent;
    s.window_backdrop = backdrop;
    ASSERT_TRUE(settings_->store_settings(s));
  }

  void set_dword(const char* key, const char* name, std::uint32_t value) {
    desktop_.registry().set_dword(os::kHkeyCurrentUser, key, name, value);
  }

  void run_jobs() {
    std::deque<std::function<void()>> taken;
    {
      std::lock_guard lock(jobs_mutex_);
      taken.swap(jobs_);
    }
    for (auto& job : taken) job();
  }

  bool wait_for_a_job() {
    std::unique_lock lock(jobs_mutex_);
    return jobs_posted_.wait_for(lock, std::chrono::seconds(10), [this] { return !jobs_.empty(); });
  }

  AttributeCalls calls(const std::string& label) {
    auto seen = desktop_.windows().snapshot(handles_.at(label));
    return seen ? seen->dwm_calls : AttributeCalls{};
  }

  std::optional<std::uint32_t> attribute(const std::string& label, std::uint32_t attribute) {
    auto seen = desktop_.windows().snapshot(handles_.at(label));
    if (!seen) return std::nullopt;
    auto it = seen->dwm_attributes.find(attribute);
    if (it == seen->dwm_attributes.end()) return std::nullopt;
    return it->second;
  }

  // The payloads sent as "theme:changed", per window, oldest first.
  std::map<std::string, std::vector<ordered_json>> themes_sent() const {
    std::map<std::string, std::vector<ordered_json>> out;
    for (const auto& d : shell_.delivered())
      if (d.event == "theme:changed") out[d.window].push_back(ordered_json::parse(d.payload));
    return out;
  }

  std::uint32_t icon_size(const std::string& label, std::uint32_t kind) {
    const os::Hicon icon = desktop_.icons().get_window_icon(handles_.at(label), kind);
    auto bitmaps = desktop_.icons().bitmaps(icon);
    return bitmaps ? bitmaps->size : 0;
  }

  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
  HeadlessShell shell_;
  std::shared_ptr<AppState> state_ = std::make_shared<AppState>();
  std::shared_ptr<JsonSettingsStore> settings_ =
      std::make_shared<JsonSettingsStore>(env_.data_dir() / "settings.json", AppSettings{});
  std::map<std::string, std::uint64_t> handles_;
  std::uint32_t build_ = 22631;
  std::mutex jobs_mutex_;
  std::condition_variable jobs_posted_;
  std::deque<std::function<void()>> jobs_;
};

TEST_F(AppearanceTest, MicaGivesThePopupAcrylicAndTheMainWindowMicaTheNoticeAndQueueNothing) {
  save(ThemeChoice::Dark, {AccentKind::Quillmere, 0, 0, 0}, BackdropChoice::Mica);
  apply_appearance_from_settings(shell_, false);
  auto sent = themes_sent();
  EXPECT_EQ(sent["popup"].at(0)["backdrop"], "acrylic");
  EXPECT_EQ(sent["settings"].at(0)["backdrop"], "mica");
  EXPECT_EQ(sent["notice"].at(0)["backdrop"], "none");
  EXPECT_EQ(sent["queue"].at(0)["backdrop"], "none");
  EXPECT_EQ(sent["popup"].at(0)["dark"], true);
  EXPECT_EQ(sent["popup"].at(0)["windowsBorder"], true);
  EXPECT_EQ(attribute("popup", kDwmwaSystemBackdropType), kDwmsbtTransientWindow);
  EXPECT_EQ(attribute("settings", kDwmwaSystemBackdropType), kDwmsbtMainWindow);
  EXPECT_EQ(attribute("settings", kDwmwaUseImmersiveDarkMode), 1u);
  // The notice and the queue keep the system's title bar.
  EXPECT_TRUE(calls("notice").empty());
  EXPECT_TRUE(calls("queue").empty());
  // theme_current answers what was sent.
  auto themes = shell_.state().find<WindowThemeRecord>();
  EXPECT_EQ(serialize_theme(*window_theme_entry(*themes, "settings")), sent["settings"].at(0));
}

TEST_F(AppearanceTest, AnUnchangedSaveMakesNoSecondNativeCallButIsStillSent) {
  save(ThemeChoice::Light, {AccentKind::Quillmere, 0, 0, 0}, BackdropChoice::Mica);
  apply_appearance_from_settings(shell_, false);
  const AttributeCalls popup = calls("popup"), settings = calls("settings");
  EXPECT_FALSE(popup.empty());
  apply_appearance_from_settings(shell_, false);
  EXPECT_EQ(calls("popup"), popup);
  EXPECT_EQ(calls("settings"), settings);
  auto sent = themes_sent();
  for (std::string_view label : kThemedWindows) {
    ASSERT_EQ(sent[std::string(label)].size(), 2u) << label;
    EXPECT_EQ(sent[std::string(label)][0], sent[std::string(label)][1]) << label;
  }
  // Forced (Windows switched between light and dark), the calls are made again.
  handle_window_event(shell_, "popup", handles_["popup"], {WindowEventKind::kThemeChanged});
  EXPECT_GT(calls("popup").size(), popup.size());
}

TEST_F(AppearanceTest, MicaToSolidMissesTheCacheAndAppliesNone) {
  save(ThemeChoice::Light, {AccentKind::Quillmere, 0, 0, 0}, BackdropChoice::Mica);
  apply_appearance_from_settings(shell_, false);
  save(ThemeChoice::Light, {AccentKind::Quillmere, 0, 0, 0}, BackdropChoice::Solid);
  apply_appearance_from_settings(shell_, false);
  EXPECT_EQ(calls("popup").back(), (std::pair{kDwmwaSystemBackdropType, kDwmsbtNone}));
  EXPECT_EQ(calls("settings").back(), (std::pair{kDwmwaSystemBackdropType, kDwmsbtNone}));
  for (const auto& [label, payloads] : themes_sent()) EXPECT_EQ(payloads.back()["backdrop"], "none") << label;
}

TEST_F(AppearanceTest, AWindowMadeAgainMissesTheCache) {
  save(ThemeChoice::Dark, {AccentKind::Quillmere, 0, 0, 0}, BackdropChoice::Mica);
  apply_appearance_from_settings(shell_, false);
  make_window("settings");
  apply_appearance_from_settings(shell_, false);
  EXPECT_EQ(attribute("settings", kDwmwaSystemBackdropType), kDwmsbtMainWindow);
  EXPECT_EQ(attribute("settings", kDwmwaUseImmersiveDarkMode), 1u);
}

TEST_F(AppearanceTest, BuildsWithoutBackdropsMakeNoBackdropCallButKeepTitleBarAndBorder) {
  for (std::uint32_t build : {22000u, 22620u}) {
    SCOPED_TRACE(build);
    use_build(build);
    for (std::string_view label : kThemedWindows) make_window(std::string(label));
    set_dword(kDwmKey, "ColorPrevalence", 1);
    save(ThemeChoice::Dark, {AccentKind::Custom, 0x6a, 0x4b, 0xd6}, BackdropChoice::Mica);
    apply_appearance_from_settings(shell_, false);
    run_jobs();
    for (const auto& [label, payloads] : themes_sent()) EXPECT_EQ(payloads.back()["backdrop"], "none") << label;
    for (const char* label : {"popup", "settings"}) {
      for (const auto& call : calls(label)) EXPECT_NE(call.first, kDwmwaSystemBackdropType) << label;
      EXPECT_EQ(attribute(label, kDwmwaUseImmersiveDarkMode), 1u) << label;
      EXPECT_EQ(attribute(label, os::kDwmwaBorderColor), kDefaultBorderColour) << label;
    }
    // The cache holds on these builds too: a second pass calls nothing.
    const AttributeCalls before = calls("popup");
    apply_appearance_from_settings(shell_, false);
    EXPECT_EQ(calls("popup"), before);
  }
}

TEST_F(AppearanceTest, AWindows10BuildTakesTheOlderDarkModeNumber) {
  use_build(18363);
  save(ThemeChoice::Dark, {AccentKind::Quillmere, 0, 0, 0}, BackdropChoice::Mica);
  apply_appearance_from_settings(shell_, false);
  EXPECT_EQ(attribute("popup", kDwmwaUseImmersiveDarkModeBefore20H1), 1u);
  EXPECT_EQ(themes_sent()["popup"].back()["windowsBorder"], false);
}

TEST_F(AppearanceTest, FocusTurnsTheBorderToTheAccentAndBackWithColorPrevalence) {
  set_dword(kDwmKey, "ColorPrevalence", 1);
  save(ThemeChoice::Light, {AccentKind::Custom, 0x6a, 0x4b, 0xd6}, BackdropChoice::Solid);
  desktop_.windows().user_activates(handles_["settings"]);
  handle_window_event(shell_, "settings", handles_["settings"], {WindowEventKind::kFocus, true});
  EXPECT_EQ(attribute("settings", os::kDwmwaBorderColor), 0xD64B6Au);
  handle_window_event(shell_, "settings", handles_["settings"], {WindowEventKind::kFocus, false});
  EXPECT_EQ(attribute("settings", os::kDwmwaBorderColor), kDefaultBorderColour);
  // Without the accent on borders a focused window keeps the system's border.
  set_dword(kDwmKey, "ColorPrevalence", 0);
  handle_window_event(shell_, "settings", handles_["settings"], {WindowEventKind::kFocus, true});
  EXPECT_EQ(attribute("settings", os::kDwmwaBorderColor), kDefaultBorderColour);
}

TEST_F(AppearanceTest, TheBorderJobFollowsTheWindowInFront) {
  set_dword(kDwmKey, "ColorPrevalence", 1);
  save(ThemeChoice::Dark, {AccentKind::Custom, 0x6a, 0x4b, 0xd6}, BackdropChoice::Solid);
  desktop_.windows().user_activates(handles_["popup"]);
  apply_appearance_from_settings(shell_, false);
  run_jobs();
  EXPECT_EQ(attribute("popup", os::kDwmwaBorderColor), 0xFF95A2u);
  EXPECT_EQ(attribute("settings", os::kDwmwaBorderColor), kDefaultBorderColour);
}

TEST_F(AppearanceTest, IconsAreTheMarkInTheAccentOrTheProgramsOwnAndFollowTheDpi) {
  save(ThemeChoice::Light, {AccentKind::Quillmere, 0, 0, 0}, BackdropChoice::Solid);
  apply_window_icon(shell_, std::nullopt);
  const os::Hicon own = desktop_.icons().get_window_icon(handles_["queue"], os::kIconSmall);
  EXPECT_NE(own, 0u);
  save(ThemeChoice::Light, {AccentKind::Custom, 0x2f, 0x7d, 0x32}, BackdropChoice::Solid);
  apply_appearance_from_settings(shell_, false);
  run_jobs();
  for (std::string_view label : kThemedWindows) {
    EXPECT_NE(desktop_.icons().get_window_icon(handles_[std::string(label)], os::kIconSmall), own) << label;
    EXPECT_EQ(icon_size(std::string(label), os::kIconSmall), 16u) << label;
    EXPECT_EQ(icon_size(std::string(label), os::kIconBig), 32u) << label;
  }
  // The popup moves to a monitor at 150 %: its icons are made again at that DPI.
  add_monitor_at_150_percent();
  ASSERT_TRUE(desktop_.windows().set_window_pos(handles_["popup"], 0, 2000, 100, 400, 300, os::kSwpNoZOrder));
  handle_window_event(shell_, "popup", handles_["popup"], {WindowEventKind::kScaleFactorChanged});
  EXPECT_EQ(icon_size("popup", os::kIconSmall), 24u);
  EXPECT_EQ(icon_size("popup", os::kIconBig), 48u);
}

TEST_F(AppearanceTest, ThemeColoursAreNoneForTheProductAccent) {
  const ThemeReaders none;
  EXPECT_EQ(theme_colors({AccentKind::Quillmere, 0, 0, 0}, none), std::nullopt);
  EXPECT_EQ(theme_colors({AccentKind::Windows, 0, 0, 0}, none), std::nullopt);  // no Windows accent
  const AccentPalette green = accent_palette({0x2f, 0x7d, 0x32});
  EXPECT_EQ(theme_colors({AccentKind::Custom, 0x2f, 0x7d, 0x32}, none),
            (IconColours{*parse_hex_colour(green.mark_top), *parse_hex_colour(green.light.accent)}));
}

TEST_F(AppearanceTest, AWindowsAccentChangeResendsEveryPayloadWithItsBackdrop) {
  save(ThemeChoice::Light, {AccentKind::Windows, 0, 0, 0}, BackdropChoice::Mica);
  apply_appearance_from_settings(shell_, false);
  run_jobs();
  // A change is reported only once the watch has asked for the next one, as with the system's
  // own notification: each change below waits for that.
  const std::size_t others = desktop_.registry().pending_notifications();
  const auto watch_armed = [&] {
    for (int i = 0; i < 1000; ++i) {
      if (desktop_.registry().pending_notifications() > others) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };
  watch_system_theme(shell_);
  watch_system_theme(shell_);  // a second call starts nothing
  const AttributeCalls popup = calls("popup");

  ASSERT_TRUE(watch_armed());
  set_dword(kDwmKey, "AccentColor", 0xFF32D22F);  // the user picks a green accent in Windows
  ASSERT_TRUE(wait_for_a_job());
  run_jobs();
  auto sent = themes_sent();
  const AccentPalette green = accent_palette({0x2f, 0xd2, 0x32});
  for (std::string_view label : kThemedWindows) {
    const auto& last = sent[std::string(label)].back();
    EXPECT_EQ(last["accent"]["light"]["accent"], green.light.accent) << label;
    EXPECT_EQ(last["backdrop"], sent[std::string(label)].front()["backdrop"]) << label;
  }
  EXPECT_EQ(calls("popup"), popup);  // no native call

  // AccentColor gone: the product palette. A job of the change before may still come first, so
  // the jobs run until the popup's payload follows (each wait is bounded).
  ASSERT_TRUE(watch_armed());
  desktop_.registry().delete_value(os::kHkeyCurrentUser, kDwmKey, "AccentColor");
  const auto popup_accent = [this] { return themes_sent()["popup"].back()["accent"]["light"]["accent"]; };
  for (int job = 0; job < 5 && popup_accent() != "#1f5fe0"; ++job) {
    ASSERT_TRUE(wait_for_a_job());
    run_jobs();
  }
  EXPECT_EQ(popup_accent(), "#1f5fe0");
  std::lock_guard lock(shell_.state().find<ThemeWatch>()->mutex);
  shell_.state().find<ThemeWatch>()->watch.reset();
}

TEST_F(AppearanceTest, AccentColorAsTextOrThreeBytesCountsAsNoWindowsAccent) {
  save(ThemeChoice::Light, {AccentKind::Windows, 0, 0, 0}, BackdropChoice::Solid);
  desktop_.registry().set_string(os::kHkeyCurrentUser, kDwmKey, "AccentColor", "red");
  apply_appearance_from_settings(shell_, false);
  const std::uint8_t three[] = {0x2f, 0xd2, 0x32};
  desktop_.registry().set_value(os::kHkeyCurrentUser, kDwmKey, "AccentColor", os::kRegDword, three);
  apply_appearance_from_settings(shell_, false);
  auto sent = themes_sent();
  ASSERT_EQ(sent["popup"].size(), 2u);
  for (const auto& payload : sent["popup"]) EXPECT_EQ(payload["accent"]["light"]["accent"], "#1f5fe0");
}

TEST_F(AppearanceTest, AWindowThatDiedIsSkippedAndTheOthersAreStillThemed) {
  save(ThemeChoice::Dark, {AccentKind::Custom, 0x2f, 0x7d, 0x32}, BackdropChoice::Mica);
  ASSERT_TRUE(desktop_.windows().destroy_window(handles_["settings"]));
  apply_appearance_from_settings(shell_, false);
  run_jobs();
  auto sent = themes_sent();
  EXPECT_EQ(sent["settings"].at(0)["backdrop"], "none");  // the backdrop could not be applied
  EXPECT_EQ(sent["popup"].at(0)["backdrop"], "acrylic");
  EXPECT_NE(desktop_.icons().get_window_icon(handles_["queue"], os::kIconSmall), 0u);
  // A failed backdrop is tried again at the next pass.
  make_window("settings");
  apply_appearance_from_settings(shell_, false);
  EXPECT_EQ(themes_sent()["settings"].back()["backdrop"], "mica");
}

TEST_F(AppearanceTest, WindowsWithoutHandlesStillGetTheirPayloads) {
  auto record = shell_.state().find<AppearanceRecord>();
  record->windows.handle = [](std::string_view) { return std::optional<std::uint64_t>(); };
  save(ThemeChoice::Light, {AccentKind::Quillmere, 0, 0, 0}, BackdropChoice::Mica);
  apply_appearance_from_settings(shell_, false);
  run_jobs();
  auto sent = themes_sent();
  EXPECT_EQ(sent["popup"].at(0)["backdrop"], "none");
  EXPECT_EQ(sent["queue"].size(), 1u);
  EXPECT_TRUE(calls("popup").empty());
}

TEST_F(AppearanceTest, CloseRequestsGoToTheirOwners) {
  auto record = shell_.state().find<AppearanceRecord>();
  std::vector<std::string> done;
  bool placing = false;
  record->owners.hide_popup = [&] { done.push_back("hide popup"); };
  record->owners.hide_main_window = [&] { done.push_back("hide main"); };
  record->owners.queue_placing = [&] { return placing; };
  EXPECT_TRUE(handle_window_event(shell_, "popup", handles_["popup"], {WindowEventKind::kCloseRequested}));
  EXPECT_TRUE(handle_window_event(shell_, "settings", handles_["settings"], {WindowEventKind::kCloseRequested}));
  EXPECT_TRUE(handle_window_event(shell_, "queue", handles_["queue"], {WindowEventKind::kCloseRequested}));
  placing = true;
  EXPECT_TRUE(handle_window_event(shell_, "queue", handles_["queue"], {WindowEventKind::kCloseRequested}));
  EXPECT_FALSE(handle_window_event(shell_, "notice", handles_["notice"], {WindowEventKind::kCloseRequested}));
  EXPECT_EQ(done, (std::vector<std::string>{"hide popup", "hide main", "hide popup"}));
}

}  // namespace
}  // namespace qm::app

namespace qm::app {
namespace {

// The program's own windows on the desktop: what the system tells them (activation, a DPI
// change, Windows' light or dark mode, a close) reaches the handler on the event loop.
TEST_F(AppearanceTest, TheDesktopsNoticesToTheProgramsWindowsReachTheHandler) {
  for (const auto& [label, window] : handles_) ASSERT_TRUE(desktop_.windows().destroy_window(window));
  auto program = ProgramWindows::create(desktop_, shell_, kWindowDefinitions);
  ASSERT_TRUE(program) << program.error();
  for (std::string_view label : kThemedWindows) handles_[std::string(label)] = *shell_.window_handle(label);
  // Posted notices run on the windows' thread, then on the event loop (this thread); this test's
  // thread made windows too, so the desktop is never idle: wait for what the notice does.
  auto until = [this](const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      shell_.run_posted();
      run_jobs();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  set_dword(kDwmKey, "ColorPrevalence", 1);
  save(ThemeChoice::Dark, {AccentKind::Custom, 0x6a, 0x4b, 0xd6}, BackdropChoice::Mica);
  apply_appearance_from_settings(shell_, false);
  run_jobs();
  for (std::string_view label : {kPopupWindow, kSettingsWindow})
    (void)desktop_.windows().show_window(handles_[std::string(label)], os::kSwShowNoActivate);

  // Focus: the border follows the window in front.
  desktop_.windows().user_activates(handles_["settings"]);
  EXPECT_TRUE(until([&] { return attribute("settings", os::kDwmwaBorderColor) == 0xFF95A2u; }));
  desktop_.windows().user_activates(handles_["popup"]);
  EXPECT_TRUE(until([&] {
    return attribute("settings", os::kDwmwaBorderColor) == kDefaultBorderColour &&
           attribute("popup", os::kDwmwaBorderColor) == 0xFF95A2u;
  }));

  // Windows' light or dark mode: every window re-themes with the native calls made again; another
  // setting's notice does nothing. The broadcast waits for each window, so its jobs are posted.
  shell_.run_posted();
  const std::size_t before = themes_sent()["queue"].size();
  const std::size_t popup_calls = calls("popup").size();
  desktop_.windows().broadcast_setting_change("Environment");
  shell_.run_posted();
  EXPECT_EQ(themes_sent()["queue"].size(), before);
  set_dword("Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", "AppsUseLightTheme", 0);
  save(ThemeChoice::System, {AccentKind::Custom, 0x6a, 0x4b, 0xd6}, BackdropChoice::Mica);
  desktop_.windows().broadcast_setting_change("ImmersiveColorSet");
  shell_.run_posted();
  run_jobs();
  EXPECT_EQ(themes_sent()["queue"].size(), before + kWindowDefinitions.size()) << "each window hears it";
  EXPECT_TRUE(themes_sent()["queue"].back()["dark"].get<bool>());
  EXPECT_GT(calls("popup").size(), popup_calls);

  // A DPI change: the popup's icons are made again for the monitor it moved to.
  add_monitor_at_150_percent();
  ASSERT_TRUE(desktop_.windows().set_window_pos(handles_["popup"], 0, 2000, 100, 400, 300, os::kSwpNoZOrder));
  EXPECT_TRUE(until([&] { return icon_size("popup", os::kIconSmall) == 24u && icon_size("popup", os::kIconBig) == 48u; }));

  // A close: the popup, the queue and the main window stay and their owners hide them; the
  // notice closes.
  std::vector<std::string> hidden;
  auto record = shell_.state().find<AppearanceRecord>();
  record->owners.hide_popup = [&] { hidden.push_back("popup"); };
  record->owners.hide_main_window = [&] { hidden.push_back("settings"); };
  for (std::string_view label : kThemedWindows)
    ASSERT_TRUE(desktop_.windows().post_message(handles_[std::string(label)], os::kWmClose, 0, 0));
  EXPECT_TRUE(until([&] { return hidden.size() == 2 && !desktop_.windows().is_window(handles_["notice"]); }));
  EXPECT_EQ(hidden, (std::vector<std::string>{"popup", "settings"}));
  for (std::string_view label : {kPopupWindow, kSettingsWindow, kQueueWindow})
    EXPECT_TRUE(desktop_.windows().is_window(handles_[std::string(label)])) << label;
}

}  // namespace
}  // namespace qm::app
