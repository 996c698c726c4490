#include "app/startup/appearance_wiring.h"

#include <memory>

#include "app/appearance/theme.h"
#include "app/shell/shell.h"
#include "app/state/app_state.h"
#include "base/expected_macros.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_icons.h"
#include "os/simulated/simulated_kernel_events.h"
#include "os/simulated/simulated_monitors.h"
#include "os/simulated/simulated_registry.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_windows.h"
#include "platform/icons/window_icons.h"
#include "platform/registry/registry_watch.h"
#include "platform/screen/screen_monitors.h"
#include "platform/window/window_style.h"

namespace qm::app {

namespace {

constexpr const char* kAccentKey = "Software\\Microsoft\\Windows\\DWM";

NativeResult native(std::expected<void, PlatformError> done) {
  QM_TRY(done, platform_error_text);
  return {};
}

// The window calls over the desktop; the styles see the monitors through the screen beside them.
struct DesktopWindowCalls {
  explicit DesktopWindowCalls(os::Desktop& desktop) : screen(desktop.monitors()), styles(desktop.windows(), screen) {}
  platform::ScreenMonitors screen;
  platform::WindowStyles styles;
};

}  // namespace

platform::MarkColours mark_colours(const IconColours& colours) {
  return {{colours.top.red, colours.top.green, colours.top.blue, colours.bottom.red, colours.bottom.green,
           colours.bottom.blue}};
}

AppearanceRecord desktop_appearance(os::Desktop& desktop, Shell& shell, PostToEventLoop post) {
  auto calls = std::make_shared<DesktopWindowCalls>(desktop);
  auto icons = std::make_shared<platform::IconHandles>(desktop.icons(), desktop.windows());
  os::Windows& windows = desktop.windows();

  AppearanceRecord record;
  // Every page is a window of the program; one without a handle (the headless shell's, or
  // before the desktop's windows are made) still gets its payload.
  record.windows.exists = [](std::string_view) { return true; };
  record.windows.handle = [&shell](std::string_view label) { return shell.window_handle(label); };
  record.windows.focused = [&shell, &windows](std::string_view label) {
    const auto handle = shell.window_handle(label);
    return handle && *handle != 0 && windows.get_foreground_window() == *handle;
  };
  record.system_backdrops = true;
  record.natives.is_window = [&windows](std::uint64_t window) { return window != 0 && windows.is_window(window); };
  record.natives.set_attribute = [calls](std::uint64_t window, std::uint32_t attribute, std::uint32_t value) {
    return native(calls->styles.set_window_attribute(window, attribute, value));
  };
  record.natives.set_border_colour = [calls](std::uint64_t window, std::uint32_t colour) {
    return native(calls->styles.set_window_border_colour(window, colour));
  };
  record.natives.set_window_icons = [icons, &desktop](std::optional<std::uint64_t> window,
                                                      std::optional<IconColours> colours) {
    std::optional<platform::MarkColours> mark;
    if (colours) mark = mark_colours(*colours);
    return native(platform::set_window_icons(*icons, desktop.icons(), desktop.windows(), window, mark));
  };
  record.post = [post = std::move(post)](std::function<void()> job) { return post && post(std::move(job)).has_value(); };
  record.watch_accent = [&desktop](std::function<void()> on_change) -> std::expected<AccentWatch, std::string> {
    QM_ASSIGN_OR_RETURN(auto watch,
                        platform::start_registry_watch(desktop.threads(), desktop.registry(), desktop.kernel_events(),
                                                       kAccentKey, std::move(on_change)),
                        platform_error_text);
    return std::make_shared<platform::RegistryWatch>(std::move(watch));
  };
  return record;
}

void start_theme_watch(Shell& shell, AppState& state) {
  watch_system_theme(shell);
  if (auto watch = shell.state().find<ThemeWatch>()) {
    state.run->add_stop_step([watch] {
      std::lock_guard lock(watch->mutex);
      watch->watch.reset();
    });
  }
}

}  // namespace qm::app
