#include "sync_lan/node/sync_node.h"

#include <utility>

#include <openssl/crypto.h>

#include "runtime/bounded_channel.h"
#include "runtime/task.h"
#include "sync_lan/node/relay_url.h"

namespace qm::sync_lan {

namespace {

runtime::Task<void> wait_for_close(std::shared_ptr<Endpoint> endpoint) { co_await endpoint->close(); }

}  // namespace

void close_in_background(SyncNode& node, std::shared_ptr<Endpoint> endpoint) {
  if (!endpoint || endpoint->is_closed() || !node.runtime) return;
  runtime::spawn(*node.runtime, wait_for_close(std::move(endpoint)));
}

void SessionEntry::stop_tasks() const {
  writer.abort();
  reader.abort();
  path_watcher.abort();
}

SyncNode::SyncNode() = default;

SyncNode::~SyncNode() {
  release_sync_node(*this);
  OPENSSL_cleanse(endpoint_secret.data(), endpoint_secret.size());
  OPENSSL_cleanse(private_key.data(), private_key.size());
}

void release_sync_node(SyncNode& node) {
  std::vector<runtime::TaskHandle> stopped;
  {
    std::lock_guard lock(node.task_lock);
    if (node.released) return;
    node.released = true;
    stopped.swap(node.incoming_tasks);
    stopped.push_back(std::exchange(node.accept_task, {}));
  }
  for (const auto& task : stopped) task.abort();
  std::map<std::string, SessionEntry> ended;
  {
    std::lock_guard lock(node.session_lock);
    ended.swap(node.sessions);
  }
  for (auto& [id, entry] : ended) {
    entry.stop_tasks();
    if (entry.connection) (void)entry.connection->close(kClosedNormally.code, kClosedNormally.reason);
  }
  std::shared_ptr<Endpoint> endpoint;
  {
    std::lock_guard lock(node.endpoint_lock);
    endpoint = node.endpoint;
  }
  close_in_background(node, std::move(endpoint));
}

struct SyncNodeOwner::Releaser {
  explicit Releaser(std::shared_ptr<SyncNode> n) : node(std::move(n)) {}
  Releaser(const Releaser&) = delete;
  Releaser& operator=(const Releaser&) = delete;
  ~Releaser() { release_sync_node(*node); }
  std::shared_ptr<SyncNode> node;
};

SyncNodeOwner::SyncNodeOwner(std::shared_ptr<SyncNode> node)
    : releaser_(std::make_shared<Releaser>(std::move(node))) {}

const std::shared_ptr<SyncNode>& SyncNodeOwner::node() const { return releaser_->node; }

std::vector<std::string> connected_device_ids(SyncNode& node) {
  std::vector<std::string> ids;
  std::lock_guard lock(node.session_lock);
  for (const auto& [id, entry] : node.sessions) ids.push_back(id);  // the map's order is byte order
  return ids;
}

void drop_device_connection(SyncNode& node, const std::string& device_id) {
  std::lock_guard lock(node.session_lock);
  auto found = node.sessions.find(device_id);
  if (found == node.sessions.end()) return;
  found->second.stop_tasks();
  if (found->second.connection) (void)found->second.connection->close(kClosedNormally.code, kClosedNormally.reason);
  node.sessions.erase(found);
}

std::string node_endpoint_id(const SyncNode& node) {
  std::lock_guard lock(node.endpoint_lock);
  return node.endpoint ? node.endpoint->id().to_text() : std::string();
}

bool is_lan_only(const SyncNode& node) {
  std::lock_guard lock(node.relay_lock);
  return !node.relay;
}

sync_protocol::DeviceInfo own_device_info(const SyncNode& node) {
  sync_protocol::DeviceInfo info;
  info.id = node.device_id;
  {
    std::lock_guard lock(node.name_lock);
    info.name = node.name;
  }
  info.kind = node.kind;
  info.os = node.os;
  info.endpoint_id = node_endpoint_id(node);
  {
    std::lock_guard lock(node.relay_lock);
    info.relay_url = node.relay;
  }
  info.wake = node.wake;
  return info;
}

std::optional<std::string> relay_url_for_peer(const SyncNode& node, const std::optional<std::string>& relay_url) {
  if (!relay_url || is_lan_only(node)) return std::nullopt;
  return allowed_relay_url(*relay_url, node.default_relay_url, node.relay_urls);
}

}  // namespace qm::sync_lan
