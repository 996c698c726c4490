#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/state/unmask_status.h"
#include "base/id.h"

namespace qm::app {

// The settings pages a request may open, and what they are to show there.
enum class SettingsSection : std::uint8_t { General, Keys, Transforms, Privacy, Browser, Appearance, Sync, Transfer };
enum class SettingsIntent : std::uint8_t {
  ConfirmClearHistory,
  ShowMarkedPrivate,
  ShowExcludedApps,
  ShowExcludedSites,
  ShowRules,
  ShowRecoveredHistory,
  ShowFieldKeys,
  ShowTriggers,
};
inline constexpr std::string_view kSettingsSectionNames[] = {"general",    "keys", "transforms", "privacy",
                                                             "browser",    "appearance", "sync", "transfer"};
inline constexpr std::string_view kSettingsIntentNames[] = {
    "confirmClearHistory", "showMarkedPrivate", "showExcludedApps", "showExcludedSites",
    "showRules",           "showRecoveredHistory", "showFieldKeys", "showTriggers"};

// What the main window is to show when it comes up.
struct MainWindowRequest {
  enum class Area : std::uint8_t { Library, Settings, None };
  struct Navigation {
    SettingsSection section = SettingsSection::General;
    std::optional<SettingsIntent> intent;
    friend bool operator==(const Navigation&, const Navigation&) = default;
  };
  std::optional<std::string> library_place;
  std::optional<Navigation> navigation;
  Area area = Area::None;
  friend bool operator==(const MainWindowRequest&, const MainWindowRequest&) = default;
};

// Messages the popup sends the field-assist thread, numbered as that thread's channel numbers them.
enum class PopupFieldAssistMessage : std::uint8_t { PopupKeysTaken = 12, PopupKeysReleased = 13 };

// What the popup calls of the parts of the program that are still to come. Each is set by the
// install step of its subsystem; an unset one does nothing, or answers as the comment says.
struct PopupSeams {
  // The notice window hides a copy confirmation it shows (event-loop thread).
  std::function<void()> hide_notice_for_popup;
  // The reminders the notice window holds for the popup; unset: none.
  std::function<std::vector<Id>()> take_reminders_for_popup;
  // Describes the remembered target for the opening of `generation` on the blocking pool, and
  // stores it in the opening's `target_info`; unset: the description stays uncomputed.
  std::function<void(std::uint64_t generation)> prepare_popup_target;
  // The field-assist thread's channel; unset (no field assist): the message is dropped.
  std::function<void(PopupFieldAssistMessage)> send_field_assist;
  // The queue window refreshes itself on the event loop.
  std::function<void()> post_queue_window_refresh;
  // The queue window takes off its cloak of positioning mode.
  std::function<void()> uncloak_queue_window;
  // Positioning mode has ended (its flag already cleared): drop the placing session, tell the
  // page ("popup:placing" false) and post the queue window's end of placing.
  std::function<void()> finish_queue_placing;
  // Positioning mode: the popup takes the keyboard back from the queue window, the queue window
  // is clipped to its card (its handle, when it has one), the popup is raised over it.
  std::function<void()> placing_take_keyboard_back;
  std::function<void(std::optional<std::uint64_t> queue_window)> clip_queue_window_to_card;
  std::function<void()> raise_popup_over_queue;
  // The window shell keeps the popup window within a minimum and (while placed) a maximum size,
  // in DIP; unset (a shell without size limits): nothing.
  std::function<void(std::pair<std::uint32_t, std::uint32_t> minimum,
                     std::optional<std::pair<std::uint32_t, std::uint32_t>> maximum)>
      limit_popup_size;
  // The notice window shows its next pending card or hides (posted to the event loop).
  std::function<void()> post_notice_refresh;
  // The main window shows itself as asked (event-loop thread).
  std::function<void(const MainWindowRequest&)> show_main_window;
  // Unmasks a stored clip once the user consents, the prompt owned by `owner`; unset: the check
  // cannot be made ("unavailable").
  std::function<std::expected<UnmaskStatus, std::string>(const Id& clip, std::optional<std::uint64_t> owner)>
      unmask_consent_text;
  // Shows a toast that carries only its translation key; unset: dropped.
  std::function<void(std::string_view i18n_key)> show_toast;
};

}  // namespace qm::app
