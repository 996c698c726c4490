#include "sync_lan/node/sync_node.h"

#include <openssl/crypto.h>

#include "runtime/task.h"
#include "sync_lan/node/relay_url.h"

namespace qm::sync_lan {

namespace {

runtime::Task<void> close_in_background(std::shared_ptr<Endpoint> endpoint) { co_await endpoint->close(); }

}  // namespace

SyncNode::~SyncNode() {
  accept_task.abort();
  if (endpoint && !endpoint->is_closed() && runtime) runtime::spawn(*runtime, close_in_background(endpoint));
  OPENSSL_cleanse(endpoint_secret.data(), endpoint_secret.size());
  OPENSSL_cleanse(private_key.data(), private_key.size());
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
