#pragma once

// The rules a session is opened by: the protocol version both devices speak, the wake handle
// kept of a phone, and the kind of a connection's path.

#include <cstdint>
#include <optional>

#include "sync_lan/node/node_event.h"
#include "sync_lan/p2p_transport.h"
#include "sync_protocol/noise/device_hello.h"

namespace qm::sync_lan {

// The version a session runs at with a device that speaks `protocol` and accepts `min_protocol`
// and up: the smaller of its protocol and ours, when that is at least its minimum and ours; none
// when the devices share no version.
std::optional<std::uint16_t> agreed_version(std::uint16_t protocol, std::uint16_t min_protocol);

// A wake service handle: "wk_" and 22 characters, and a ring secret of "rs_" and 43, each of
// A-Z, a-z, 0-9, "-" and "_".
bool is_wake_handle_form(const sync_protocol::WakeHandle& handle);
// A phone's wake handle of that form; none for a computer, or a handle of another form.
std::optional<sync_protocol::WakeHandle> wake_handle_of(const sync_protocol::DeviceInfo& info);

// Direct when some path is direct, else Relay when some path is relayed, else NoPath.
PathKind connection_path_kind(const Connection& connection);

}  // namespace qm::sync_lan
