#include "app/sync/sync_view.h"

#include <algorithm>

#include "app/shell/shell.h"
#include "app/sync/device_work.h"
#include "app/sync/sync_run.h"
#include "base/json/write.h"
#include "base/clock.h"
#include "base/log.h"
#include "base/utf8.h"
#include "core/policy/policy_reader.h"
#include "core/settings/app_settings.h"
#include "core/sync/sync_feed.h"
#include "core/sync/sync_folders.h"
#include "sync_lan/node/session_rules.h"

namespace qm::app {

namespace {

std::optional<std::uint32_t> locked_history_days(const PolicyReader& policy) {
  auto days = policy.policy_number(PolicyValueName::kSyncHistoryDays);
  if (days && *days != 0) return days;
  return std::nullopt;
}

std::optional<std::string> folder_text(const std::optional<std::filesystem::path>& folder) {
  if (!folder) return std::nullopt;
  return utf8_lossy(folder->string());
}

std::optional<std::string> path_name(sync_lan::SyncNode& node, const std::string& device_id) {
  std::lock_guard lock(node.session_lock);
  auto found = node.sessions.find(device_id);
  if (found == node.sessions.end() || !found->second.connection) return std::nullopt;
  switch (sync_lan::connection_path_kind(*found->second.connection)) {
    case sync_lan::PathKind::Direct:
      return "direct";
    case sync_lan::PathKind::Relay:
      return "relay";
    case sync_lan::PathKind::NoPath:
      break;
  }
  return std::nullopt;
}

const char* code_state_text(CodeState state) {
  switch (state) {
    case CodeState::Fresh:
      return "fresh";
    case CodeState::Replaced:
      return "replaced";
    case CodeState::Finished:
      return "finished";
    case CodeState::Expired:
      break;
  }
  return "expired";
}

}  // namespace

std::optional<sync_lan::SyncNodeOwner> running_node(SyncLan& lan) {
  std::lock_guard lock(lan.running_lock);
  if (!lan.running) return std::nullopt;
  return lan.running->node;
}

OfferLimits offer_limits_now(const AppSettings& settings, const PolicyReader& policy) {
  return sync_start_record(settings, policy, {}).share;
}

std::vector<DiscoveredDevice> list_devices_showing_code(SyncLan& lan) {
  std::vector<DiscoveredDevice> kept;
  {
    std::lock_guard lock(lan.discovered_lock);
    for (const auto& [instance, device] : lan.discovered_devices) {
      if (!device.shows_code || device.endpoint_id.empty()) continue;
      std::shared_lock paired(lan.paired_devices->lock);
      const auto& list = lan.paired_devices->devices;
      if (std::ranges::any_of(list, [&](const PairedDevice& p) { return p.id == instance; })) continue;
      kept.push_back(device);
    }
  }
  std::ranges::stable_sort(kept, {}, &DiscoveredDevice::endpoint_id);
  auto repeats = std::ranges::unique(kept, {}, &DiscoveredDevice::endpoint_id);
  kept.erase(repeats.begin(), repeats.end());
  return kept;
}

SyncView build_sync_view(SyncLan& lan, const AppSettings& settings, const PolicyReader& policy) {
  SyncView view;
  const std::optional<sync_lan::SyncNodeOwner> node = running_node(lan);
  std::vector<std::string> connected;
  if (node) connected = sync_lan::connected_device_ids(*node->node());
  {
    std::shared_lock lock(lan.paired_devices->lock);
    view.devices.reserve(lan.paired_devices->devices.size());
    for (const PairedDevice& device : lan.paired_devices->devices) {
      SyncViewDevice& shown = view.devices.emplace_back();
      shown.id = device.id;
      shown.name = device.shown.name;
      shown.os = device.shown.os;
      shown.kind = device.kind_flag ? "mobile" : "desktop";
      const bool live = std::ranges::binary_search(connected, device.id);
      shown.status = live ? "connected" : "offline";
      if (live) shown.path = path_name(*node->node(), device.id);
    }
  }
  view.outside_wifi_locked = policy.policy_flag(PolicyValueName::kDisableRelay) == true;
  view.outside_wifi = settings.sync_outside_wifi && !view.outside_wifi_locked;
  const std::optional<std::uint32_t> locked_days = locked_history_days(policy);
  view.history_days_locked = locked_days.has_value();
  view.history_days = nearest_history_choice(locked_days.value_or(settings.sync_history_days));
  const auto saved_only = policy.policy_flag(PolicyValueName::kSyncSavedOnly);
  view.saved_only = saved_only.value_or(settings.sync_saved_only);
  view.saved_only_locked = saved_only.has_value();
  const auto hidden = policy.policy_flag(PolicyValueName::kSyncHiddenClips);
  view.hidden_clips = hidden.value_or(settings.sync_hidden_clips);
  view.hidden_clips_locked = hidden.has_value();
  view.is_paused = settings.sync_paused;
  for (DiscoveredDevice& device : list_devices_showing_code(lan))
    view.showing_code.push_back({std::move(device.endpoint_id), device.name.value_or("")});
  {
    std::lock_guard lock(lan.pairing_offer_lock);
    if (const auto& offer = lan.pairing_offer)
      view.pairing = SyncViewPairing{offer->code, offer->url, offer->qr, rfc3339_utc(offer->started_at),
                                     code_state_text(offer->code_state)};
  }
  view.start_failed = !node && lan.start_failed.load();
  view.receive_folder = folder_text(effective_receive_folder(settings, policy));
  view.photo_folder = folder_text(effective_photo_folder(settings, policy));
  return view;
}

json::Json sync_view_json(const SyncView& view) {
  json::Json devices = json::Json::array();
  for (const SyncViewDevice& d : view.devices) {
    devices.push_back(json::Json{{"id", d.id}, {"name", d.name}, {"os", d.os}, {"kind", d.kind}, {"status", d.status},
                                 {"path", json::text_or_null(d.path)}});
  }
  json::Json showing = json::Json::array();
  for (const ShowingCode& s : view.showing_code) showing.push_back(json::Json{{"id", s.id}, {"name", s.name}});
  json::Json out = json::Json::object();
  out["isPaused"] = view.is_paused;
  out["startFailed"] = view.start_failed;
  out["devices"] = std::move(devices);
  out["pairing"] = nullptr;
  if (const auto& p = view.pairing) {
    out["pairing"] = json::Json{{"code", p->code}, {"url", p->url}, {"qr", p->qr}, {"startedAt", p->started_at},
                                {"codeState", p->code_state}};
  }
  out["receiveFolder"] = json::text_or_null(view.receive_folder);
  out["photoFolder"] = json::text_or_null(view.photo_folder);
  out["outsideWifi"] = view.outside_wifi;
  out["outsideWifiLocked"] = view.outside_wifi_locked;
  out["historyDays"] = view.history_days;
  out["historyDayChoices"] = std::vector<std::uint32_t>(std::begin(kHistoryDayChoices), std::end(kHistoryDayChoices));
  out["historyDaysLocked"] = view.history_days_locked;
  out["savedOnly"] = view.saved_only;
  out["savedOnlyLocked"] = view.saved_only_locked;
  out["hiddenClips"] = view.hidden_clips;
  out["hiddenClipsLocked"] = view.hidden_clips_locked;
  out["showingCode"] = std::move(showing);
  return out;
}

std::expected<std::string, std::string> answer_sync_view(const std::expected<SyncView, std::string>& view) {
  if (!view) return std::unexpected(view.error());
  try {
    return json::write_compact(sync_view_json(*view));
  } catch (const std::exception& failed) {
    return std::unexpected(std::string(failed.what()));
  }
}

void emit_sync_changed(Shell& shell, SyncLan& lan, const AppSettings& settings, const PolicyReader& policy) {
  try {
    (void)shell.emit(EventTarget::all(), "sync:changed", sync_view_json(build_sync_view(lan, settings, policy)));
  } catch (const std::exception&) {
    // A view that cannot be serialised is dropped; the next change sends a whole one again.
  }
}

void reload_paired_devices(PairedDevices& list, ClipDatabase& store) {
  auto read = sync_devices_list(store);
  if (!read) {
    sync_lan_log().warn("sync: the paired devices could not be read: {}", read.error().text());
    return;
  }
  std::unique_lock lock(list.lock);
  list.devices = std::move(*read);
}

std::expected<void, std::string> unpair_device(SyncLan& lan, ClipDatabase& store, const std::string& device_id) {
  if (auto deleted = delete_sync_device(store, device_id); !deleted) return std::unexpected(deleted.error().text());
  reload_paired_devices(*lan.paired_devices, store);
  std::lock_guard lock(lan.running_lock);
  if (!lan.running) return {};
  sync_lan::drop_device_connection(*lan.running->node.node(), device_id);
  if (const std::shared_ptr<SyncRun>& run = lan.running->run) {
    forget_peer_session(*run->peers, device_id);
    cancel_device_work(*run->work, device_id);
  }
  return {};
}

void refresh_offer_limits(Shell& shell, SyncLan& lan, const AppSettings& settings, const PolicyReader& policy) {
  const OfferLimits now = offer_limits_now(settings, policy);
  bool changed = false;
  {
    std::lock_guard lock(lan.offer_lock);
    changed = lan.offer_limits != now;
    lan.offer_limits = now;
  }
  if (changed) (void)shell.emit(EventTarget::all(), "clips:changed", json::Json(nullptr));
}

}  // namespace qm::app
