#include "sync_lan/node/session_rules.h"

#include <algorithm>
#include <string_view>

#include "sync_protocol/protocol_constants.h"

namespace qm::sync_lan {

namespace {

bool is_handle_part(std::string_view text, std::string_view prefix, std::size_t length) {
  if (text.size() != prefix.size() + length || !text.starts_with(prefix)) return false;
  return std::ranges::all_of(text.substr(prefix.size()), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

}  // namespace

std::optional<std::uint16_t> agreed_version(std::uint16_t protocol, std::uint16_t min_protocol) {
  const std::uint16_t agreed = std::min(protocol, sync_protocol::kProtocolVersion);
  if (agreed < std::max(min_protocol, sync_protocol::kMinProtocolVersion)) return std::nullopt;
  return agreed;
}

bool is_wake_handle_form(const sync_protocol::WakeHandle& handle) {
  return is_handle_part(handle.id, sync_protocol::kWakeIdPrefix, 22) &&
         is_handle_part(handle.ring_secret, sync_protocol::kWakeSecretPrefix, 43);
}

std::optional<sync_protocol::WakeHandle> wake_handle_of(const sync_protocol::DeviceInfo& info) {
  if (info.kind != sync_protocol::DeviceKind::Mobile || !info.wake || !is_wake_handle_form(*info.wake))
    return std::nullopt;
  return info.wake;
}

PathKind connection_path_kind(const Connection& connection) {
  const auto paths = connection.paths();
  if (std::ranges::any_of(paths, [](const TransportPath& path) { return path.kind == TransportPath::Kind::Direct; }))
    return PathKind::Direct;
  if (!paths.empty()) return PathKind::Relay;
  return PathKind::NoPath;
}

}  // namespace qm::sync_lan
