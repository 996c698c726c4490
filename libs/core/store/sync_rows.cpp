#include "core/store/sync_rows.h"

#include <sqlite3.h>

#include <algorithm>

#include "base/json/parse.h"
#include "base/json/read.h"
#include "base/json/write.h"
#include "core/store/sqlite_clip_store.h"
#include "core/store/store_log.h"

namespace qm {

namespace {

constexpr std::string_view kWrongKeyLength = "a sync key has the wrong length";
constexpr std::string_view kTimeOutOfRange = "a sync time is out of range";

constexpr std::string_view kListDevices =
    "SELECT id, public_key, shown, kind, paired_at, last_seen, endpoint_id, relay_url FROM sync_devices "
    "ORDER BY paired_at, id";
constexpr std::string_view kWakeRows =
    "SELECT id, wake_id, wake_secret FROM sync_devices\n             "
    "WHERE wake_id IS NOT NULL AND wake_secret IS NOT NULL";
constexpr std::string_view kSealWakeSecret = "UPDATE sync_devices SET wake_secret = ?2 WHERE id = ?1";
constexpr std::string_view kReadIdentity =
    "SELECT device_id, private_key, endpoint_secret FROM sync_identity WHERE id = 1";
constexpr std::string_view kSealIdentity =
    "UPDATE sync_identity SET private_key = ?1, endpoint_secret = ?2 WHERE id = 1";
constexpr std::string_view kWriteIdentity =
    "INSERT OR REPLACE INTO sync_identity (id, device_id, private_key, endpoint_secret) VALUES (1, ?1, ?2, ?3)";

template <typename T>
std::unexpected<StoreError> fail(const std::expected<T, StoreError>& failed) {
  return std::unexpected(failed.error());
}

Bytes copy_of(ByteView v) { return Bytes(v.begin(), v.end()); }

std::expected<Shown, StoreError> read_shown(std::string_view text) {
  auto node = json::parse(text);
  if (!node) return std::unexpected(StoreError::database(node.error().text()));
  json::RecordReader record(*node, "struct Shown", {"name", "os"});
  if (!record) return std::unexpected(StoreError::database(record.error().text()));
  if (auto missing = record.require({0, 1})) return std::unexpected(StoreError::database(missing->text()));
  Shown shown;
  for (const auto& field : record.fields()) {
    auto value = json::read_string(*field.value);
    if (!value) return std::unexpected(StoreError::database(value.error().text()));
    (field.index == 0 ? shown.name : shown.os) = std::move(*value);
  }
  return shown;
}

// The row as read under the lock; decoded after it is released.
struct DeviceRow {
  std::string id;
  Bytes public_key;
  Bytes shown;
  std::int64_t kind = 0;
  std::int64_t paired_at = 0;
  std::optional<std::int64_t> last_seen;
  std::optional<std::string> endpoint_id;
  std::optional<std::string> relay_url;
};

std::expected<DeviceRow, StoreError> read_device_row(const Statement& s) {
  DeviceRow row;
  auto id = s.text(0);
  if (!id) return fail(id);
  auto key = s.blob(1);
  if (!key) return fail(key);
  auto shown = s.blob(2);
  if (!shown) return fail(shown);
  auto kind = s.integer(3);
  if (!kind) return fail(kind);
  auto paired = s.integer(4);
  if (!paired) return fail(paired);
  auto seen = s.opt_integer(5);
  if (!seen) return fail(seen);
  auto endpoint = s.opt_text(6);
  if (!endpoint) return fail(endpoint);
  auto relay = s.opt_text(7);
  if (!relay) return fail(relay);
  return DeviceRow{std::move(*id), copy_of(*key),      copy_of(*shown),       *kind,
                   *paired,        *seen,              std::move(*endpoint), std::move(*relay)};
}

std::expected<PairedDevice, StoreError> decode_device(const ContentCipher& cipher, DeviceRow row) {
  auto text = cipher.decrypt_text(row.shown);
  if (!text) return fail(text);
  auto shown = read_shown(*text);
  if (!shown) return fail(shown);
  auto key = sync_key_from_bytes(row.public_key);
  if (!key) return fail(key);
  auto paired = sync_time_from_ms(row.paired_at);
  if (!paired) return fail(paired);
  std::optional<UtcTime> last_seen;
  if (row.last_seen) {
    auto seen = sync_time_from_ms(*row.last_seen);
    if (!seen) return fail(seen);
    last_seen = *seen;
  }
  return PairedDevice{std::move(row.id), *key,     std::move(*shown), row.kind == 1, *paired,
                      last_seen,         std::move(row.endpoint_id), std::move(row.relay_url)};
}

// A wake secret as stored: sealed, in clear (older versions), or something else.
struct WakeRow {
  std::string device_id;
  std::string wake_id;
  int type = SQLITE_NULL;
  Bytes sealed;
  std::string clear;
};

// A stored secret column of the identity row: a bare 32-byte key is one written in clear by an
// older version; anything else is a sealed blob.
struct SecretColumn {
  SyncKey key{};
  bool was_clear = false;
};

std::expected<SecretColumn, StoreError> open_secret(const ContentCipher& cipher, ByteView stored) {
  if (stored.size() == SyncKey{}.size()) {
    auto key = sync_key_from_bytes(stored);
    if (!key) return fail(key);
    return SecretColumn{*key, true};
  }
  auto plain = cipher.decrypt(stored);
  if (!plain) return fail(plain);
  auto key = sync_key_from_bytes(*plain);
  if (!key) return fail(key);
  return SecretColumn{*key, false};
}

struct SealedSecrets {
  SqlValue private_key;
  SqlValue endpoint_secret;
};

std::expected<SealedSecrets, StoreError> seal_secrets(const ContentCipher& cipher, const SyncIdentity& identity) {
  auto key = cipher.encrypt(identity.private_key);
  if (!key) return fail(key);
  SealedSecrets sealed{SqlValue::blob(std::move(*key)), SqlValue::null()};
  if (identity.endpoint_secret) {
    auto secret = cipher.encrypt(*identity.endpoint_secret);
    if (!secret) return fail(secret);
    sealed.endpoint_secret = SqlValue::blob(std::move(*secret));
  }
  return sealed;
}

}  // namespace

std::expected<SyncKey, StoreError> sync_key_from_bytes(ByteView bytes) {
  SyncKey key{};
  if (bytes.size() != key.size()) return std::unexpected(StoreError::database(std::string(kWrongKeyLength)));
  std::copy(bytes.begin(), bytes.end(), key.begin());
  return key;
}

std::expected<UtcTime, StoreError> sync_time_from_ms(std::int64_t ms) {
  using namespace std::chrono;
  // Whole days since 1970 of 0001-01-01 and 9999-12-31.
  constexpr std::int64_t kFirstDay = sys_days{year{1} / January / 1}.time_since_epoch().count();
  constexpr std::int64_t kLastDay = sys_days{year{9999} / December / 31}.time_since_epoch().count();
  auto at = UtcTime{milliseconds{ms}};
  std::int64_t day = floor<days>(at).time_since_epoch().count();
  if (day < kFirstDay || day > kLastDay) return std::unexpected(StoreError::database(std::string(kTimeOutOfRange)));
  return at;
}

std::expected<Bytes, StoreError> shown_json(const Shown& shown) {
  json::Json value = json::Json::object();
  value["name"] = shown.name;
  value["os"] = shown.os;
  std::string text;
  text.reserve(128);
  text += json::write_compact(value);
  return Bytes(text.begin(), text.end());
}

std::expected<std::vector<PairedDevice>, StoreError> sync_devices_list(SqliteClipStore& store) {
  std::vector<DeviceRow> rows;
  {
    auto locked = store.lock();
    auto select = locked.db().prepare(kListDevices);
    if (!select) return fail(select);
    for (;;) {
      auto more = select->step();
      if (!more) return fail(more);
      if (!*more) break;
      auto row = read_device_row(*select);
      if (!row) return fail(row);
      rows.push_back(std::move(*row));
    }
  }
  std::vector<PairedDevice> devices;
  devices.reserve(rows.size());
  for (auto& row : rows) {
    auto device = decode_device(store.cipher(), std::move(row));
    if (!device) return fail(device);
    devices.push_back(std::move(*device));
  }
  return devices;
}

std::expected<std::vector<WakeCredential>, StoreError> wake_credentials(SqliteClipStore& store) {
  std::vector<WakeRow> rows;
  {
    auto locked = store.lock();
    auto select = locked.db().prepare(kWakeRows);
    if (!select) return fail(select);
    for (;;) {
      auto more = select->step();
      if (!more) return fail(more);
      if (!*more) break;
      auto id = select->text(0);
      if (!id) return fail(id);
      auto wake_id = select->text(1);
      if (!wake_id) return fail(wake_id);
      WakeRow row{std::move(*id), std::move(*wake_id), sqlite3_column_type(select->raw(), 2), {}, {}};
      if (row.type == SQLITE_BLOB) row.sealed = copy_of(*select->blob(2));
      if (row.type == SQLITE_TEXT) row.clear = *select->text(2);
      rows.push_back(std::move(row));
    }
  }
  std::vector<WakeCredential> credentials;
  for (auto& row : rows) {
    if (row.type == SQLITE_BLOB) {
      auto secret = store.cipher().decrypt_text(row.sealed);
      if (!secret) return fail(secret);
      credentials.push_back({std::move(row.device_id), std::move(row.wake_id), std::move(*secret)});
      continue;
    }
    if (row.type != SQLITE_TEXT) continue;
    auto sealed = store.cipher().encrypt_text(row.clear);
    if (!sealed) return fail(sealed);
    {
      auto locked = store.lock();
      auto update = locked.db().prepare(kSealWakeSecret);
      if (!update) return fail(update);
      if (auto bound = update->bind({SqlValue::text(row.device_id), SqlValue::blob(std::move(*sealed))}); !bound)
        return fail(bound);
      if (auto ran = update->run(); !ran) return fail(ran);
    }
    credentials.push_back({std::move(row.device_id), std::move(row.wake_id), std::move(row.clear)});
  }
  return credentials;
}

std::expected<std::optional<SyncIdentity>, StoreError> sync_identity(SqliteClipStore& store) {
  auto locked = store.lock();
  auto select = locked.db().prepare(kReadIdentity);
  if (!select) return fail(select);
  auto found = select->step();
  if (!found) return fail(found);
  if (!*found) return std::optional<SyncIdentity>{};
  auto device_id = select->text(0);
  if (!device_id) return fail(device_id);
  auto private_key = select->blob(1);
  if (!private_key) return fail(private_key);
  auto endpoint = select->opt_blob(2);
  if (!endpoint) return fail(endpoint);

  auto key = open_secret(store.cipher(), *private_key);
  if (!key) return fail(key);
  std::optional<SecretColumn> secret;
  if (*endpoint) {
    auto opened = open_secret(store.cipher(), **endpoint);
    if (!opened) return fail(opened);
    secret = *opened;
  }
  SyncIdentity identity{std::move(*device_id), key->key, secret ? std::optional<SyncKey>(secret->key) : std::nullopt};
  select->reset();
  if (!key->was_clear && !(secret && secret->was_clear)) return std::optional<SyncIdentity>{std::move(identity)};

  // Written in clear by an older version: seal both secrets in place.
  auto sealed = seal_secrets(store.cipher(), identity);
  if (!sealed) return fail(sealed);
  auto update = locked.db().prepare(kSealIdentity);
  if (!update) return fail(update);
  if (auto bound = update->bind({std::move(sealed->private_key), std::move(sealed->endpoint_secret)}); !bound)
    return fail(bound);
  if (auto ran = update->run(); !ran) return fail(ran);
  store_log().info("sync identity: sealed the secrets an older version stored in clear");
  return std::optional<SyncIdentity>{std::move(identity)};
}

std::expected<void, StoreError> save_sync_identity(SqliteClipStore& store, const SyncIdentity& identity) {
  auto sealed = seal_secrets(store.cipher(), identity);
  if (!sealed) return fail(sealed);
  auto locked = store.lock();
  auto insert = locked.db().prepare(kWriteIdentity);
  if (!insert) return fail(insert);
  if (auto bound = insert->bind({SqlValue::text(identity.device_id), std::move(sealed->private_key),
                                 std::move(sealed->endpoint_secret)});
      !bound)
    return fail(bound);
  return insert->run();
}

}  // namespace qm
