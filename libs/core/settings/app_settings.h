#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/settings/settings_values.h"
#include "core/transforms/transform_names.h"

namespace qm {

// The layout version this build writes.
inline constexpr std::uint32_t kSettingsSchemaVersion = 8;

enum class AccentKind : std::uint8_t { Quillmere = 0, Windows = 1, Custom = 2 };

// The product accent, the system accent, or an own colour (bytes zero unless Custom).
struct AccentChoice {
  AccentKind kind = AccentKind::Quillmere;
  std::uint8_t red = 0, green = 0, blue = 0;
  bool operator==(const AccentChoice&) const = default;
};

struct ClearMoments {
  bool shutdown = true;
  bool restart = true;
  bool lock_or_sign_out = false;
  bool sleep = false;
  bool quit = true;
  bool operator==(const ClearMoments&) const = default;
};

struct ExcludedApp {
  std::string name;
  bool operator==(const ExcludedApp&) const = default;
};

struct PrivacyRule {
  std::string pattern;
  std::string note;
  PrivacyAction action = PrivacyAction::Discard;
  bool operator==(const PrivacyRule&) const = default;
};

struct QuickTransforms {
  TransformId text = TransformId::PlainText;
  TransformId image = TransformId::OcrText;
  TransformId files = TransformId::PathsFull;
  bool operator==(const QuickTransforms&) const = default;
};

struct BrowserSeen {
  std::string name;
  std::int64_t last_connected = 0;  // seconds since 1970 UTC
  std::string extension_version;
  std::vector<std::string> profile_dirs;  // oldest first
  bool operator==(const BrowserSeen&) const = default;
};

struct SavedMonitor {
  std::string id;
  std::string name;
  bool internal = false;
  bool operator==(const SavedMonitor&) const = default;
};

struct SavedWorkArea {
  std::int32_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const SavedWorkArea&) const = default;
};

struct CustomPopupPosition {
  std::optional<std::string> monitor_id;
  std::string monitor;
  SavedWorkArea work_area;
  std::int32_t dip_x = 0;
  std::int32_t dip_y = 0;
  bool operator==(const CustomPopupPosition&) const = default;
};

// One axis of a dragged queue part: `share` (ten-thousandths) for Before and After, `dip` for
// Start and End; the other member stays 0.
struct PopupAxisHold {
  PopupAxisRule rule = PopupAxisRule::Before;
  std::uint32_t share = 0;
  std::int32_t dip = 0;
  bool operator==(const PopupAxisHold&) const = default;
};

struct QueueSpotPlace {
  QueuePlace place = QueuePlace::Above;
  bool operator==(const QueueSpotPlace&) const = default;
};

struct QueueSpotDragged {
  PopupAxisHold x, y;
  bool operator==(const QueueSpotDragged&) const = default;
};

// Where the queue part sits next to the popup, tagged "place" or "dragged".
using QueuePopupSpot = std::variant<QueueSpotPlace, QueueSpotDragged>;

struct AxisHold {
  AxisOrigin from = AxisOrigin::Start;
  std::int32_t dip = 0;
  bool past_margin = false;
  bool operator==(const AxisHold&) const = default;
};

struct QueueSpotHold {
  AxisHold x, y;
  bool bottom_edge = false;
  bool operator==(const QueueSpotHold&) const = default;
};

// Every user setting, in the order the record is written. The defaults are those of
// default_settings.
struct AppSettings {
  std::uint32_t schema_version = kSettingsSchemaVersion;
  bool autostart = true;
  std::string hotkey = "Win+V";
  std::string paste_next_hotkey = "Ctrl+Shift+V";
  std::string copy_to_queue_hotkey = "Ctrl+Shift+C";
  std::string cut_to_queue_hotkey = "Ctrl+Shift+X";
  std::string open_main_hotkey;
  std::string field_search_hotkey;
  std::string clipboard_quick_hotkey = "Alt+Shift+V";
  bool welcome_completed = false;
  std::uint32_t max_clips = 5000;
  std::optional<std::uint32_t> delete_after_minutes;
  std::optional<ClearMoments> clear_moments = ClearMoments{};
  std::vector<ExcludedApp> excluded_apps;
  std::vector<std::string> excluded_sites;
  bool clipboard_handoff = false;
  std::vector<PrivacyRule> rules;
  PrivacyAction marked_private_clips = PrivacyAction::Mask;
  bool notify_discarded_copies = true;
  bool schedule_reminders = true;
  bool load_site_icons = true;
  bool paste_pictures_as_files = true;
  ThemeChoice theme = ThemeChoice::System;
  AccentChoice accent;
  std::vector<std::string> saved_accents;
  BackdropChoice window_backdrop = BackdropChoice::Mica;
  UiLanguage language = UiLanguage::De;
  bool sync_paused = false;
  bool sync_outside_wifi = true;
  std::uint32_t sync_history_days = 7;
  bool sync_saved_only = false;
  bool sync_hidden_clips = true;
  std::optional<std::string> sync_receive_folder;
  std::optional<std::string> sync_photo_folder;
  bool restore_clipboard_after_paste = false;
  Placement popup_placement = Placement::Focus;
  Placement popup_focus_fallback = Placement::BottomRight;
  Placement popup_own_position = Placement::BottomRight;
  std::optional<CustomPopupPosition> custom_position;
  MonitorChoice popup_monitor = MonitorChoice::ActiveWindow;
  std::optional<SavedMonitor> fixed_monitor;
  std::optional<std::uint32_t> popup_height;
  std::optional<std::uint32_t> popup_width;
  std::map<std::string, std::string> keybindings;
  std::string field_accept_key = "Tab";
  std::string field_toggle_key = "Ctrl+Space";
  std::string field_search_trigger = "qqq";
  FieldSearchMode field_search_mode = FieldSearchMode::Trigger;
  bool auto_update_check = true;
  std::vector<std::string> hidden_transforms;
  std::vector<std::string> pinned_transforms;
  QuickTransforms quick_transforms;
  LibraryViewMode library_view = LibraryViewMode::List;
  bool pick_bar_collapsed = false;
  std::uint32_t queue_shown = 3;
  QueuePlacement queue_placement = QueuePlacement::Popup;
  std::optional<QueuePopupSpot> queue_popup_spot;
  std::optional<CustomPopupPosition> queue_own_position;
  std::optional<QueueSpotHold> queue_own_hold;
  Placement queue_own_placement = Placement::BottomRight;
  MonitorChoice queue_own_monitor = MonitorChoice::ActiveWindow;
  std::optional<SavedMonitor> queue_own_fixed_monitor;
  bool browser_extension_enabled = true;
  std::map<std::string, BrowserSeen> browser_seen;

  // Read from older files, never written; only migration and normalisation look at them.
  bool win_v_opens_popup = false;
  std::optional<bool> clear_on_exit;
  bool clear_on_lock = false;
  bool triggers_enabled = false;
  bool field_search_enabled = false;

  bool operator==(const AppSettings&) const = default;
};

AppSettings default_settings();

}  // namespace qm
