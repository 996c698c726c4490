#include "platform/keyring/secret_service_keyring.h"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <mutex>

#include <libsecret/secret.h>

#include "base/utf8.h"
#include "base/expected_macros.h"

namespace qm::platform {

namespace {

namespace fs = std::filesystem;

constexpr const char* kSecretServiceName = "org.freedesktop.secrets";
constexpr const char* kFolderAttribute = "data-folder";

// libsecret's sync calls each run a main loop of their own; one at a time keeps the shared
// service proxy out of two loops at once.
std::mutex& keyring_mutex() {
  static std::mutex mutex;
  return mutex;
}

const SecretSchema* seal_schema() {
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = "app.quillmere.DataProtection";
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = SecretSchemaAttribute{kFolderAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &schema;
}

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using Owned = std::unique_ptr<T, ObjectUnref>;

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using OwnedError = std::unique_ptr<GError, ErrorFree>;

struct TableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};

struct ValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using OwnedValue = std::unique_ptr<SecretValue, ValueUnref>;

// A list of object references, as the search and the collection list hand them over.
struct ObjectList {
  GList* list = nullptr;
  ~ObjectList() { g_list_free_full(list, g_object_unref); }
};

// The error's own words, without the remote error's name that GDBus puts before them.
KeyringFailure failure_of(GError* error) {
  if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED)) return {KeyringFailure::Kind::kLocked, {}};
  g_dbus_error_strip_remote_error(error);
  if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED))
    return {KeyringFailure::Kind::kDenied, error->message};
  return {KeyringFailure::Kind::kFailed, error->message};
}

// Whether the environment names a session bus, as GDBus finds one (its address, else the per-user
// bus socket), without falling back on launching a bus of its own.
bool session_bus_named() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  struct stat st {};
  return ::stat((fs::path(runtime) / "bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// One boolean or string-list answer of the bus itself.
GVariant* ask_bus(GDBusConnection* bus, const char* method, GVariant* args, const char* type, GError** error) {
  return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                     method, args, G_VARIANT_TYPE(type), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, error);
}

std::expected<bool, std::string> bus_offers_secret_service(GDBusConnection* bus) {
  GError* raw = nullptr;
  GVariant* owned = ask_bus(bus, "NameHasOwner", g_variant_new("(s)", kSecretServiceName), "(b)", &raw);
  if (!owned) return std::unexpected(OwnedError(raw)->message);
  gboolean has_owner = FALSE;
  g_variant_get(owned, "(b)", &has_owner);
  g_variant_unref(owned);
  if (has_owner) return true;
  GVariant* names = ask_bus(bus, "ListActivatableNames", nullptr, "(as)", &raw);
  if (!names) return std::unexpected(OwnedError(raw)->message);
  GVariantIter* iter = nullptr;
  g_variant_get(names, "(as)", &iter);
  bool activatable = false;
  const gchar* name = nullptr;
  while (g_variant_iter_loop(iter, "&s", &name))
    if (g_strcmp0(name, kSecretServiceName) == 0) activatable = true;
  g_variant_iter_free(iter);
  g_variant_unref(names);
  return activatable;
}

// A proxy of its own for each request rather than libsecret's shared one: a proxy made inside a
// sync call hears of no change after it (its signals go to that call's loop), so a shared one
// would keep answering a keyring locked or unlocked since as it was.
std::expected<Owned<SecretService>, KeyringFailure> connect_service() {
  GError* raw = nullptr;
  SecretService* service =
      secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, &raw);
  if (!service) return std::unexpected(failure_of(OwnedError(raw).get()));
  return Owned<SecretService>(service);
}

// The default keyring, unlocked, to keep a new secret in.
std::expected<Owned<SecretCollection>, KeyringFailure> default_keyring(SecretService* service) {
  GError* raw = nullptr;
  SecretCollection* collection =
      secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &raw);
  if (raw) return std::unexpected(failure_of(OwnedError(raw).get()));
  if (!collection) return std::unexpected(KeyringFailure{KeyringFailure::Kind::kAbsent, {}});
  Owned<SecretCollection> owned(collection);
  if (secret_collection_get_locked(collection)) return std::unexpected(KeyringFailure{KeyringFailure::Kind::kLocked, {}});
  return owned;
}

std::expected<void, KeyringFailure> keyring_whole(SecretService* service) {
  GError* raw = nullptr;
  if (!secret_service_load_collections_sync(service, nullptr, &raw))
    return std::unexpected(failure_of(OwnedError(raw).get()));
  ObjectList collections{secret_service_get_collections(service)};
  for (GList* c = collections.list; c; c = c->next)
    if (secret_collection_get_locked(static_cast<SecretCollection*>(c->data)))
      return std::unexpected(KeyringFailure{KeyringFailure::Kind::kLocked, {}});
  QM_TRY(default_keyring(service));
  return {};
}

struct Found {
  std::vector<MasterKey> secrets;
  bool locked = false;  // an item of the folder is in a locked keyring
};

std::expected<Found, KeyringFailure> search_secrets(SecretService* service, GHashTable* attributes) {
  GError* raw = nullptr;
  ObjectList items{secret_service_search_sync(service, seal_schema(), attributes,
                                              static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS),
                                              nullptr, &raw)};
  if (raw) return std::unexpected(failure_of(OwnedError(raw).get()));
  Found found;
  for (GList* i = items.list; i; i = i->next) {
    auto* item = static_cast<SecretItem*>(i->data);
    if (secret_item_get_locked(item)) {
      found.locked = true;
      continue;
    }
    OwnedValue value(secret_item_get_secret(item));
    if (!value) continue;
    gsize size = 0;
    const gchar* bytes = secret_value_get(value.get(), &size);
    if (size != MasterKey::kSize) continue;  // not a secret of ours: as if there were none
    MasterKey secret;
    std::copy(bytes, bytes + size, secret.bytes.begin());
    found.secrets.push_back(secret);
  }
  return found;
}

std::unique_ptr<GHashTable, TableUnref> folder_attributes(const std::string& folder) {
  return std::unique_ptr<GHashTable, TableUnref>(
      secret_attributes_build(seal_schema(), kFolderAttribute, folder.c_str(), nullptr));
}

}  // namespace

std::expected<SecretServiceKeyring, std::string> SecretServiceKeyring::open(const fs::path& data_dir) {
  std::error_code ec;
  fs::path folder = fs::absolute(data_dir, ec).lexically_normal();
  if (ec) return std::unexpected("the data folder's path cannot be made absolute: " + ec.message());
  if (!folder.has_filename()) folder = folder.parent_path();
  // The item's attributes are text on the bus.
  if (utf8_error(folder.native())) return std::unexpected("the data folder's path is not UTF-8 text");
  if (!session_bus_named()) return std::unexpected("no session bus");

  std::lock_guard lock(keyring_mutex());
  GError* raw = nullptr;
  Owned<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  if (!bus) return std::unexpected(std::string("the session bus cannot be reached: ") + OwnedError(raw)->message);
  QM_ASSIGN_OR_RETURN(const bool offered, bus_offers_secret_service(bus.get()),
                      [](const std::string& error) { return "the session bus does not answer: " + error; });
  if (!offered) return std::unexpected("the session bus offers no Secret Service");
  QM_TRY(connect_service(),
         [](const KeyringFailure& failure) { return "the Secret Service cannot be reached: " + failure.message; });
  return SecretServiceKeyring(folder.string());
}

std::expected<std::vector<MasterKey>, KeyringFailure> SecretServiceKeyring::find_secrets() const {
  std::lock_guard lock(keyring_mutex());
  QM_ASSIGN_OR_RETURN(auto service, connect_service());
  QM_ASSIGN_OR_RETURN(auto found, search_secrets(service.get(), folder_attributes(folder_).get()));
  if (!found.secrets.empty()) return std::move(found.secrets);
  if (found.locked) return std::unexpected(KeyringFailure{KeyringFailure::Kind::kLocked, {}});
  QM_TRY(keyring_whole(service.get()));
  return std::unexpected(KeyringFailure{KeyringFailure::Kind::kNoSecret, {}});
}

std::expected<void, KeyringFailure> SecretServiceKeyring::whole() const {
  std::lock_guard lock(keyring_mutex());
  QM_ASSIGN_OR_RETURN(auto service, connect_service());
  return keyring_whole(service.get());
}

std::expected<MasterKey, KeyringFailure> SecretServiceKeyring::find_or_make_secret() const {
  std::lock_guard lock(keyring_mutex());
  QM_ASSIGN_OR_RETURN(auto service, connect_service());
  auto attributes = folder_attributes(folder_);
  QM_ASSIGN_OR_RETURN(auto found, search_secrets(service.get(), attributes.get()));
  if (!found.secrets.empty()) return found.secrets.front();
  // A second secret while the first is locked away would seal the key anew for nothing.
  if (found.locked) return std::unexpected(KeyringFailure{KeyringFailure::Kind::kLocked, {}});

  QM_ASSIGN_OR_RETURN(auto keyring, default_keyring(service.get()));
  MasterKey secret = MasterKey::random();
  OwnedValue value(secret_value_new(reinterpret_cast<const gchar*>(secret.bytes.data()), MasterKey::kSize,
                                    "application/octet-stream"));
  const std::string label = "Quillmere data protection (" + folder_ + ")";
  GError* raw = nullptr;
  // Replacing: an item of this folder whose content is no secret of ours seals nothing.
  Owned<SecretItem> item(secret_item_create_sync(keyring.get(), seal_schema(), attributes.get(), label.c_str(),
                                                 value.get(), SECRET_ITEM_CREATE_REPLACE, nullptr, &raw));
  if (!item) return std::unexpected(failure_of(OwnedError(raw).get()));
  return secret;
}

}  // namespace qm::platform
