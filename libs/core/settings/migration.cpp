#include "core/settings/migration.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "base/utf8.h"
#include "core/keys/hotkey.h"
#include "core/settings/quick_transform.h"
#include "core/settings/site_list.h"

namespace qm {

namespace {

const Hotkey kCtrlShiftV{"V", kModCtrl | kModShift};
const Hotkey kCtrlShiftB{"B", kModCtrl | kModShift};
const Hotkey kCtrlShiftX{"X", kModCtrl | kModShift};
const Hotkey kAltShiftV{"V", kModAlt | kModShift};

// True when the text parses to exactly this hotkey, whatever its spelling.
bool reads_as(const std::string& text, const Hotkey& hotkey) { return parse_hotkey(text) == hotkey; }

bool any_reads_as(std::initializer_list<const std::string*> texts, const Hotkey& hotkey) {
  return std::any_of(texts.begin(), texts.end(), [&](const std::string* text) { return reads_as(*text, hotkey); });
}

bool is_pointer_place(Placement p) { return p == Placement::Cursor || p == Placement::Focus; }

std::uint32_t snap_history_days(std::uint32_t days) {
  constexpr std::array<std::uint32_t, 5> kSteps = {1, 3, 7, 14, 30};
  std::uint32_t best = kSteps[0];
  for (std::uint32_t step : kSteps) {
    std::uint32_t distance = step > days ? step - days : days - step;
    std::uint32_t best_distance = best > days ? best - days : days - best;
    if (distance <= best_distance) best = step;  // a tie takes the larger step
  }
  return best;
}

std::int32_t clamp_dip(std::int32_t dip) { return std::clamp(dip, -100000, 100000); }

void clamp_axis(PopupAxisHold& hold) {
  if (hold.rule == PopupAxisRule::Before || hold.rule == PopupAxisRule::After)
    hold.share = std::min<std::uint32_t>(hold.share, 10000);
  else
    hold.dip = clamp_dip(hold.dip);
}

void fold_clear_flags(AppSettings& s) {
  constexpr ClearMoments kAllButSleep{true, true, true, false, true};
  constexpr ClearMoments kNone{false, false, false, false, false};
  if (s.clear_on_lock || s.clear_on_exit == true) {
    if (!s.clear_moments) s.clear_moments = kAllButSleep;
  } else if (s.clear_on_exit == false) {
    s.clear_moments = kNone;
  } else if (!s.clear_moments) {
    s.clear_moments = kNone;
  }
  s.clear_on_exit.reset();
  s.clear_on_lock = false;
}

void normalize_quick_transforms(QuickTransforms& quick) {
  auto keep = [](TransformId& id, TransformInputKind kind) {
    if (!transform_takes_input(id, kind)) id = quick_transform_fallback(kind);
  };
  keep(quick.text, TransformInputKind::Text);
  keep(quick.image, TransformInputKind::Image);
  keep(quick.files, TransformInputKind::Files);
}

void normalize_queue_spot(std::optional<QueuePopupSpot>& spot) {
  if (!spot) return;
  if (auto* place = std::get_if<QueueSpotPlace>(&*spot)) {
    if (place->place == QueuePlace::Above) spot.reset();
    return;
  }
  auto& dragged = std::get<QueueSpotDragged>(*spot);
  clamp_axis(dragged.x);
  clamp_axis(dragged.y);
}

void normalize_queue_window(AppSettings& s) {
  if (s.queue_own_placement == Placement::Focus && s.queue_own_position) {
    s.queue_own_placement = Placement::Custom;
    s.queue_own_monitor = MonitorChoice::Free;
  } else if (is_pointer_place(s.queue_own_placement)) {
    s.queue_own_placement = Placement::BottomRight;
  }
  if (s.queue_own_placement != Placement::Custom && s.queue_own_monitor == MonitorChoice::Free)
    s.queue_own_monitor = MonitorChoice::ActiveWindow;
  if (!s.queue_own_position) {
    s.queue_own_hold.reset();
  } else if (s.queue_own_hold) {
    s.queue_own_hold->x.dip = clamp_dip(s.queue_own_hold->x.dip);
    s.queue_own_hold->y.dip = clamp_dip(s.queue_own_hold->y.dip);
  }
}

// Afterwards the popup opens at the pointer (cursor or focus) or at its own position, which is
// never a pointer place itself.
void normalize_popup_placement(AppSettings& s) {
  Placement& own = s.popup_own_position;
  if (is_pointer_place(own)) {
    if (!is_pointer_place(s.popup_placement)) own = s.popup_placement;
    else if (!is_pointer_place(s.popup_focus_fallback)) own = s.popup_focus_fallback;
    else own = Placement::Center;
  }
  if (own != Placement::Custom && s.popup_monitor == MonitorChoice::Free) s.popup_monitor = MonitorChoice::ActiveWindow;
  if (!is_pointer_place(s.popup_placement)) s.popup_placement = own;
  if (s.popup_focus_fallback != Placement::Cursor) s.popup_focus_fallback = own;
}

}  // namespace

AppSettings migrate_settings(AppSettings s) {
  const std::uint32_t v = s.schema_version;
  if (v > 7) return s;
  if (v < 2) {
    if (s.win_v_opens_popup || reads_as(s.hotkey, kCtrlShiftV)) s.hotkey = format_hotkey(Hotkey{"V", kModWin});
    s.win_v_opens_popup = false;
    if (!reads_as(s.hotkey, kCtrlShiftV) && !reads_as(s.copy_to_queue_hotkey, kCtrlShiftV) &&
        reads_as(s.paste_next_hotkey, kCtrlShiftB))
      s.paste_next_hotkey = format_hotkey(kCtrlShiftV);
  }
  if (v <= 2) s.welcome_completed = true;
  if (v <= 3 && reads_as(s.cut_to_queue_hotkey, kCtrlShiftX) &&
      any_reads_as({&s.hotkey, &s.paste_next_hotkey, &s.copy_to_queue_hotkey, &s.open_main_hotkey,
                    &s.field_search_hotkey},
                   kCtrlShiftX))
    s.cut_to_queue_hotkey.clear();
  if (v <= 4) {
    s.field_search_trigger = s.field_search_enabled ? "qqq" : "";
    s.triggers_enabled = false;
    s.field_search_enabled = false;
  }
  if (v <= 5 && s.popup_own_position == Placement::Custom) s.popup_monitor = MonitorChoice::Free;
  if (v <= 6) {
    bool trigger = !trim_unicode(s.field_search_trigger).empty();
    bool hotkey = parse_hotkey(s.field_search_hotkey).has_value();
    s.field_search_mode = trigger && hotkey ? FieldSearchMode::Both
                          : hotkey          ? FieldSearchMode::Hotkey
                                            : FieldSearchMode::Trigger;
  }
  if (v <= 7 && reads_as(s.clipboard_quick_hotkey, kAltShiftV) &&
      any_reads_as({&s.hotkey, &s.paste_next_hotkey, &s.copy_to_queue_hotkey, &s.cut_to_queue_hotkey,
                    &s.open_main_hotkey, &s.field_search_hotkey},
                   kAltShiftV))
    s.clipboard_quick_hotkey.clear();
  s.schema_version = kSettingsSchemaVersion;
  return s;
}

AppSettings normalize_settings(AppSettings s) {
  if (!parse_hotkey(s.hotkey)) s.hotkey = default_settings().hotkey;
  if (s.max_clips == 0) s.max_clips = default_settings().max_clips;
  s.excluded_sites = normalize_site_list(s.excluded_sites);
  s.sync_history_days = snap_history_days(s.sync_history_days);
  fold_clear_flags(s);
  auto trigger = validate_trigger(s.field_search_trigger);
  s.field_search_trigger = trigger ? *trigger : "";
  if (s.delete_after_minutes == 0u) s.delete_after_minutes.reset();
  normalize_quick_transforms(s.quick_transforms);
  s.queue_shown = std::clamp<std::uint32_t>(s.queue_shown, 1, 5);
  normalize_queue_spot(s.queue_popup_spot);
  normalize_queue_window(s);
  normalize_popup_placement(s);
  return s;
}

std::optional<AppSettings> settings_from_bundle(const std::optional<AppSettings>& bundle, const AppSettings& current) {
  if (!bundle) return std::nullopt;
  AppSettings s = migrate_settings(*bundle);
  if (s.schema_version > kSettingsSchemaVersion) return std::nullopt;
  s.rules = current.rules;
  s.browser_seen = current.browser_seen;
  s.sync_receive_folder = current.sync_receive_folder;
  s.sync_photo_folder = current.sync_photo_folder;
  return s;
}

}  // namespace qm
