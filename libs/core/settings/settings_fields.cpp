#include "core/settings/settings_fields.h"

#include <concepts>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "base/json/parse.h"
#include "base/json/read.h"
#include "core/settings/hex_colour.h"
#include "core/settings/lenient_choice.h"
#include "core/settings/placement_readers.h"
#include "core/settings/privacy_readers.h"
#include "core/settings/settings_read_helpers.h"
#include "core/settings/record_readers.h"

namespace qm {

namespace {

using Json = nlohmann::ordered_json;
using settings_read::Failure;

template <typename T>
struct IsExpected : std::false_type {};
template <typename T, typename E>
struct IsExpected<std::expected<T, E>> : std::true_type {};

template <typename E>
concept NamedValue = std::is_enum_v<E> && requires { ValueNames<E>::list; };

// ---- writers: one form for the file, the bundle and the page ----

// Declared up front so the templates below find every overload.
Json to_json(const AccentChoice& v);
Json to_json(const ClearMoments& v);
Json to_json(const ExcludedApp& v);
Json to_json(const PrivacyRule& v);
Json to_json(const QuickTransforms& v);
Json to_json(const BrowserSeen& v);
Json to_json(const SavedMonitor& v);
Json to_json(const SavedWorkArea& v);
Json to_json(const CustomPopupPosition& v);
Json to_json(const PopupAxisHold& v);
Json to_json(const QueuePopupSpot& v);
Json to_json(const AxisHold& v);
Json to_json(const QueueSpotHold& v);

Json to_json(bool v) { return v; }
Json to_json(std::uint32_t v) { return v; }
Json to_json(const std::string& v) { return v; }
template <NamedValue E>
Json to_json(E v) { return std::string(value_name(v)); }
Json to_json(TransformId v) { return std::string(transform_name(v)); }

template <typename T>
Json to_json(const std::optional<T>& v) {
  if (!v) return nullptr;
  return to_json(*v);
}

template <typename T>
Json to_json(const std::vector<T>& list) {
  Json out = Json::array();
  for (const auto& item : list) out.push_back(to_json(item));
  return out;
}

// Keys in ascending byte order: std::map compares std::string as unsigned bytes.
template <typename T>
Json to_json(const std::map<std::string, T>& map) {
  Json out = Json::object();
  for (const auto& [key, value] : map) out[key] = to_json(value);
  return out;
}

Json to_json(const AccentChoice& v) {
  switch (v.kind) {
    case AccentKind::Windows: return "windows";
    case AccentKind::Custom: return format_hex_colour({v.red, v.green, v.blue});
    case AccentKind::Quillmere: break;
  }
  return "quillmere";
}

Json to_json(const ClearMoments& v) {
  return Json{{"shutdown", v.shutdown}, {"restart", v.restart}, {"lockOrSignOut", v.lock_or_sign_out},
              {"sleep", v.sleep},       {"quit", v.quit}};
}

Json to_json(const ExcludedApp& v) { return Json{{"name", v.name}}; }

Json to_json(const PrivacyRule& v) {
  return Json{{"pattern", v.pattern}, {"note", v.note}, {"action", to_json(v.action)}};
}

Json to_json(const QuickTransforms& v) {
  return Json{{"text", to_json(v.text)}, {"image", to_json(v.image)}, {"files", to_json(v.files)}};
}

Json to_json(const BrowserSeen& v) {
  Json out{{"name", v.name}, {"lastConnected", v.last_connected}, {"extensionVersion", v.extension_version}};
  if (!v.profile_dirs.empty()) out["profileDirs"] = to_json(v.profile_dirs);
  return out;
}

Json to_json(const SavedMonitor& v) { return Json{{"id", v.id}, {"name", v.name}, {"internal", v.internal}}; }

Json to_json(const SavedWorkArea& v) {
  return Json{{"x", v.x}, {"y", v.y}, {"width", v.width}, {"height", v.height}};
}

Json to_json(const CustomPopupPosition& v) {
  return Json{{"monitorId", to_json(v.monitor_id)}, {"monitor", v.monitor}, {"workArea", to_json(v.work_area)},
              {"dipX", v.dip_x},                    {"dipY", v.dip_y}};
}

Json to_json(const PopupAxisHold& v) {
  Json out{{"rule", to_json(v.rule)}};
  if (v.rule == PopupAxisRule::Before || v.rule == PopupAxisRule::After) out["share"] = v.share;
  else out["dip"] = v.dip;
  return out;
}

Json to_json(const QueuePopupSpot& v) {
  if (const auto* place = std::get_if<QueueSpotPlace>(&v))
    return Json{{"kind", "place"}, {"place", to_json(place->place)}};
  const auto& dragged = std::get<QueueSpotDragged>(v);
  return Json{{"kind", "dragged"}, {"x", to_json(dragged.x)}, {"y", to_json(dragged.y)}};
}

Json to_json(const AxisHold& v) {
  return Json{{"from", to_json(v.from)}, {"dip", v.dip}, {"pastMargin", v.past_margin}};
}

Json to_json(const QueueSpotHold& v) {
  return Json{{"x", to_json(v.x)}, {"y", to_json(v.y)}, {"bottomEdge", v.bottom_edge}};
}

// ---- the member table ----

// A strict reader answers an expected value and reads the member as it stands; a lenient one
// answers the value itself and takes the member as one whole parsed value.
template <auto Member, auto Read>
Failure read_member(const json::Node& node, AppSettings& into) {
  using Result = decltype(Read(node));
  if constexpr (IsExpected<Result>::value) {
    return settings_read::assign(into.*Member, Read(node));
  } else {
    into.*Member = Read(json::as_value(node));
    return std::nullopt;
  }
}

template <auto Member>
Json write_member(const AppSettings& from) {
  return to_json(from.*Member);
}

template <auto Member, auto Read>
constexpr SettingsField field(std::string_view name, void (*absent)(AppSettings&) = nullptr) {
  return {name, &read_member<Member, Read>, &write_member<Member>, absent};
}

template <auto Member, auto Read>
constexpr SettingsField input_only(std::string_view name) {
  return {name, &read_member<Member, Read>, nullptr, nullptr};
}

template <NamedValue E, E Fallback>
E choice(const json::Node& node) {
  return read_choice(node, Fallback);
}

auto read_opt_u32(const json::Node& node) { return json::read_optional(node, json::read_u32); }
auto read_opt_bool(const json::Node& node) { return json::read_optional(node, json::read_bool); }
auto read_opt_string(const json::Node& node) { return json::read_optional(node, json::read_string); }
auto read_strict_u32(const json::Node& node) { return json::read_u32(node); }
auto read_strict_bool(const json::Node& node) { return json::read_bool(node); }
auto read_strict_string(const json::Node& node) { return json::read_string(node); }
auto read_string_list(const json::Node& node) { return json::read_string_list(node); }
auto read_string_map(const json::Node& node) { return json::read_string_map(node); }

using S = AppSettings;
constexpr auto B = read_strict_bool;
constexpr auto U = read_strict_u32;
constexpr auto T = read_strict_string;

const SettingsField kFields[] = {
    field<&S::schema_version, U>("schemaVersion", [](S& s) { s.schema_version = 1; }),
    field<&S::autostart, B>("autostart"),
    field<&S::hotkey, T>("hotkey"),
    field<&S::paste_next_hotkey, T>("pasteNextHotkey"),
    field<&S::copy_to_queue_hotkey, T>("copyToQueueHotkey"),
    field<&S::cut_to_queue_hotkey, T>("cutToQueueHotkey"),
    field<&S::open_main_hotkey, T>("openMainHotkey"),
    field<&S::field_search_hotkey, T>("fieldSearchHotkey"),
    field<&S::clipboard_quick_hotkey, T>("clipboardQuickHotkey"),
    input_only<&S::win_v_opens_popup, B>("winVOpensPopup"),
    field<&S::welcome_completed, B>("welcomeCompleted"),
    field<&S::max_clips, U>("maxClips"),
    field<&S::delete_after_minutes, read_opt_u32>("deleteAfterMinutes"),
    input_only<&S::clear_on_exit, read_opt_bool>("clearOnExit"),
    field<&S::clear_moments, read_clear_moments>("clearMoments", [](S& s) { s.clear_moments.reset(); }),
    input_only<&S::clear_on_lock, B>("clearOnLock"),
    field<&S::excluded_apps, read_excluded_apps>("excludedApps"),
    field<&S::excluded_sites, read_string_list>("excludedSites"),
    field<&S::clipboard_handoff, read_clipboard_handoff>("clipboardHandoff"),
    field<&S::rules, deserialize_privacy_rules>("rules"),
    field<&S::marked_private_clips, read_privacy_action>("markedPrivateClips"),
    field<&S::notify_discarded_copies, B>("notifyDiscardedCopies"),
    field<&S::schedule_reminders, B>("scheduleReminders"),
    field<&S::load_site_icons, B>("loadSiteIcons"),
    field<&S::paste_pictures_as_files, B>("pastePicturesAsFiles"),
    field<&S::theme, choice<ThemeChoice, ThemeChoice::System>>("theme"),
    field<&S::accent, read_accent>("accent"),
    field<&S::saved_accents, read_saved_accents>("savedAccents"),
    field<&S::window_backdrop, choice<BackdropChoice, BackdropChoice::Mica>>("windowBackdrop"),
    field<&S::language, choice<UiLanguage, UiLanguage::De>>("language"),
    field<&S::sync_paused, B>("syncPaused"),
    field<&S::sync_outside_wifi, B>("syncOutsideWifi"),
    field<&S::sync_history_days, U>("syncHistoryDays"),
    field<&S::sync_saved_only, B>("syncSavedOnly"),
    field<&S::sync_hidden_clips, B>("syncHiddenClips"),
    field<&S::sync_receive_folder, read_opt_string>("syncReceiveFolder"),
    field<&S::sync_photo_folder, read_opt_string>("syncPhotoFolder"),
    field<&S::restore_clipboard_after_paste, B>("restoreClipboardAfterPaste"),
    field<&S::popup_placement, choice<Placement, Placement::Center>>(
        "popupPlacement", [](S& s) { s.popup_placement = Placement::Center; }),
    field<&S::popup_focus_fallback, choice<Placement, Placement::Center>>(
        "popupFocusFallback", [](S& s) { s.popup_focus_fallback = Placement::Center; }),
    field<&S::popup_own_position, read_own_position_choice>(
        "popupOwnPosition", [](S& s) { s.popup_own_position = Placement::Focus; }),
    field<&S::custom_position, read_custom_popup_position>("customPosition"),
    field<&S::popup_monitor, choice<MonitorChoice, MonitorChoice::ActiveWindow>>("popupMonitor"),
    field<&S::fixed_monitor, read_saved_monitor_option>("fixedMonitor"),
    field<&S::popup_height, read_opt_u32>("popupHeight"),
    field<&S::popup_width, read_opt_u32>("popupWidth"),
    field<&S::keybindings, read_string_map>("keybindings"),
    field<&S::field_accept_key, T>("fieldAcceptKey"),
    field<&S::field_toggle_key, T>("fieldToggleKey"),
    input_only<&S::triggers_enabled, B>("triggersEnabled"),
    input_only<&S::field_search_enabled, B>("fieldSearchEnabled"),
    field<&S::field_search_trigger, T>("fieldSearchTrigger"),
    field<&S::field_search_mode, choice<FieldSearchMode, FieldSearchMode::Trigger>>("fieldSearchMode"),
    field<&S::auto_update_check, B>("autoUpdateCheck"),
    field<&S::hidden_transforms, read_string_list>("hiddenTransforms"),
    field<&S::pinned_transforms, read_string_list>("pinnedTransforms"),
    field<&S::quick_transforms, read_quick_transforms>("quickTransforms"),
    field<&S::library_view, choice<LibraryViewMode, LibraryViewMode::List>>("libraryView"),
    field<&S::pick_bar_collapsed, B>("pickBarCollapsed"),
    field<&S::queue_shown, read_queue_shown>("queueShown"),
    field<&S::queue_placement, choice<QueuePlacement, QueuePlacement::Popup>>("queuePlacement"),
    field<&S::queue_popup_spot, read_queue_popup_spot>("queuePopupSpot"),
    field<&S::queue_own_position, read_custom_popup_position>("queueOwnPosition"),
    field<&S::queue_own_hold, read_queue_spot_hold>("queueOwnHold"),
    field<&S::queue_own_placement, read_queue_own_placement>(
        "queueOwnPlacement", [](S& s) { s.queue_own_placement = Placement::Focus; }),
    field<&S::queue_own_monitor, choice<MonitorChoice, MonitorChoice::ActiveWindow>>("queueOwnMonitor"),
    field<&S::queue_own_fixed_monitor, read_saved_monitor_option>("queueOwnFixedMonitor"),
    field<&S::browser_extension_enabled, B>("browserExtensionEnabled"),
    field<&S::browser_seen, read_browser_seen>("browserSeen"),
};

static_assert(std::size(kFields) == 69);

}  // namespace

std::span<const SettingsField> settings_fields() { return kFields; }

}  // namespace qm
