#include "app/bridge/note_browser.h"

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "core/assignments/assignment_target.h"
#include "core/assignments/site_key.h"
#include "core/assignments/target_key.h"
#include "core/browsers/profile_dirs.h"
#include "core/capture/site_matching.h"
#include "core/settings/app_settings.h"
#include "core/settings/saved_settings.h"
#include "core/settings/settings_error.h"
#include "core/settings/settings_store.h"
#include "core/settings/site_list.h"

namespace qm::app {

namespace {

constexpr std::int64_t kSeenAgain = 86400;

log::Logger& browsers_log() { return log::get("quillmere_lib::browsers"); }

// The browsers' record after a connection, or none when it stays as it is.
bool note_connected(AppSettings& settings, const bridge_event::Connected& event, std::int64_t now,
                    const std::string& name, const std::optional<std::string>& profile) {
  if (event.browser_key.empty()) return false;
  bool changed = false;
  auto& seen = settings.browser_seen;
  auto found = seen.find(event.browser_key);
  const bool recent = found != seen.end() && found->second.name == name &&
                      found->second.extension_version == event.extension_version &&
                      found->second.last_connected > now - kSeenAgain;
  if (!recent) {
    BrowserSeen entry{name, now, event.extension_version, {}};
    if (found != seen.end()) entry.profile_dirs = found->second.profile_dirs;
    seen[event.browser_key] = std::move(entry);
    changed = true;
  }
  if (profile && remember_profile_dir(seen, event.browser_key, *profile)) changed = true;
  return changed;
}

std::vector<std::string> excluded_after(const std::vector<std::string>& sites, const bridge_event::ExcludeSite& event) {
  const auto key = normalize_site_key(event.domain);
  if (!key) return sites;
  if (event.excluded) {
    auto out = sites;
    out.push_back(*key);
    return normalize_site_list(out);
  }
  std::vector<std::string> out;
  for (const auto& entry : sites)
    if (!site_matches_any(std::span<const std::string>(&entry, 1), *key)) out.push_back(entry);
  return out;
}

struct Sink {
  NoteBrowserPorts ports;
  BridgeState& state;

  void emit(std::string_view event, const json::Json& payload) const {
    if (ports.emit) ports.emit(event, payload);
  }

  // The Start menu's name for the browser, else one made from its key.
  std::string display_name(const std::string& key) const {
    if (ports.start_menu_browsers)
      for (const StartMenuBrowser& browser : ports.start_menu_browsers())
        if (browser.key == key) return browser.name;
    return browser_name_from_key(key);
  }

  void operator()(const BridgeEvent& event) const {
    auto store = ports.settings ? ports.settings() : nullptr;
    if (!store) return;
    if (hand_field_report(ports.fields, event)) return;
    std::visit([&](const auto& e) { on(*store, e); }, event);
  }

  void on(SettingsStore& store, const bridge_event::Connected& e) const {
    const std::string name = display_name(e.browser_key);
    const std::int64_t now = ports.now_seconds();
    const auto profile = ports.profile_dir ? ports.profile_dir(e.browser_pid) : std::nullopt;
    AppSettings settings = store.current_settings();
    if (AppSettings probe = settings; note_connected(probe, e, now, name, profile)) {
      auto saved = store.update_settings([&](AppSettings& s) { note_connected(s, e, now, name, profile); });
      if (saved) {
        settings = *saved;
        if (ports.settings_changed) ports.settings_changed(*saved);
      } else {
        browsers_log().warn("browser extension: noting a browser failed: {}", fmt_settings_error(saved.error()));
      }
    }
    state.broadcast_prefs(settings.excluded_sites);
    emit("browsers:changed", nullptr);
  }
  void on(SettingsStore&, const bridge_event::Disconnected&) const { emit("browsers:changed", nullptr); }
  void on(SettingsStore&, const bridge_event::SitesChanged&) const { emit("browsers:changed", nullptr); }

  void on(SettingsStore&, const bridge_event::OpenInApp& e) const {
    if (!ports.show_main_window) return;
    if (!e.domain) {
      ports.show_main_window(OpenInAppRequest{std::nullopt, e.browser_key});
      return;
    }
    const auto key = normalize_site_key(*e.domain);
    if (!key) return;
    ports.show_main_window(
        OpenInAppRequest{assignment_target_key(AssignmentTarget{AssignmentTarget::Site{*key}}), std::nullopt});
  }

  void on(SettingsStore& store, const bridge_event::ExcludeSite& e) const {
    const AppSettings current = store.current_settings();
    if (excluded_after(current.excluded_sites, e) == current.excluded_sites) return;
    // The list is built again from the record the save starts from: another connection's
    // change since the read above stays.
    // Brought into range against the record in force, as every save from outside is.
    auto saved = store.update_settings([&](AppSettings& s) {
      AppSettings changed = s;
      changed.excluded_sites = excluded_after(s.excluded_sites, e);
      s = normalize_saved_settings(std::move(changed), s);
    });
    if (!saved) {
      browsers_log().warn("browser extension: excluding a website failed: {}", fmt_settings_error(saved.error()));
      return;
    }
    if (ports.apply_settings) ports.apply_settings(*saved);
  }

  // The field reports and picks, handed on above.
  template <typename Other>
  void on(SettingsStore&, const Other&) const {}
};

}  // namespace

std::string browser_name_from_key(std::string_view key) {
  std::string name(key);
  if (name.ends_with(".exe")) name.resize(name.size() - 4);
  if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
  return name;
}

BridgeState::Sink note_browser(NoteBrowserPorts ports, BridgeState& state) {
  return Sink{std::move(ports), state};
}

}  // namespace qm::app
