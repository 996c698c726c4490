#include "app/tray/tray_icon.h"

#include <utility>

#include "base/log.h"
#include "core/tray/tray_menu_texts.h"
#include "base/expected_macros.h"

namespace qm::app {

namespace {

log::Logger& tray_log() { return log::get("quillmere_lib::tray"); }

AppSettings settings_of(const TrayRecord& tray) { return tray.seams.settings ? tray.seams.settings() : AppSettings{}; }

std::chrono::steady_clock::time_point now_of(const TrayRecord& tray) {
  return tray.seams.now ? tray.seams.now() : std::chrono::steady_clock::now();
}

void post_to_loop(TrayRecord& tray, std::function<void()> job) {
  if (!tray.seams.post) {
    job();
    return;
  }
  if (!tray.seams.post(job)) tray_log().warn("reaching the event loop from the tray failed");
}

void show_main(TrayRecord& tray, MainWindowRequest request) {
  if (tray.seams.show_main_window) tray.seams.show_main_window(request);
}

MainWindowRequest library_view() { return MainWindowRequest{.library_place = std::nullopt, .navigation = std::nullopt,
                                                            .area = MainWindowRequest::Area::Library}; }

MainWindowRequest settings_view(std::optional<SettingsIntent> intent) {
  return MainWindowRequest{.library_place = std::nullopt,
                           .navigation = MainWindowRequest::Navigation{SettingsSection::General, intent},
                           .area = MainWindowRequest::Area::Settings};
}

void toggle_popup_at(TrayRecord& tray, const std::optional<TrayArea>& area) {
  PopupRequest request{.kind = PopupRequestKind::AtCursor};
  if (area && area->valid) request = PopupRequest{PopupRequestKind::AtRect, area->x, area->y, area->width, area->height};
  if (tray.seams.toggle_popup) tray.seams.toggle_popup(request);
}

void download_update_from_tray(TrayRecord& tray) {
  if (!tray.seams.start_download) return;
  tray.seams.start_download([toast = tray.seams.show_toast](std::expected<void, std::string> done) {
    if (done) return;
    tray_log().warn("the update from the tray did not download: {}", done.error());
    if (toast) toast("library.update.downloadError");
  });
}

void on_update_item(TrayRecord& tray) {
  if (!tray.seams.update_status) {
    show_main(tray, library_view());
    return;
  }
  switch (tray.seams.update_status().state) {
    case UpdateStatus::State::kAvailable:
      download_update_from_tray(tray);
      return;
    case UpdateStatus::State::kReady: {
      auto done = tray.seams.restart_to_update ? tray.seams.restart_to_update()
                                               : std::expected<void, std::string>(std::unexpected("no updater"));
      if (!done) {
        tray_log().warn("the update from the tray did not install: {}", done.error());
        if (tray.seams.show_toast) tray.seams.show_toast("library.update.installError");
      }
      return;
    }
    default:
      show_main(tray, library_view());
  }
}

void log_hostless_once(TrayRecord& tray) {
  if (!tray.hostless_logged.exchange(true))
    tray_log().warn("no notification area to show the tray icon in: the program runs on and adds the icon "
                    "when one appears");
}

}  // namespace

std::vector<TrayMenuEntry> tray_menu_entries(const AppSettings& settings) {
  const bool english = tray_menu_english(settings.language);
  std::vector<TrayMenuEntry> out;
  for (TrayMenuItem item : kTrayFixedItems) {
    if (item == TrayMenuItem::Quit) out.push_back(TrayMenuEntry{});
    out.push_back(TrayMenuEntry{std::string(tray_menu_id(item)), tray_menu_text(item, english, settings.hotkey)});
  }
  return out;
}

void show_tray_icon(TrayRecord& tray, std::optional<IconColours> colours) {
  const TrayImage wanted = colours ? TrayImage{*colours} : TrayImage{TrayImageProgram{}};
  std::lock_guard lock(tray.image_mutex);
  if (tray.last_image == wanted) return;
  if (!tray.port.set_image) {
    // The start said once that this desktop has no tray.
    tray_log().debug("reaching the tray icon failed: {}", "the tray has no icon");
    return;
  }
  if (NativeResult done = tray.port.set_image(colours); !done) {
    tray_log().warn("showing the app icon in the tray failed: {}", done.error());
    return;
  }
  tray.last_image = wanted;
}

bool record_tray_area(TrayRecord& tray, const std::optional<TrayIconRect>& rect) {
  const TrayArea area = tray_area_of(rect);
  {
    std::lock_guard lock(tray.area_mutex);
    if (tray.area == area) return false;
    tray.area = area;
  }
  if (tray.seams.tray_area_changed) tray.seams.tray_area_changed(area);
  return true;
}

bool record_tray_area(TrayRecord& tray) {
  std::optional<TrayIconRect> rect;
  if (tray.port.rect) {
    if (auto asked = tray.port.rect()) rect = *asked;
  }
  return record_tray_area(tray, rect);
}

void on_tray_icon_event(TrayRecord& tray, const TrayIconEvent& event) {
  if (event.rect) record_tray_area(tray, event.rect);
  if (event.button != TrayIconEvent::Button::Left) return;
  if (event.kind == TrayIconEvent::Kind::DoubleClick) {
    std::lock_guard lock(tray.click_mutex);
    tray.double_click = now_of(tray);
    return;
  }
  if (event.kind != TrayIconEvent::Kind::Click || !event.released) return;
  std::optional<std::chrono::steady_clock::time_point> last;
  {
    std::lock_guard lock(tray.click_mutex);
    last = std::exchange(tray.double_click, std::nullopt);
  }
  if (last && now_of(tray) - *last <= kTrayDoubleClickQuiet) return;
  const std::optional<TrayArea> at = event.rect ? std::optional(tray_area_of(event.rect)) : std::nullopt;
  post_to_loop(tray, [&tray, at] { toggle_popup_at(tray, at); });
}

void on_tray_menu(TrayRecord& tray, std::string_view id) {
  const std::optional<TrayMenuItem> item = tray_menu_item(id);
  if (!item) return;
  switch (*item) {
    case TrayMenuItem::Open: {
      std::optional<TrayArea> at;
      if (tray.port.rect) {
        if (auto rect = tray.port.rect(); rect && *rect) at = tray_area_of(*rect);
      }
      toggle_popup_at(tray, at);
      return;
    }
    case TrayMenuItem::Library:
      show_main(tray, library_view());
      return;
    case TrayMenuItem::Settings:
      show_main(tray, settings_view(std::nullopt));
      return;
    case TrayMenuItem::Clear:
      show_main(tray, settings_view(SettingsIntent::ConfirmClearHistory));
      return;
    case TrayMenuItem::Update:
      on_update_item(tray);
      return;
    case TrayMenuItem::Quit:
      if (tray.seams.exit) tray.seams.exit(0);
      return;
  }
}

void refresh_tray_update_entry(TrayRecord& tray, const UpdateStatus& status, bool english) {
  const std::optional<std::string> label = update_tray_label(status, english);
  std::lock_guard lock(tray.menu_mutex);
  const std::string id(tray_menu_id(TrayMenuItem::Update));
  if (!label) {
    if (tray.update_in_menu && tray.port.remove_item) (void)tray.port.remove_item(id);
    tray.update_in_menu = false;
    tray.update_text.clear();
    return;
  }
  if (!tray.update_in_menu) {
    if (tray.port.insert_item && tray.port.insert_item(kTrayUpdateIndex, TrayMenuEntry{id, *label})) {
      tray.update_in_menu = true;
      tray.update_text = *label;
    }
    return;
  }
  if (tray.update_text != *label && tray.port.set_item_text && tray.port.set_item_text(id, *label))
    tray.update_text = *label;
}

void refresh_tray_menu(TrayRecord& tray, const AppSettings& settings) {
  record_tray_area(tray);
  const bool english = tray_menu_english(settings.language);
  if (tray.port.set_item_text) {
    for (TrayMenuItem item : kTrayFixedItems)
      (void)tray.port.set_item_text(tray_menu_id(item), tray_menu_text(item, english, settings.hotkey));
  }
  if (!tray.seams.update_status) return;
  refresh_tray_update_entry(tray, tray.seams.update_status(), english);
  if (tray.seams.emit_update_changed) tray.seams.emit_update_changed();
}

void on_tray_shown(TrayRecord& tray) {
  tray_log().info("the tray icon is in the notification area");
  record_tray_area(tray);
}

void on_tray_hidden(TrayRecord& tray) {
  log_hostless_once(tray);
  record_tray_area(tray, std::nullopt);
}


std::expected<void, std::string> setup_tray(TrayRecord& tray, std::optional<IconColours> colours) {
  if (!tray.port.build) {
    tray_log().info("no tray on this desktop: the program runs without a tray icon");
    return {};
  }
  TrayIconSetup setup{std::string(kTrayIconId), std::string(kTrayTooltip), tray_menu_entries(settings_of(tray)), {}};
  setup.handlers.on_menu = [&tray](std::string_view id) { on_tray_menu(tray, id); };
  setup.handlers.on_icon_event = [&tray](const TrayIconEvent& event) { on_tray_icon_event(tray, event); };
  setup.handlers.on_shown = [&tray] { on_tray_shown(tray); };
  setup.handlers.on_hidden = [&tray] { on_tray_hidden(tray); };
  QM_ASSIGN_OR_RETURN(auto built, tray.port.build(std::move(setup)));
  if (!built.shown) log_hostless_once(tray);
  show_tray_icon(tray, colours);
  record_tray_area(tray);
  return {};
}

}  // namespace qm::app
