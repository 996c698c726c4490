#include "core/settings/saved_settings.h"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/keys/field_key.h"
#include "core/keys/hotkey.h"
#include "core/settings/field_key_check.h"
#include "core/settings/settings_fields.h"
#include "core/settings/settings_reader.h"
#include "core/settings/settings_writer.h"
#include "core/settings/site_list.h"

namespace qm {

namespace {

constexpr std::uint32_t kMinClips = 100;
constexpr std::uint32_t kMaxClips = 100000;
constexpr std::uint32_t kMinPopupHeight = 220;
constexpr std::uint32_t kMinPopupWidth = 400;
constexpr std::uint32_t kMaxQueueShown = 5;

bool same_chord(const Hotkey& a, const Hotkey& b) { return a.modifiers == b.modifiers && a.key == b.key; }

// Valid field keys are stored in their canonical form; a pair that is refused falls back to the
// keys in force, and a key in force that is no longer free to the first free spare of its role.
void keep_field_keys_valid(AppSettings& s, const AppSettings& in_force) {
  if (check_field_key(FieldKeyRole::Accept, s.field_accept_key, s) &&
      check_field_key(FieldKeyRole::Toggle, s.field_toggle_key, s)) {
    s.field_accept_key = fmt_key_chord(accept_key_in_force(s.field_accept_key));
    s.field_toggle_key = fmt_key_chord(toggle_key_in_force(s.field_toggle_key));
    return;
  }
  s.field_accept_key = in_force.field_accept_key;
  s.field_toggle_key = in_force.field_toggle_key;
  if (!check_field_key(FieldKeyRole::Accept, s.field_accept_key, s))
    s.field_accept_key = fmt_key_chord(pick_spare_field_key(FieldKeyRole::Accept, s));
  if (!check_field_key(FieldKeyRole::Toggle, s.field_toggle_key, s))
    s.field_toggle_key = fmt_key_chord(pick_spare_field_key(FieldKeyRole::Toggle, s));
}

// A field-search hotkey switched on without a chord gets the default one, unless that chord is
// taken by another hotkey or a field key.
void give_field_search_hotkey(AppSettings& s, const AppSettings& in_force) {
  if (in_force.field_search_mode != FieldSearchMode::Trigger || s.field_search_mode == FieldSearchMode::Trigger) return;
  if (parse_hotkey(s.field_search_hotkey)) return;
  const Hotkey wanted = *parse_hotkey(kDefaultFieldSearchHotkey);
  for (const std::string* other : {&s.hotkey, &s.paste_next_hotkey, &s.copy_to_queue_hotkey, &s.cut_to_queue_hotkey,
                                   &s.open_main_hotkey, &s.clipboard_quick_hotkey}) {
    if (auto chord = parse_hotkey(*other); chord && same_chord(*chord, wanted)) return;
  }
  for (const FieldKey& key : {accept_key_in_force(s.field_accept_key), toggle_key_in_force(s.field_toggle_key)}) {
    if (auto chord = parse_hotkey(fmt_key_chord(key)); chord && same_chord(*chord, wanted)) return;
  }
  s.field_search_hotkey = std::string(kDefaultFieldSearchHotkey);
}

}  // namespace

AppSettings normalize_saved_settings(AppSettings s, const AppSettings& in_force) {
  s.max_clips = std::clamp(s.max_clips, kMinClips, kMaxClips);
  if (s.delete_after_minutes == 0u) s.delete_after_minutes.reset();
  if (s.popup_height) s.popup_height = std::max(*s.popup_height, kMinPopupHeight);
  if (s.popup_width) s.popup_width = std::max(*s.popup_width, kMinPopupWidth);
  if (!parse_hotkey(s.hotkey)) s.hotkey = in_force.hotkey;
  s.queue_shown = std::clamp<std::uint32_t>(s.queue_shown, 1, kMaxQueueShown);
  s.excluded_sites = normalize_site_list(s.excluded_sites);
  keep_field_keys_valid(s, in_force);
  give_field_search_hotkey(s, in_force);
  // Their own commands change these; a page's copy may be old.
  s.welcome_completed = in_force.welcome_completed;
  s.pick_bar_collapsed = in_force.pick_bar_collapsed;
  s.browser_seen = in_force.browser_seen;
  s.sync_receive_folder = in_force.sync_receive_folder;
  s.sync_photo_folder = in_force.sync_photo_folder;
  s.sync_history_days = in_force.sync_history_days;
  s.sync_paused = in_force.sync_paused;
  s.sync_outside_wifi = in_force.sync_outside_wifi;
  s.sync_saved_only = in_force.sync_saved_only;
  s.sync_hidden_clips = in_force.sync_hidden_clips;
  return s;
}

bool is_settings_key(std::string_view key) {
  return std::ranges::any_of(settings_fields(),
                             [key](const SettingsField& field) { return field.write != nullptr && field.name == key; });
}

std::expected<AppSettings, std::string> take_changed_settings(const AppSettings& page, const AppSettings& in_force,
                                                              std::span<const std::string> keys) {
  for (const std::string& key : keys)
    if (!is_settings_key(key)) return std::unexpected(fmt::format("unknown settings key `{}`", key));
  // Member by member through the written form, which every member has and every reader takes.
  json::Json merged = settings_to_json(in_force);
  const json::Json from_page = settings_to_json(page);
  for (const std::string& key : keys) merged[key] = from_page.at(key);
  auto read = read_settings_from_ui(merged);
  if (!read) return std::unexpected(read.error().text());
  return std::move(*read);
}

}  // namespace qm
