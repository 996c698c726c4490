#pragma once

// The node's endpoint: bound with the node's secret and the gate that turns strangers away in
// the handshake, the accept loop that admits at most 16 connections at a time and sends each
// to what its first frame asks for, and the rebind when the relay choice changes.

#include <cstdint>
#include <expected>
#include <memory>
#include <string_view>
#include <vector>

#include "runtime/task_fwd.h"
#include "sync_lan/node/node_reach.h"
#include "sync_lan/node/sync_node.h"
#include "sync_lan/node_error.h"
#include "sync_lan/p2p_transport.h"

namespace qm::sync_lan {

// Binds the node's endpoint on its transport: its secret, the one protocol id, the relay choice
// (none: no relay server), the IPv4 UDP port (0 for any) and the gate. EndpointFailed with the
// transport's text when it fails.
runtime::Task<std::expected<std::shared_ptr<Endpoint>, NodeError>> bind_endpoint(std::shared_ptr<SyncNode> node,
                                                                                RelayChoice relay,
                                                                                std::uint16_t port);

// The gate's verdict on an incoming connection's endpoint id after the handshake: a paired
// device, or anyone while an offer holds an unused code or a link code.
bool gate_admits(SyncNode& node, std::string_view endpoint_id);

// The connection hook the node's endpoint is bound with. It holds the node weakly: the endpoint
// holds the hook, and the node the endpoint.
struct Gate {
  std::weak_ptr<SyncNode> node;

  // Outgoing connections are always allowed.
  HookVerdict before_connect(const EndpointId& remote) const;
  // An incoming connection `gate_admits` turns away is closed with 1 "not paired" (also once the
  // node is gone); outgoing ones pass.
  HookVerdict after_handshake(const EndpointId& remote, bool incoming) const;
  ConnectionHook hook() const;
};

// Starts the accept loop for the node's current endpoint, stopping the one before.
void spawn_node_tasks(const std::shared_ptr<SyncNode>& node);

// Rebinds the running node with `relay`: the accept loop stopped, the old endpoint closed, a new
// one bound on the old IPv4 port (on any port when that fails), the loop started again.
runtime::Task<std::expected<void, NodeError>> start_sync_node(std::shared_ptr<SyncNode> node, RelayChoice relay);

// The UDP port of the first IPv4 socket, else of the first socket, else 0.
std::uint16_t local_port_of(const std::vector<SocketAddress>& sockets);
std::uint16_t node_local_port(const SyncNode& node);

// True when the connection has paths and every one is direct to an address the node's filter
// accepts.
bool all_paths_local(const SyncNode& node, const Connection& connection);
bool all_paths_local(const AddressFilter& is_local, const Connection& connection);

}  // namespace qm::sync_lan
