#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/windows/popup/popup_seams.h"
#include "base/json/json_fwd.h"

namespace qm::app {

struct DiscardNotice;

// The settings page a toast offers to open, as `open_settings` takes it and "settings:navigate"
// carries it.
using ToastSection = SettingsSection;
struct SettingsLink {
  ToastSection section = ToastSection::General;
  std::optional<SettingsIntent> intent;
  std::optional<std::string> browser;
  friend bool operator==(const SettingsLink&, const SettingsLink&) = default;
};

// A short message for the user, by its translation key and arguments: the page that shows it
// looks the text up in its language.
struct Toast {
  std::string key;
  std::shared_ptr<const json::Json> args = {};  // an object; none when the text has no placeholders
  std::optional<SettingsLink> settings_link = {};
  std::optional<std::string> action_label = {};  // a translation key
  std::optional<std::uint64_t> put_back = {};    // undoes a paste from the paste queue
};

// The arguments of a toast, from an object the caller built.
std::shared_ptr<const json::Json> toast_args(json::Json object);

// {"key", "args", "settingsLink", "actionLabel", "putBack"}, each only when present, in this
// order; and the link as {"section", "intent", "browser"}.
json::Json serialize_toast(const Toast& toast);
json::Json serialize_settings_link(const SettingsLink& link);

// Whether the toast offers an action (it then stays 8 s rather than 3.2 s).
bool toast_has_action(const Toast& toast);

// The toast for a copy that was not kept.
Toast discarded_clip_toast(const DiscardNotice& notice);

}  // namespace qm::app
