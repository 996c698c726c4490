#include "core/store/sync/sync_rows.h"

#include <algorithm>

#include "base/expected_macros.h"
#include "base/json/parse.h"
#include "base/json/read.h"
#include "base/json/write.h"
#include "core/store/db/clip_database.h"
#include "core/store/db/connection.h"
#include "core/store/db/query.h"
#include "core/store/db/statement.h"
#include "core/store/db/store_log.h"
#include "core/store/db/transaction.h"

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
constexpr std::string_view kKeyOfId = "SELECT public_key FROM sync_devices WHERE id = ?1";
constexpr std::string_view kDevicesOfEndpoint = "SELECT id, public_key FROM sync_devices WHERE endpoint_id = ?1";
constexpr std::string_view kKeepDevice =
    "INSERT OR REPLACE INTO sync_devices (id, public_key, shown, kind, paired_at, last_seen, endpoint_id, relay_url, "
    "wake_id, wake_secret) VALUES (?1, ?2, ?3, ?4, ?5, NULL, ?6, ?7, ?8, ?9)";
constexpr std::string_view kWriteIdentity =
    "INSERT OR REPLACE INTO sync_identity (id, device_id, private_key, endpoint_secret) VALUES (1, ?1, ?2, ?3)";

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
  QM_ASSIGN_OR_RETURN(auto id, s.text(0));
  QM_ASSIGN_OR_RETURN(auto key, s.blob_bytes(1));
  QM_ASSIGN_OR_RETURN(auto shown, s.blob_bytes(2));
  QM_ASSIGN_OR_RETURN(auto kind, s.integer(3));
  QM_ASSIGN_OR_RETURN(auto paired, s.integer(4));
  QM_ASSIGN_OR_RETURN(auto seen, s.opt_integer(5));
  QM_ASSIGN_OR_RETURN(auto endpoint, s.opt_text(6));
  QM_ASSIGN_OR_RETURN(auto relay, s.opt_text(7));
  return DeviceRow{std::move(id), std::move(key), std::move(shown),    kind,
                   paired,        seen,           std::move(endpoint), std::move(relay)};
}

std::expected<PairedDevice, StoreError> decode_device(const ContentCipher& cipher, DeviceRow row) {
  QM_ASSIGN_OR_RETURN(auto text, cipher.decrypt_text(row.shown));
  QM_ASSIGN_OR_RETURN(auto shown, read_shown(text));
  QM_ASSIGN_OR_RETURN(auto key, sync_key_from_bytes(row.public_key));
  QM_ASSIGN_OR_RETURN(auto paired, sync_time_from_ms(row.paired_at));
  std::optional<SyncTime> last_seen;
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
  std::optional<Bytes> sealed;
  std::optional<std::string> clear;
};

std::expected<WakeRow, StoreError> read_wake_row(const Statement& row) {
  QM_ASSIGN_OR_RETURN(auto id, row.text(0));
  QM_ASSIGN_OR_RETURN(auto wake_id, row.text(1));
  WakeRow out{std::move(id), std::move(wake_id), {}, {}};
  if (row.is_blob(2)) {
    QM_ASSIGN_OR_RETURN(out.sealed, row.blob_bytes(2));
  } else if (row.is_text(2)) {
    QM_ASSIGN_OR_RETURN(out.clear, row.text(2));
  }
  return out;
}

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

std::expected<SyncTime, StoreError> sync_time_from_ms(std::int64_t ms) {
  using namespace std::chrono;
  // Whole days since 1970 of 0001-01-01 and 9999-12-31.
  constexpr std::int64_t kFirstDay = sys_days{year{1} / January / 1}.time_since_epoch().count();
  constexpr std::int64_t kLastDay = sys_days{year{9999} / December / 31}.time_since_epoch().count();
  auto at = SyncTime{milliseconds{ms}};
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

std::expected<std::vector<PairedDevice>, StoreError> sync_devices_list(ClipDatabase& store) {
  std::vector<DeviceRow> rows;
  {
    auto locked = store.lock();
    QM_ASSIGN_OR_RETURN(rows, query_rows(locked.db(), kListDevices, {}, read_device_row));
  }
  std::vector<PairedDevice> devices;
  devices.reserve(rows.size());
  for (auto& row : rows) {
    QM_ASSIGN_OR_RETURN(auto device, decode_device(store.cipher(), std::move(row)));
    devices.push_back(std::move(device));
  }
  return devices;
}

std::expected<std::vector<WakeCredential>, StoreError> wake_credentials(ClipDatabase& store) {
  std::vector<WakeRow> rows;
  {
    auto locked = store.lock();
    QM_ASSIGN_OR_RETURN(rows, query_rows(locked.db(), kWakeRows, {}, read_wake_row));
  }
  std::vector<WakeCredential> credentials;
  for (auto& row : rows) {
    if (row.sealed) {
      QM_ASSIGN_OR_RETURN(auto secret, store.cipher().decrypt_text(*row.sealed));
      credentials.push_back({std::move(row.device_id), std::move(row.wake_id), std::move(secret)});
      continue;
    }
    if (!row.clear) continue;
    QM_ASSIGN_OR_RETURN(auto sealed, store.cipher().encrypt_text(*row.clear));
    {
      auto locked = store.lock();
      QM_TRY(run_changes(locked.db(), kSealWakeSecret,
                         {SqlValue::text(row.device_id), SqlValue::blob(std::move(sealed))}));
    }
    credentials.push_back({std::move(row.device_id), std::move(row.wake_id), std::move(*row.clear)});
  }
  return credentials;
}

std::expected<std::optional<SyncIdentity>, StoreError> sync_identity(ClipDatabase& store) {
  struct Opened {
    SyncIdentity identity;
    bool was_clear = false;
  };
  auto open = [&](const Statement& row) -> std::expected<Opened, StoreError> {
    QM_ASSIGN_OR_RETURN(auto device_id, row.text(0));
    QM_ASSIGN_OR_RETURN(auto private_key, row.blob(1));
    QM_ASSIGN_OR_RETURN(auto endpoint, row.opt_blob(2));
    QM_ASSIGN_OR_RETURN(auto key, open_secret(store.cipher(), private_key));
    std::optional<SecretColumn> secret;
    if (endpoint) {
      QM_ASSIGN_OR_RETURN(secret, open_secret(store.cipher(), *endpoint));
    }
    return Opened{{std::move(device_id), key.key, secret ? std::optional<SyncKey>(secret->key) : std::nullopt},
                  key.was_clear || (secret && secret->was_clear)};
  };
  auto locked = store.lock();
  QM_ASSIGN_OR_RETURN(auto opened, query_one(locked.db(), kReadIdentity, {}, open));
  if (!opened) return std::optional<SyncIdentity>{};
  SyncIdentity& identity = opened->identity;
  if (!opened->was_clear) return std::optional<SyncIdentity>{std::move(identity)};

  // Written in clear by an older version: seal both secrets in place.
  QM_ASSIGN_OR_RETURN(auto sealed, seal_secrets(store.cipher(), identity));
  QM_TRY(run_changes(locked.db(), kSealIdentity, {std::move(sealed.private_key), std::move(sealed.endpoint_secret)}));
  store_log().info("sync identity: sealed the secrets an older version stored in clear");
  return std::optional<SyncIdentity>{std::move(identity)};
}

std::expected<bool, StoreError> keep_sync_device(ClipDatabase& store, const PairedDevice& device,
                                                 const std::optional<WakeHandleRow>& wake) {
  QM_ASSIGN_OR_RETURN(auto shown, shown_json(device.shown));
  QM_ASSIGN_OR_RETURN(auto sealed, store.cipher().encrypt_text(std::string_view(
                                       reinterpret_cast<const char*>(shown.data()), shown.size())));
  SqlValue wake_id = SqlValue::null();
  SqlValue wake_secret = SqlValue::null();
  if (wake) {
    QM_ASSIGN_OR_RETURN(auto secret, store.cipher().encrypt_text(wake->wake_secret));
    wake_id = SqlValue::text(wake->wake_id);
    wake_secret = SqlValue::blob(std::move(secret));
  }
  const Bytes key(device.public_key.begin(), device.public_key.end());
  const std::optional<std::string> endpoint =
      device.endpoint_id && !device.endpoint_id->empty() ? device.endpoint_id : std::nullopt;

  // The checks and the write hold the lock and one transaction together, so that two pairings
  // at once cannot both pass the checks and the second replace the first.
  auto locked = store.lock();
  QM_ASSIGN_OR_RETURN(auto transaction, Transaction::begin(locked.db()));
  QM_ASSIGN_OR_RETURN(auto stored_key, query_one(locked.db(), kKeyOfId, {SqlValue::text(device.id)},
                                                 [](const Statement& row) { return row.blob_bytes(0); }));
  if (stored_key && *stored_key != key) return false;
  if (endpoint) {
    bool taken = false;
    QM_TRY(for_each_row(locked.db(), kDevicesOfEndpoint, {SqlValue::text(*endpoint)},
                        [&](const Statement& row) -> std::expected<void, StoreError> {
                          QM_ASSIGN_OR_RETURN(auto id, row.text(0));
                          QM_ASSIGN_OR_RETURN(auto other_key, row.blob_bytes(1));
                          if (id != device.id && other_key != key) taken = true;
                          return {};
                        }));
    if (taken) return false;
  }
  QM_TRY(run_changes(locked.db(), kKeepDevice,
                     {SqlValue::text(device.id), SqlValue::blob(key), SqlValue::blob(std::move(sealed)),
                      SqlValue::integer(device.kind_flag ? 1 : 0),
                      SqlValue::integer(device.paired_at.time_since_epoch().count()),
                      endpoint ? SqlValue::text(*endpoint) : SqlValue::null(),
                      device.relay_url ? SqlValue::text(*device.relay_url) : SqlValue::null(), std::move(wake_id),
                      std::move(wake_secret)}));
  QM_TRY(transaction.commit());
  return true;
}

std::expected<void, StoreError> delete_sync_device(ClipDatabase& store, std::string_view device_id) {
  auto locked = store.lock();
  QM_TRY(run_changes(locked.db(), "DELETE FROM sync_devices WHERE id = ?1", {SqlValue::text(std::string(device_id))}));
  return {};
}

std::expected<void, StoreError> set_sync_device_relay(ClipDatabase& store, std::string_view device_id,
                                                      std::string_view relay_url) {
  auto locked = store.lock();
  QM_TRY(run_changes(locked.db(), "UPDATE sync_devices SET relay_url = ?2 WHERE id = ?1",
                     {SqlValue::text(std::string(device_id)), SqlValue::text(std::string(relay_url))}));
  return {};
}

std::expected<void, StoreError> mark_sync_device_seen(ClipDatabase& store, std::string_view device_id,
                                                      std::int64_t at_ms) {
  auto locked = store.lock();
  QM_TRY(run_changes(locked.db(), "UPDATE sync_devices SET last_seen = ?2 WHERE id = ?1",
                     {SqlValue::text(std::string(device_id)), SqlValue::integer(at_ms)}));
  return {};
}

std::expected<bool, StoreError> rename_sync_device(ClipDatabase& store, std::string_view device_id,
                                                   std::string_view name) {
  QM_ASSIGN_OR_RETURN(auto devices, sync_devices_list(store));
  auto row = std::find_if(devices.begin(), devices.end(), [&](const PairedDevice& d) { return d.id == device_id; });
  if (row == devices.end()) return false;
  QM_ASSIGN_OR_RETURN(auto shown, shown_json(Shown{std::string(name), row->shown.os}));
  QM_ASSIGN_OR_RETURN(auto sealed, store.cipher().encrypt(shown));
  auto locked = store.lock();
  QM_TRY(run_changes(locked.db(), "UPDATE sync_devices SET shown = ?2 WHERE id = ?1",
                     {SqlValue::text(std::string(device_id)), SqlValue::blob(std::move(sealed))}));
  return true;
}

std::expected<void, StoreError> keep_sync_device_wake(ClipDatabase& store, std::string_view device_id,
                                                      const std::optional<std::pair<std::string, std::string>>& wake) {
  const SqlValue id = SqlValue::text(std::string(device_id));
  std::vector<WakeRow> rows;
  {
    auto locked = store.lock();
    QM_ASSIGN_OR_RETURN(rows, query_rows(locked.db(),
                                         "SELECT id, wake_id, wake_secret FROM sync_devices WHERE id = ?1 "
                                         "AND wake_id IS NOT NULL",
                                         {id}, read_wake_row));
  }
  std::optional<std::pair<std::string, std::string>> stored;
  if (!rows.empty()) {
    std::string secret;
    if (rows[0].sealed) {
      QM_ASSIGN_OR_RETURN(secret, store.cipher().decrypt_text(*rows[0].sealed));
    } else if (rows[0].clear) {
      secret = *rows[0].clear;
    }
    stored.emplace(rows[0].wake_id, std::move(secret));
  }
  if (stored == wake) return {};
  SqlValue wake_id = SqlValue::null();
  SqlValue sealed = SqlValue::null();
  if (wake) {
    QM_ASSIGN_OR_RETURN(auto secret, store.cipher().encrypt_text(wake->second));
    wake_id = SqlValue::text(wake->first);
    sealed = SqlValue::blob(std::move(secret));
  } else if (!stored) {
    return {};
  }
  auto locked = store.lock();
  QM_TRY(run_changes(locked.db(), "UPDATE sync_devices SET wake_id = ?2, wake_secret = ?3 WHERE id = ?1",
                     {id, std::move(wake_id), std::move(sealed)}));
  return {};
}

std::expected<void, StoreError> save_sync_identity(ClipDatabase& store, const SyncIdentity& identity) {
  QM_ASSIGN_OR_RETURN(auto sealed, seal_secrets(store.cipher(), identity));
  auto locked = store.lock();
  QM_TRY(run_changes(
      locked.db(), kWriteIdentity,
      {SqlValue::text(identity.device_id), std::move(sealed.private_key), std::move(sealed.endpoint_secret)}));
  return {};
}

}  // namespace qm
