#pragma once

// What the node reports to the sync service on its event channel.

#include <optional>
#include <string>
#include <variant>

#include "sync_protocol/messages/message.h"
#include "sync_protocol/noise/device_hello.h"

namespace qm::sync_lan {

// The kind of a connection's current paths.
enum class PathKind { Direct, Relay, NoPath };

struct SessionOpened {
  std::string device_id;
  std::optional<std::string> relay_url;
  std::optional<sync_protocol::WakeHandle> wake;
  bool operator==(const SessionOpened&) const = default;
};
// The device's session ended while it was the device's session in the table.
struct SessionClosed {
  std::string device_id;
  bool operator==(const SessionClosed&) const = default;
};
// A whole message of the device other than "bye".
struct MessageReceived {
  std::string device_id;
  sync::Message message;
  bool operator==(const MessageReceived&) const = default;
};
// The kind of the session's path changed (never to NoPath).
struct PathChanged {
  std::string device_id;
  PathKind kind = PathKind::Direct;
  bool operator==(const PathChanged&) const = default;
};

using NodeEvent = std::variant<SessionOpened, SessionClosed, MessageReceived, PathChanged>;

// The events the node's event channel holds before a sender waits.
inline constexpr std::size_t kNodeEventCapacity = 256;

}  // namespace qm::sync_lan
