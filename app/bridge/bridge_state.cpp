#include "app/bridge/bridge_state.h"

#include <algorithm>
#include <utility>

#include <limits>

#include "base/log.h"

namespace qm::app {

namespace {

namespace to_extension = browser_protocol::to_extension;

constexpr auto kConnectWindow = std::chrono::seconds(600);
constexpr std::uint32_t kToldConnections = 12;

// An extension version as the extension writes it (digits and full stops, at most 20), else
// "unknown": the line quotes nothing else from outside.
std::string_view version_for_log(std::string_view version) {
  if (version.empty() || version.size() > 20) return "unknown";
  for (char c : version)
    if (!(c == '.' || (c >= '0' && c <= '9'))) return "unknown";
  return version;
}

}  // namespace

log::Logger& bridge_log() { return log::get("quillmere_lib::browser_bridge"); }

void log_connection_line(std::uint64_t id, std::string_view text) {
  bridge_log().info("browser extension: connection {}: {}", id, text);
}

BridgeState::BridgeState() = default;

void BridgeState::set_sink(Sink sink) {
  auto shared = std::make_shared<const Sink>(std::move(sink));
  std::unique_lock lock(sink_mutex_);
  sink_ = std::move(shared);
}

void BridgeState::emit_bridge_event(const BridgeEvent& event) const {
  std::shared_ptr<const Sink> sink;
  {
    std::shared_lock lock(sink_mutex_);
    sink = sink_;
  }
  if (sink && *sink) (*sink)(event);
}

void BridgeState::insert_connection(std::uint64_t id, ConnectionEntry entry, std::shared_ptr<MessageQueue> queue) {
  {
    std::lock_guard lock(connections_mutex_);
    connections_[id] = std::move(entry);
  }
  std::lock_guard lock(senders_mutex_);
  senders_[id] = Sender{std::nullopt, std::move(queue)};
}

void BridgeState::remove_connection(std::uint64_t id) {
  {
    std::lock_guard lock(connections_mutex_);
    connections_.erase(id);
  }
  std::lock_guard lock(senders_mutex_);
  senders_.erase(id);
}

bool BridgeState::update_connection(std::uint64_t id, const std::function<void(ConnectionEntry&)>& change) {
  std::lock_guard lock(connections_mutex_);
  auto found = connections_.find(id);
  if (found == connections_.end()) return false;
  change(found->second);
  return true;
}

std::vector<std::pair<std::uint64_t, ConnectionEntry>> BridgeState::connection_snapshot() const {
  std::lock_guard lock(connections_mutex_);
  return {connections_.begin(), connections_.end()};
}

bool BridgeState::send_to_connection(std::uint64_t id, const browser_protocol::Message& message) {
  std::lock_guard lock(senders_mutex_);
  auto found = senders_.find(id);
  return found != senders_.end() && found->second.queue && found->second.queue->send(message);
}

void BridgeState::send_to_browser(const std::string& browser_key, const browser_protocol::Message& message) {
  for (const auto& [id, entry] : connection_snapshot())
    if (entry.browser_key == browser_key) send_to_connection(id, message);
}

bool reports_page_fields(const ConnectionEntry& entry) {
  return entry.window_focused && entry.tab && entry.tab->permitted && !entry.tab->incognito;
}

bool BridgeState::serves_process(std::uint32_t browser_pid) const {
  std::lock_guard lock(connections_mutex_);
  return std::ranges::any_of(connections_, [&](const auto& connection) {
    return connection.second.browser_pid == browser_pid && reports_page_fields(connection.second);
  });
}

bool BridgeState::set_enabled(bool on) {
  const bool was = enabled.exchange(on);
  if (was == on) return false;
  if (!on)
    for (const auto& [id, entry] : connection_snapshot())
      send_to_connection(id, to_extension::Bye{browser_protocol::ByeReason::kDisabled});
  return true;
}

void BridgeState::broadcast_prefs(const std::vector<std::string>& excluded_sites) {
  for (const auto& [id, entry] : connection_snapshot()) {
    std::lock_guard lock(senders_mutex_);
    auto found = senders_.find(id);
    if (found == senders_.end() || found->second.last_excluded_sites == excluded_sites) continue;
    found->second.queue->send(to_extension::Prefs{excluded_sites});
    found->second.last_excluded_sites = excluded_sites;
  }
}

void BridgeState::ask_access_for_pick(std::uint32_t browser_pid) {
  for (const auto& [id, entry] : connection_snapshot())
    if (entry.browser_pid == browser_pid && entry.active) send_to_connection(id, to_extension::AskAccess{});
}

void BridgeState::ask_access_for_tab(std::uint32_t browser_pid) {
  for (const auto& [id, entry] : connection_snapshot())
    if (entry.browser_pid == browser_pid && entry.window_focused && entry.tab && !entry.tab->permitted &&
        !entry.tab->incognito)
      send_to_connection(id, to_extension::AskAccess{});
}

bool BridgeState::note_search_in_browser(std::optional<std::uint32_t> browser_pid) {
  std::lock_guard lock(search_mutex_);
  if (const auto told = std::exchange(told_of_search_, std::nullopt))
    (void)send_to_connection(told->first, to_extension::QuietSuggestions{told->second, false});
  if (!browser_pid) return false;
  for (const auto& [id, entry] : connection_snapshot()) {
    if (entry.browser_pid != *browser_pid || !entry.field) continue;
    if (!send_to_connection(id, to_extension::QuietSuggestions{entry.field->ref, true})) return false;
    told_of_search_ = std::pair{id, entry.field->ref};
    return true;
  }
  return false;
}

bool BridgeState::count_connection(std::uint64_t id, std::chrono::steady_clock::time_point now,
                                   std::string_view extension_version, std::uint32_t protocol) {
  std::uint32_t count = 0;
  {
    std::lock_guard lock(throttle_mutex_);
    if (!window_start_ || now - *window_start_ >= kConnectWindow) {
      window_start_ = now;
      window_count_ = 1;
    } else if (window_count_ < std::numeric_limits<std::uint32_t>::max()) {
      ++window_count_;
    }
    count = window_count_;
  }
  if (count <= kToldConnections) {
    log_connection_line(id, fmt::format("a browser connected (extension {}, protocol {})",
                                        version_for_log(extension_version), protocol));
    return true;
  }
  if (count == kToldConnections + 1)
    bridge_log().info(
        "browser extension: browsers connect again and again; the next ones are not told one by one for a while");
  return false;
}

}  // namespace qm::app
