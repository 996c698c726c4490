#include "app/sync/sync_service.h"

#include <algorithm>
#include <array>

#include "app/shell/shell.h"
#include "app/sync/pairing_offer.h"
#include "app/sync/sync_discovery.h"
#include "app/sync/sync_tasks.h"
#include "app/sync/sync_view.h"
#include "app/sync/wake_ring.h"
#include "base/log.h"
#include "base/utf8.h"
#include "core/policy/policy_reader.h"
#include "core/settings/app_settings.h"
#include "runtime/bounded_channel.h"
#include "runtime/task.h"
#include "sync_lan/node/node_endpoint.h"
#include "sync_lan/node/node_reach.h"
#include "sync_protocol/noise/noise_primitives.h"

namespace qm::app {

namespace {

std::expected<SyncKey, std::string> random_key() {
  SyncKey key{};
  if (!noise::system_random(key)) return std::unexpected(std::string("the random source failed"));
  return key;
}

}  // namespace

std::string uuid_v4_hex(const std::array<std::uint8_t, 16>& random) {
  std::array<std::uint8_t, 16> bytes = random;
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(32);
  for (const std::uint8_t b : bytes) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0x0f]);
  }
  return out;
}

std::string sync_device_name(const char* computer_name) {
  if (computer_name == nullptr || utf8_error(computer_name)) return "PC";
  return computer_name;
}

std::expected<LoadedIdentity, std::string> load_or_create_identity(ClipDatabase& store) {
  auto stored = sync_identity(store);
  if (!stored) return std::unexpected(stored.error().text());
  LoadedIdentity loaded;
  if (*stored) {
    loaded.identity = std::move(**stored);
    if (!loaded.identity.endpoint_secret) {
      auto secret = random_key();
      if (!secret) return std::unexpected(secret.error());
      loaded.identity.endpoint_secret = *secret;
      // The row is written whole with the id and key it was read with: only the secret is new.
      if (auto kept = save_sync_identity(store, loaded.identity); !kept) return std::unexpected(kept.error().text());
    }
  } else {
    std::array<std::uint8_t, 16> random{};
    if (!noise::system_random(random)) return std::unexpected(std::string("the random source failed"));
    loaded.identity.device_id = uuid_v4_hex(random);
    auto private_key = random_key();
    if (!private_key) return std::unexpected(private_key.error());
    auto secret = random_key();
    if (!secret) return std::unexpected(secret.error());
    loaded.identity.private_key = *private_key;
    loaded.identity.endpoint_secret = *secret;
    if (auto kept = save_sync_identity(store, loaded.identity); !kept) return std::unexpected(kept.error().text());
  }
  auto public_key = noise::x25519_public(loaded.identity.private_key);
  if (!public_key) return std::unexpected(std::string(noise::describe(public_key.error())));
  loaded.public_key = *public_key;
  return loaded;
}

namespace {

template <typename Match, typename Answer>
auto first_paired(const PairedDevices& list, Match match, Answer answer)
    -> std::optional<std::invoke_result_t<Answer, const PairedDevice&>> {
  std::shared_lock lock(list.lock);
  for (const PairedDevice& device : list.devices)
    if (match(device)) return answer(device);
  return std::nullopt;
}

}  // namespace

std::optional<noise::Key> PairedDirectory::public_key_of(std::string_view device_id) const {
  return first_paired(*list_, [&](const PairedDevice& d) { return d.id == device_id; },
                      [](const PairedDevice& d) { return d.public_key; });
}

std::optional<std::string> PairedDirectory::device_id_of_key(const noise::Key& key) const {
  return first_paired(*list_, [&](const PairedDevice& d) { return d.public_key == key; },
                      [](const PairedDevice& d) { return d.id; });
}

std::optional<std::string> PairedDirectory::device_id_of_endpoint(std::string_view endpoint_id) const {
  if (endpoint_id.empty()) return std::nullopt;
  return first_paired(*list_, [&](const PairedDevice& d) { return d.endpoint_id && *d.endpoint_id == endpoint_id; },
                      [](const PairedDevice& d) { return d.id; });
}

std::optional<sync_lan::DeviceAddress> PairedDirectory::address_of(std::string_view device_id) const {
  return first_paired(
      *list_, [&](const PairedDevice& d) { return d.id == device_id && d.endpoint_id && !d.endpoint_id->empty(); },
      [](const PairedDevice& d) { return sync_lan::DeviceAddress{*d.endpoint_id, d.relay_url}; });
}

runtime::Task<std::expected<StartedNode, sync_lan::NodeError>> start_node(runtime::Runtime& runtime,
                                                                          sync_lan::P2pTransport& transport,
                                                                          NodeConfig config) {
  auto relay = sync_lan::relay_from_setting(config.relay_url);
  if (!relay) co_return std::unexpected(relay.error());
  auto node = std::make_shared<sync_lan::SyncNode>();
  node->device_id = std::move(config.device_id);
  node->name = std::move(config.name);
  node->kind = sync_protocol::DeviceKind::Computer;
  node->os = "Windows";
  node->private_key = config.private_key;
  node->public_key = config.public_key;
  node->endpoint_secret = config.endpoint_secret;
  node->default_relay_url = std::move(config.default_relay_url);
  if (config.directory) node->directory = std::move(config.directory);
  node->runtime = &runtime;
  node->transport = &transport;
  auto channel = runtime::make_bounded_channel<sync_lan::NodeEvent>(sync_lan::kNodeEventCapacity);
  node->events = std::make_unique<runtime::BoundedSender<sync_lan::NodeEvent>>(std::move(channel.sender));
  StartedNode started{sync_lan::SyncNodeOwner(node),
                      std::make_unique<runtime::BoundedReceiver<sync_lan::NodeEvent>>(std::move(channel.receiver))};
  auto bound = co_await sync_lan::bind_endpoint(node, *relay, 0);
  if (!bound) co_return std::unexpected(bound.error());
  {
    std::lock_guard lock(node->endpoint_lock);
    node->endpoint = *bound;
  }
  {
    std::lock_guard lock(node->relay_lock);
    node->relay = *relay;
  }
  sync_lan::spawn_node_tasks(node);
  co_return started;
}

runtime::Task<std::expected<void, std::string>> start_sync_service(std::shared_ptr<SyncLan> lan,
                                                                   std::shared_ptr<SyncServiceParts> parts) {
  {
    std::lock_guard lock(lan->running_lock);
    if (lan->running) co_return std::expected<void, std::string>{};
  }
  auto paired = sync_devices_list(*parts->store);
  if (!paired) co_return std::unexpected("the paired devices could not be read: " + paired.error().text());
  {
    std::unique_lock lock(lan->paired_devices->lock);
    lan->paired_devices->devices = std::move(*paired);
  }
  auto identity = load_or_create_identity(*parts->store);
  if (!identity) co_return std::unexpected(identity.error());

  const AppSettings settings = parts->settings();
  std::optional<std::string> relay;
  if (parts->policy->policy_flag(PolicyValueName::kDisableRelay) != true && settings.sync_outside_wifi)
    relay = parts->default_relay_url;
  {
    std::unique_lock lock(lan->relay_lock);
    lan->relay_url = relay;
  }
  if (!parts->transport) {
    sync_lan_log().info("starting sync skipped: sync is not built yet");
    co_return std::expected<void, std::string>{};
  }
  NodeConfig config{identity->identity.device_id,
                    sync_device_name(),
                    identity->identity.private_key,
                    identity->public_key,
                    *identity->identity.endpoint_secret,
                    relay,
                    parts->default_relay_url,
                    std::make_shared<PairedDirectory>(lan->paired_devices)};
  auto started = co_await start_node(*parts->runtime, *parts->transport, std::move(config));
  if (!started) co_return std::unexpected(started.error().text());

  RunningSync made{identity->identity.device_id, std::move(started->events), std::move(started->node)};
  start_sync_tasks(made, lan, parts);
  if (auto discovering = start_discovery(made, lan, *parts); !discovering) co_return std::unexpected(discovering.error());
  std::optional<RunningSync> replaced;
  {
    std::lock_guard lock(lan->running_lock);
    replaced = std::move(lan->running);
    lan->running = std::move(made);
  }
  replaced.reset();
  sync_lan_log().info("sync is running");
  co_return std::expected<void, std::string>{};
}

runtime::Task<void> run_sync_lan(std::shared_ptr<SyncLan> lan, std::shared_ptr<SyncServiceParts> parts) {
  lan->start_failed = false;
  auto started = co_await start_sync_service(lan, parts);
  if (!started) {
    sync_lan_log().warn("sync could not start: {}", started.error());
    lan->start_failed = true;
  }
  if (parts->shell) emit_sync_changed(*parts->shell, *lan, parts->settings(), *parts->policy);
  std::shared_ptr<WakeRing> ring = parts->wake_ring.lock();
  if (!ring && parts->shell) ring = parts->shell->state().find<WakeRing>();
  if (ring) spawn_wake_ring(std::move(ring));
}

namespace {

// Counts one start under way for as long as its task's frame lives, so a task dropped unrun at
// shutdown is over as surely as one that ran to its end.
class StartUnderWay {
 public:
  explicit StartUnderWay(std::shared_ptr<SyncLan> lan) : lan_(std::move(lan)) {}
  StartUnderWay(StartUnderWay&&) noexcept = default;
  StartUnderWay& operator=(StartUnderWay&&) = delete;
  ~StartUnderWay() {
    if (!lan_) return;
    std::lock_guard lock(lan_->starts.lock);
    --lan_->starts.under_way;
    lan_->starts.over.notify_all();
  }

 private:
  std::shared_ptr<SyncLan> lan_;
};

runtime::Task<void> run_counted_start([[maybe_unused]] StartUnderWay counted, std::shared_ptr<SyncLan> lan,
                                      std::shared_ptr<SyncServiceParts> parts) {
  co_await run_sync_lan(std::move(lan), std::move(parts));
}

}  // namespace

bool spawn_sync_start(std::shared_ptr<SyncLan> lan, std::shared_ptr<SyncServiceParts> parts) {
  {
    std::lock_guard lock(lan->starts.lock);
    if (lan->starts.closed) return false;
    ++lan->starts.under_way;
  }
  runtime::Runtime& runtime = *parts->runtime;
  StartUnderWay counted(lan);
  return runtime::spawn(runtime, run_counted_start(std::move(counted), std::move(lan), std::move(parts)));
}

bool end_sync_starts(SyncLan& lan, std::chrono::milliseconds limit) {
  std::unique_lock lock(lan.starts.lock);
  lan.starts.closed = true;
  return lan.starts.over.wait_for(lock, limit, [&lan] { return lan.starts.under_way == 0; });
}

runtime::Task<void> track_discovered_devices(runtime::BoundedReceiver<sync_lan::BrowseEvent> events,
                                             std::shared_ptr<SyncLan> lan,
                                             runtime::BoundedSender<sync_lan::BrowseEvent> forward) {
  while (std::optional<sync_lan::BrowseEvent> event = co_await events.receive()) {
    {
      std::lock_guard lock(lan->discovered_lock);
      if (event->kind == sync_lan::BrowseEvent::Kind::Found) {
        lan->discovered_devices.insert_or_assign(
            event->instance_name, DiscoveredDevice{event->endpoint_id, event->direct, event->name, event->pairing});
      } else {
        lan->discovered_devices.erase(event->instance_name);
      }
    }
    if (!co_await forward.send(std::move(*event))) co_return;
  }
}

void stop_sync(SyncLan& lan) {
  lan.start_failed = false;
  std::optional<RunningSync> taken;
  {
    std::lock_guard lock(lan.running_lock);
    // A pairing arriving while sync stops finds the slot closed; the offer's tasks end with it.
    if (lan.running) close_pairing_slot(*lan.running->node.node());
    taken = std::move(lan.running);
    lan.running.reset();
  }
  taken.reset();
  {
    std::lock_guard lock(lan.pairing_offer_lock);
    lan.pairing_offer.reset();
  }
  std::lock_guard lock(lan.discovered_lock);
  lan.discovered_devices.clear();
}

}  // namespace qm::app
