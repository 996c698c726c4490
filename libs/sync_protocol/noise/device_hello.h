#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace qm::sync_protocol {

// What a phone hands over so that it can be woken through the wake ring.
struct WakeHandle {
  std::string id;
  std::string ring_secret;
  bool operator==(const WakeHandle&) const = default;
};

enum class DeviceKind { Computer, Mobile };

// One device's identity as the handshakes exchange it.
struct DeviceInfo {
  std::string id;
  std::string name;
  DeviceKind kind = DeviceKind::Computer;
  std::string os;
  std::string endpoint_id;
  std::optional<std::string> relay_url;
  std::optional<WakeHandle> wake;
  bool operator==(const DeviceInfo&) const = default;
};

// The session handshake's payload: the versions the sender speaks, and the sender.
struct Hello {
  std::uint16_t protocol = 0;
  std::uint16_t min_protocol = 0;
  DeviceInfo device;
  bool operator==(const Hello&) const = default;
};

// The failure of encoding or decoding these records; the session and pairing code map it to
// their own "could not be read".
struct RecordUnreadable {};

// Compact JSON, keys in writing order, absent optional members left out. A text that is not
// UTF-8 cannot be encoded.
std::expected<std::string, RecordUnreadable> encode_device_info(const DeviceInfo& info);
std::expected<std::string, RecordUnreadable> encode_hello(const Hello& hello);
// The whole payload as one record; only white space may follow it. Unknown members are skipped,
// a null `relayUrl` or `wake` is absent; a missing or repeated member, a wrong type, a version
// outside 0..65535 or a `kind` other than "computer" and "mobile" is unreadable.
std::expected<DeviceInfo, RecordUnreadable> decode_device_info(std::string_view json);
std::expected<Hello, RecordUnreadable> decode_hello(std::string_view json);

}  // namespace qm::sync_protocol
