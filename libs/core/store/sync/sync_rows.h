#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bytes.h"
#include "base/store_error.h"

namespace qm {

class ClipDatabase;

// The records sync keeps across restarts: this device's identity (`sync_identity`, one row) and
// the devices it is paired with (`sync_devices`).

// A public or private sync key, or an endpoint secret: exactly 32 bytes.
using SyncKey = std::array<std::uint8_t, 32>;
using SyncTime = std::chrono::sys_time<std::chrono::milliseconds>;

// What the user sees of a paired device.
struct Shown {
  std::string name;
  std::string os;
  bool operator==(const Shown&) const = default;
};

struct PairedDevice {
  std::string id;
  SyncKey public_key{};
  Shown shown;
  bool kind_flag = false;  // `kind` = 1
  SyncTime paired_at{};
  std::optional<SyncTime> last_seen;
  std::optional<std::string> endpoint_id;
  std::optional<std::string> relay_url;
};

struct WakeCredential {
  std::string device_id;
  std::string wake_id;
  std::string wake_secret;
};

// This device's own identity. Both secrets are kept sealed by the content cipher.
struct SyncIdentity {
  std::string device_id;
  SyncKey private_key{};
  std::optional<SyncKey> endpoint_secret;  // none in rows written before endpoints existed
};

// Every paired device, ordered by pairing time, then id. One unreadable row fails the list.
std::expected<std::vector<PairedDevice>, StoreError> sync_devices_list(ClipDatabase& store);

// The wake handles of paired devices. A secret an older version stored in clear is returned as
// read and sealed in place.
std::expected<std::vector<WakeCredential>, StoreError> wake_credentials(ClipDatabase& store);

// The identity row, or none before one was written. A secret an older version stored in clear
// (a bare 32-byte key) is returned as read and sealed in place.
std::expected<std::optional<SyncIdentity>, StoreError> sync_identity(ClipDatabase& store);

// Writes the identity row (id 1), both secrets sealed; replaces an earlier row.
std::expected<void, StoreError> save_sync_identity(ClipDatabase& store, const SyncIdentity& identity);

// A wake handle a phone presented, in clear; sealed when stored.
struct WakeHandleRow {
  std::string wake_id;
  std::string wake_secret;
};

// Stores a device a pairing completed with: in one transaction, refused (false, nothing written)
// when its id is stored with another key (of any length), or its endpoint id (when not empty)
// is stored for another id with another key; else its row is written, replacing a row with the
// same id, the same key or the same endpoint, with `last_seen` NULL. `shown` is sealed first.
std::expected<bool, StoreError> keep_sync_device(ClipDatabase& store, const PairedDevice& device,
                                                 const std::optional<WakeHandleRow>& wake);

// Removes the paired device's row (its wake handle, relay and keys with it); an id that matches
// no row is no error.
std::expected<void, StoreError> delete_sync_device(ClipDatabase& store, std::string_view device_id);

// What a session's opening changes of a paired device's row; an id of no row changes nothing.
// The relay a device announced.
std::expected<void, StoreError> set_sync_device_relay(ClipDatabase& store, std::string_view device_id,
                                                      std::string_view relay_url);
// The time the device was last connected, milliseconds since 1970.
std::expected<void, StoreError> mark_sync_device_seen(ClipDatabase& store, std::string_view device_id,
                                                      std::int64_t at_ms);
// The shown name, the row's operating system kept, sealed again; false when no row has the id.
std::expected<bool, StoreError> rename_sync_device(ClipDatabase& store, std::string_view device_id,
                                                   std::string_view name);

// The device's wake handle (its id and ring secret) as it presented it: a different one stored
// with the secret sealed, none clearing a stored one; the same one again writes nothing.
std::expected<void, StoreError> keep_sync_device_wake(ClipDatabase& store, std::string_view device_id,
                                                      const std::optional<std::pair<std::string, std::string>>& wake);

// Exactly 32 bytes, else "a sync key has the wrong length".
std::expected<SyncKey, StoreError> sync_key_from_bytes(ByteView bytes);

// {"name":…,"os":…} without spaces; the caller seals it before storing it in `shown`.
std::expected<Bytes, StoreError> shown_json(const Shown& shown);

// Milliseconds since 1970 as a UTC time within the years 1 to 9999, else
// "a sync time is out of range".
std::expected<SyncTime, StoreError> sync_time_from_ms(std::int64_t ms);

}  // namespace qm
