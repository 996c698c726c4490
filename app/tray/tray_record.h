#pragma once

#include <atomic>
#include <chrono>
#include <expected>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/appearance/appearance_record.h"
#include "app/tray/tray_port.h"
#include "app/windows/popup/popup_request.h"
#include "app/windows/popup/popup_seams.h"
#include "core/settings/app_settings.h"
#include "core/tray/tray_area.h"
#include "core/updates/update_status.h"

namespace qm::app {

// The image the tray shows last: none set yet, the program's icon, or the mark in two colours.
struct TrayImageNotSet {
  friend bool operator==(const TrayImageNotSet&, const TrayImageNotSet&) = default;
};
struct TrayImageProgram {
  friend bool operator==(const TrayImageProgram&, const TrayImageProgram&) = default;
};
using TrayImage = std::variant<TrayImageNotSet, TrayImageProgram, IconColours>;

// What the tray reaches of the rest of the program; each is set by start-up, an unset one does
// nothing (or answers as its comment says).
struct TraySeams {
  // The saved settings; unset: the defaults.
  std::function<AppSettings()> settings;
  // Toggles the popup with the request (event-loop thread).
  std::function<void(const PopupRequest&)> toggle_popup;
  std::function<void(const MainWindowRequest&)> show_main_window;
  // The tray area changed: the popup state and placement, and key capture (so that a click on
  // the icon keeps a capture).
  std::function<void(const TrayArea&)> tray_area_changed;
  // The update machinery; `update_status` unset: it is not registered.
  std::function<UpdateStatus()> update_status;
  // Starts the download on the asynchronous runtime and returns; `done` is told how it ended
  // (the download publishes the new status itself).
  std::function<void(std::function<void(std::expected<void, std::string>)> done)> start_download;
  std::function<std::expected<void, std::string>()> restart_to_update;
  std::function<void(std::string_view key)> show_toast;
  // Sends the update status to the windows again.
  std::function<void()> emit_update_changed;
  std::function<void(int code)> exit;
  // Runs a job on the event-loop thread soon; unset: at once.
  std::function<bool(std::function<void()>)> post;
  // The monotonic clock of the double click; unset: the steady clock.
  std::function<std::chrono::steady_clock::time_point()> now;
};

// The tray's record, from set-up to exit: the icon behind its port, the last image, the menu's
// update entry, the icon's area and the last double click, each under its own lock.
struct TrayRecord {
  static constexpr std::string_view kStateName = "the tray";

  TrayPort port;
  TraySeams seams;

  std::mutex image_mutex;
  TrayImage last_image;

  std::mutex menu_mutex;
  bool update_in_menu = false;
  std::string update_text;

  std::mutex area_mutex;
  TrayArea area;

  std::mutex click_mutex;
  std::optional<std::chrono::steady_clock::time_point> double_click;

  // The icon waits for a tray (none at the build, or the tray went); logged once a run.
  std::atomic<bool> hostless_logged{false};
};

}  // namespace qm::app
