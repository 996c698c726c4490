#pragma once

// The sync page's whole state, built anew for every answer and every "sync:changed".

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "app/sync/sync_lan.h"
#include "base/json/json_fwd.h"

namespace qm {
struct AppSettings;
class ClipDatabase;
class PolicyReader;
}  // namespace qm

namespace qm::app {

class Shell;

struct SyncViewDevice {
  std::string id;
  std::string name;
  std::string os;
  std::string kind;    // "mobile" or "desktop"
  std::string status;  // "connected" or "offline"
  std::optional<std::string> path;  // "direct", "relay", or none
};

struct ShowingCode {
  std::string id;  // the endpoint id it announced
  std::string name;
};

// The pairing this computer offers, as the page shows it.
struct SyncViewPairing {
  std::string code;
  std::string url;
  std::string qr;
  std::string started_at;  // RFC 3339 in UTC
  std::string code_state;  // "fresh", "replaced", "finished" or "expired"
};

struct SyncView {
  bool is_paused = false;
  bool start_failed = false;
  std::vector<SyncViewDevice> devices;
  std::optional<SyncViewPairing> pairing;
  std::optional<std::string> receive_folder;
  std::optional<std::string> photo_folder;
  bool outside_wifi = false;
  bool outside_wifi_locked = false;
  std::uint32_t history_days = 7;
  bool history_days_locked = false;
  bool saved_only = false;
  bool saved_only_locked = false;
  bool hidden_clips = true;
  bool hidden_clips_locked = false;
  std::vector<ShowingCode> showing_code;
};

inline constexpr std::uint32_t kHistoryDayChoices[] = {1, 3, 7, 14, 30};

// The limits on what is offered, from the settings and the policy.
OfferLimits offer_limits_now(const AppSettings& settings, const PolicyReader& policy);

SyncView build_sync_view(SyncLan& lan, const AppSettings& settings, const PolicyReader& policy);
// The view's JSON, its 16 keys in the page's order.
json::Json sync_view_json(const SyncView& view);
// A command's answer: the view's JSON text, or the error.
std::expected<std::string, std::string> answer_sync_view(const std::expected<SyncView, std::string>& view);
// "sync:changed" to every window; a failure to emit is dropped.
void emit_sync_changed(Shell& shell, SyncLan& lan, const AppSettings& settings, const PolicyReader& policy);

// The devices on the network showing a pairing code and not paired with this computer: one per
// endpoint id, in byte order.
std::vector<DiscoveredDevice> list_devices_showing_code(SyncLan& lan);

// Reads the paired devices and replaces the list; on failure logs and keeps the old list.
void reload_paired_devices(PairedDevices& list, ClipDatabase& store);

// Unpairs a device: its row deleted, the list read again, and while sync runs its connection
// dropped, its session's entry in the peer table forgotten and its work cancelled. The error
// is the store's text; then nothing else changed.
std::expected<void, std::string> unpair_device(SyncLan& lan, ClipDatabase& store, const std::string& device_id);

// Puts the limits in force in the record; when any changed, "clips:changed" to every window.
void refresh_offer_limits(Shell& shell, SyncLan& lan, const AppSettings& settings, const PolicyReader& policy);

}  // namespace qm::app
