#include "app/tray/install_tray.h"

#include <memory>

#include "app/appearance/appearance_context.h"
#include "app/appearance/theme_icons.h"
#include "app/key_capture/key_capture_record.h"
#include "app/state/app_state.h"
#include "app/tray/tray_icon.h"
#include "app/updates/update_road.h"
#include "app/updates/updates.h"
#include "app/windows/notice/show_toast.h"
#include "app/windows/notice/toast.h"
#include "app/windows/popup/popup_keys.h"
#include "app/windows/popup/popup_record.h"
#include "core/pictures/square_icon.h"
#include "core/settings/settings_store.h"
#include "core/tray/tray_menu_texts.h"
#include "platform/key_capture/key_capture.h"
#include "runtime/runtime.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

std::uint32_t bgr(const Rgb& c) { return c.red | (c.green << 8) | (static_cast<std::uint32_t>(c.blue) << 16); }

runtime::Task<void> download_then_tell(UpdateRoad road, std::function<void(std::expected<void, std::string>)> done) {
  auto downloaded = co_await download_update(std::move(road));
  done(downloaded ? std::expected<void, std::string>() : std::unexpected(std::move(downloaded.error())));
}

// The menu's update entry and actions over the update machinery, when the start installed it:
// each status sent to the windows reaches the entry on the event loop.
void wire_tray_updates(Shell& shell, const std::shared_ptr<AppState>& state, const std::shared_ptr<TrayRecord>& tray) {
  auto updates = shell.state().find<Updates>();
  if (!updates || !state) return;
  const UpdateRoad road{&shell, &runtime::Runtime::shared(), state, updates};
  TraySeams& seams = tray->seams;
  seams.update_status = [updates] { return current_update_status(*updates); };
  seams.start_download = [road](std::function<void(std::expected<void, std::string>)> done) {
    if (!runtime::spawn(*road.runtime, download_then_tell(road, done))) done(std::unexpected("the program is leaving"));
  };
  seams.restart_to_update = [road] { return restart_to_update(road); };
  seams.emit_update_changed = [road] { emit_update_changed(road); };
  updates->set_status_listener([weak = std::weak_ptr<TrayRecord>(tray)](const UpdateStatus& status) {
    auto held = weak.lock();
    if (!held || !held->seams.post) return;
    (void)held->seams.post([weak, status] {
      auto alive = weak.lock();
      if (!alive) return;
      const AppSettings settings = alive->seams.settings ? alive->seams.settings() : AppSettings{};
      refresh_tray_update_entry(*alive, status, tray_menu_english(settings.language));
    });
  });
}

}  // namespace

WindowIcon draw_tray_mark(const IconColours& colours, std::uint32_t size) {
  const std::vector<std::uint32_t> pixels = draw_square_icon(size, bgr(colours.top), bgr(colours.bottom));
  WindowIcon icon{size, {}};
  icon.rgba.reserve(pixels.size() * 4);
  for (const std::uint32_t p : pixels) {
    for (int shift : {0, 8, 16, 24}) icon.rgba.push_back(static_cast<std::uint8_t>(p >> shift));
  }
  return icon;
}

std::expected<void, std::string> install_tray(Shell& shell, AppState& state,
                                              const std::function<TrayPort(DrawTrayMark)>& make_port,
                                              std::function<void(bool settings)> show_main_window) {
  auto tray = std::make_shared<TrayRecord>();
  if (make_port) tray->port = make_port(draw_tray_mark);
  TraySeams& seams = tray->seams;
  std::shared_ptr<SettingsStore> settings = state.settings;
  seams.settings = [settings] { return settings ? settings->current_settings() : AppSettings{}; };
  seams.toggle_popup = [&shell](const PopupRequest& request) {
    if (auto popup = shell.state().find<PopupRecord>()) toggle_popup_from_hotkey(*popup, std::nullopt, request);
  };
  seams.show_main_window = [&shell, show_main_window](const MainWindowRequest& request) {
    auto popup = shell.state().find<PopupRecord>();
    if (popup && popup->seams.show_main_window) {
      popup->seams.show_main_window(request);
    } else if (show_main_window) {
      show_main_window(request.area == MainWindowRequest::Area::Settings);
    }
  };
  seams.tray_area_changed = [&shell](const TrayArea& area) {
    auto record = shell.state().find<KeyCaptureRecord>();
    if (!record || !record->key_capture) return;
    record->key_capture->set_tray_area(area.valid ? std::optional(platform::TrayRect{area.x, area.y, area.width, area.height})
                                                  : std::nullopt);
  };
  seams.show_toast = [&shell](std::string_view key) { show_toast(shell, Toast{std::string(key)}); };
  seams.exit = [&shell](int code) { (void)shell.request_exit(code); };
  seams.post = [&shell](std::function<void()> job) { return shell.post(std::move(job)).has_value(); };
  shell.state().manage<TrayRecord>(tray);
  wire_tray_updates(shell, shell.state().find<AppState>(), tray);

  const AppearanceContext context(shell);
  auto done = setup_tray(*tray, theme_colors(context.settings().accent, context.readers()));
  if (!done) return done;
  // The exit takes the icon out of the notification area, which would otherwise show it until
  // the pointer passes over it.
  state.run->add_exit_step([weak = std::weak_ptr<TrayRecord>(tray)] {
    if (auto held = weak.lock(); held && held->port.remove) held->port.remove();
  });
  if (auto appearance = shell.state().find<AppearanceRecord>()) {
    appearance->owners.show_tray_icon = [tray](std::optional<IconColours> colours) { show_tray_icon(*tray, colours); };
  }
  // Saved from any thread; the menu belongs to the event loop. The listener outlives neither the
  // tray nor the shell whose state holds it: it keeps the record only weakly.
  if (settings) {
    settings->subscribe_settings([weak = std::weak_ptr<TrayRecord>(tray)](const AppSettings& saved) {
      auto held = weak.lock();
      if (!held || !held->seams.post) return;
      (void)held->seams.post([weak, saved] {
        if (auto alive = weak.lock()) refresh_tray_menu(*alive, saved);
      });
    });
  }
  return {};
}

}  // namespace qm::app
