#include "core/store/sync_rows.h"

#include <algorithm>

#include <sqlite3.h>

#include "base/expected_macros.h"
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
  QM_ASSIGN_OR_RETURN(auto id, s.text(0));
  QM_ASSIGN_OR_RETURN(auto key, s.blob(1));
  QM_ASSIGN_OR_RETURN(auto shown, s.blob(2));
  QM_ASSIGN_OR_RETURN(auto kind, s.integer(3));
  QM_ASSIGN_OR_RETURN(auto paired, s.integer(4));
  QM_ASSIGN_OR_RETURN(auto seen, s.opt_integer(5));
  QM_ASSIGN_OR_RETURN(auto endpoint, s.opt_text(6));
  QM_ASSIGN_OR_RETURN(auto relay, s.opt_text(7));
  return DeviceRow{std::move(id), copy_of(key), copy_of(shown),      kind,
                   paired,        seen,         std::move(endpoint), std::move(relay)};
}

std::expected<PairedDevice, StoreError> decode_device(const ContentCipher& cipher, DeviceRow row) {
  QM_ASSIGN_OR_RETURN(auto text, cipher.decrypt_text(row.shown));
  QM_ASSIGN_OR_RETURN(auto shown, read_shown(text));
  QM_ASSIGN_OR_RETURN(auto key, sync_key_from_bytes(row.public_key));
  QM_ASSIGN_OR_RETURN(auto paired, sync_time_from_ms(row.paired_at));
  std::optional<UtcTime> last_seen;
  if (row.last_seen) {
    QM_ASSIGN_OR_RETURN(auto seen, sync_time_from_ms(*row.last_seen));
    last_seen = seen;
  }
  return PairedDevice{
      std::move(row.id),       key, std::move(shown), row.kind == 1, paired, last_seen, std::move(row.endpoint_id),
      std::move(row.relay_url)};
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
    QM_ASSIGN_OR_RETURN(auto key, sync_key_from_bytes(stored));
    return SecretColumn{key, true};
  }
  QM_ASSIGN_OR_RETURN(auto plain, cipher.decrypt(stored));
  QM_ASSIGN_OR_RETURN(auto key, sync_key_from_bytes(plain));
  return SecretColumn{key, false};
}

struct SealedSecrets {
  SqlValue private_key;
  SqlValue endpoint_secret;
};

std::expected<SealedSecrets, StoreError> seal_secrets(const ContentCipher& cipher, const SyncIdentity& identity) {
  QM_ASSIGN_OR_RETURN(auto key, cipher.encrypt(identity.private_key));
  SealedSecrets sealed{SqlValue::blob(std::move(key)), SqlValue::null()};
  if (identity.endpoint_secret) {
    QM_ASSIGN_OR_RETURN(auto secret, cipher.encrypt(*identity.endpoint_secret));
    sealed.endpoint_secret = SqlValue::blob(std::move(secret));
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
    QM_ASSIGN_OR_RETURN(auto select, locked.db().prepare(kListDevices));
    for (;;) {
      QM_ASSIGN_OR_RETURN(auto more, select.step());
      if (!more) break;
      QM_ASSIGN_OR_RETURN(auto row, read_device_row(select));
      rows.push_back(std::move(row));
    }
  }
  std::vector<PairedDevice> devices;
  devices.reserve(rows.size());
  for (auto& row : rows) {
    QM_ASSIGN_OR_RETURN(auto device, decode_device(store.cipher(), std::move(row)));
    devices.push_back(std::move(device));
  }
  return devices;
}

std::expected<std::vector<WakeCredential>, StoreError> wake_credentials(SqliteClipStore& store) {
  std::vector<WakeRow> rows;
  {
    auto locked = store.lock();
    QM_ASSIGN_OR_RETURN(auto select, locked.db().prepare(kWakeRows));
    for (;;) {
      QM_ASSIGN_OR_RETURN(auto more, select.step());
      if (!more) break;
      QM_ASSIGN_OR_RETURN(auto id, select.text(0));
      QM_ASSIGN_OR_RETURN(auto wake_id, select.text(1));
      WakeRow row{std::move(id), std::move(wake_id), sqlite3_column_type(select.raw(), 2), {}, {}};
      if (row.type == SQLITE_BLOB) row.sealed = copy_of(*select.blob(2));
      if (row.type == SQLITE_TEXT) row.clear = *select.text(2);
      rows.push_back(std::move(row));
    }
  }
  std::vector<WakeCredential> credentials;
  for (auto& row : rows) {
    if (row.type == SQLITE_BLOB) {
      QM_ASSIGN_OR_RETURN(auto secret, store.cipher().decrypt_text(row.sealed));
      credentials.push_back({std::move(row.device_id), std::move(row.wake_id), std::move(secret)});
      continue;
    }
    if (row.type != SQLITE_TEXT) continue;
    QM_ASSIGN_OR_RETURN(auto sealed, store.cipher().encrypt_text(row.clear));
    {
      auto locked = store.lock();
      QM_ASSIGN_OR_RETURN(auto update, locked.db().prepare(kSealWakeSecret));
      QM_TRY(update.bind({SqlValue::text(row.device_id), SqlValue::blob(std::move(sealed))}));
      QM_TRY(update.run());
    }
    credentials.push_back({std::move(row.device_id), std::move(row.wake_id), std::move(row.clear)});
  }
  return credentials;
}

std::expected<std::optional<SyncIdentity>, StoreError> sync_identity(SqliteClipStore& store) {
  auto locked = store.lock();
  QM_ASSIGN_OR_RETURN(auto select, locked.db().prepare(kReadIdentity));
  QM_ASSIGN_OR_RETURN(auto found, select.step());
  if (!found) return std::optional<SyncIdentity>{};
  QM_ASSIGN_OR_RETURN(auto device_id, select.text(0));
  QM_ASSIGN_OR_RETURN(auto private_key, select.blob(1));
  QM_ASSIGN_OR_RETURN(auto endpoint, select.opt_blob(2));

  QM_ASSIGN_OR_RETURN(auto key, open_secret(store.cipher(), private_key));
  std::optional<SecretColumn> secret;
  if (endpoint) {
    QM_ASSIGN_OR_RETURN(auto opened, open_secret(store.cipher(), *endpoint));
    secret = opened;
  }
  SyncIdentity identity{std::move(device_id), key.key, secret ? std::optional<SyncKey>(secret->key) : std::nullopt};
  select.reset();
  if (!key.was_clear && !(secret && secret->was_clear)) return std::optional<SyncIdentity>{std::move(identity)};

  // Written in clear by an older version: seal both secrets in place.
  QM_ASSIGN_OR_RETURN(auto sealed, seal_secrets(store.cipher(), identity));
  QM_ASSIGN_OR_RETURN(auto update, locked.db().prepare(kSealIdentity));
  QM_TRY(update.bind({std::move(sealed.private_key), std::move(sealed.endpoint_secret)}));
  QM_TRY(update.run());
  store_log().info("sync identity: sealed the secrets an older version stored in clear");
  return std::optional<SyncIdentity>{std::move(identity)};
}

std::expected<void, StoreError> save_sync_identity(SqliteClipStore& store, const SyncIdentity& identity) {
  QM_ASSIGN_OR_RETURN(auto sealed, seal_secrets(store.cipher(), identity));
  auto locked = store.lock();
  QM_ASSIGN_OR_RETURN(auto insert, locked.db().prepare(kWriteIdentity));
  QM_TRY(insert.bind(
      {SqlValue::text(identity.device_id), std::move(sealed.private_key), std::move(sealed.endpoint_secret)}));
  return insert.run();
}

}  // namespace qm
