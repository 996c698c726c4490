// Against a real Secret Service: one private session bus with a keyring daemon of its own for
// this process (libsecret stays on the bus it first met), unlocked by the test's password. Each
// test seals for data folders of its own, so tests never see each other's keyring items.

#define SECRET_API_SUBJECT_TO_CHANGE 1
#include <libsecret/secret.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_protect.h"
#include "platform/keyring/keyring_data_protection.h"
#include "platform/keyring/secret_service_keyring.h"
#include "platform/data_protection/system_data_protection.h"
#include "testing/private_keyring.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTestPassword = "keyring test password";

// The item as other programs (a keyring manager) see it.
const SecretSchema* stored_schema() {
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = "app.quillmere.DataProtection";
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = SecretSchemaAttribute{"data-folder", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &schema;
}

struct ServiceUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};

std::unique_ptr<SecretService, ServiceUnref> fresh_service() {
  return std::unique_ptr<SecretService, ServiceUnref>(
      secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, nullptr));
}

std::unique_ptr<SecretCollection, ServiceUnref> default_collection(SecretService* service) {
  return std::unique_ptr<SecretCollection, ServiceUnref>(secret_collection_for_alias_sync(
      service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, nullptr));
}

void lock_default_keyring() {
  auto service = fresh_service();
  auto collection = default_collection(service.get());
  ASSERT_TRUE(collection);
  GList* objects = g_list_append(nullptr, collection.get());
  GError* error = nullptr;
  secret_service_lock_sync(service.get(), objects, nullptr, nullptr, &error);
  g_list_free(objects);
  ASSERT_EQ(error, nullptr) << error->message;
}

// As a login would: the daemon's own interface takes the password without a prompt.
void unlock_default_keyring() {
  auto service = fresh_service();
  auto collection = default_collection(service.get());
  ASSERT_TRUE(collection);
  SecretValue* password = secret_value_new(kTestPassword, -1, "text/plain");
  GVariant* secret = secret_service_encode_dbus_secret(service.get(), password);
  secret_value_unref(password);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      g_dbus_proxy_get_connection(G_DBUS_PROXY(service.get())), "org.freedesktop.secrets", "/org/freedesktop/secrets",
      "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
      g_variant_new("(o@(oayays))", g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection.get())), secret), nullptr,
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  ASSERT_NE(reply, nullptr) << error->message;
  g_variant_unref(reply);
}

void delete_item(const std::string& folder) {
  GError* error = nullptr;
  EXPECT_TRUE(secret_password_clear_sync(stored_schema(), nullptr, &error, "data-folder", folder.c_str(), nullptr));
  EXPECT_EQ(error, nullptr);
}

bool unreadable_with(const std::expected<Bytes, PlatformError>& result, std::int32_t code) {
  if (result) return false;
  const auto* call = std::get_if<PlatformError::Win32>(&result.error().kind);
  return call && call->call == "CryptUnprotectData" && call->code == code && is_unreadable_wrapped_data(result.error());
}

constexpr auto kInvalidData = static_cast<std::int32_t>(0x8007000Du);
constexpr auto kBadKeyState = static_cast<std::int32_t>(0x8009000Bu);

class KeyringDataProtectionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = new testing::TempDir;
    keyring_ = new testing::PrivateKeyring(home_->path(), {.password = kTestPassword});
    setenv("DBUS_SESSION_BUS_ADDRESS", keyring_->bus_address().c_str(), 1);
  }

  static void TearDownTestSuite() {
    // This process keeps its connection to the bus: the bus's end must not end the process.
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
      g_dbus_connection_set_exit_on_close(bus, FALSE);
      g_object_unref(bus);
    }
    delete keyring_;
    delete home_;
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }

  void SetUp() override { ASSERT_EQ(keyring_->error(), ""); }

  fs::path folder(const std::string& name) const { return dirs_.path() / name / "Quillmere"; }

  // A start's data protection for `data_dir`, through the keyring.
  std::unique_ptr<KeyringDataProtection> protection(const fs::path& data_dir) const {
    auto keyring = SecretServiceKeyring::open(data_dir);
    EXPECT_TRUE(keyring) << keyring.error();
    if (!keyring) return nullptr;
    return std::make_unique<KeyringDataProtection>(std::move(*keyring), file_seal_);
  }

  std::expected<std::vector<MasterKey>, KeyringFailure> secrets_of(const fs::path& data_dir) const {
    return SecretServiceKeyring::open(data_dir)->find_secrets();
  }

  fs::path file_seal_secret() const { return desktop_.root() / "users" / desktop_.current_user() / "protect.secret"; }

  static testing::TempDir* home_;
  static testing::PrivateKeyring* keyring_;

  testing::TempEnv env_;
  testing::TempDir dirs_;
  os::Desktop desktop_;
  std::shared_ptr<const DataProtection> file_seal_ = std::make_shared<SystemDataProtection>(desktop_.protect());
};

testing::TempDir* KeyringDataProtectionTest::home_ = nullptr;
testing::PrivateKeyring* KeyringDataProtectionTest::keyring_ = nullptr;

TEST_F(KeyringDataProtectionTest, SealsThroughTheKeyringAndUnsealsAtTheNextStart) {
  const Bytes key(32, 0x5a);
  auto first = protection(folder("a"));
  ASSERT_TRUE(first);
  auto sealed = first->dpapi_protect(key);
  ASSERT_TRUE(sealed) << platform_error_text(sealed.error());
  EXPECT_TRUE(KeyringDataProtection::sealed_by_keyring(*sealed));
  EXPECT_EQ(sealed->size(), 4 + 29 + key.size());
  EXPECT_FALSE(fs::exists(file_seal_secret()));

  auto next = protection(folder("a"));
  ASSERT_TRUE(next);
  auto back = next->dpapi_unprotect(*sealed);
  ASSERT_TRUE(back) << platform_error_text(back.error());
  EXPECT_EQ(*back, key);

  // One secret per data folder, kept under its absolute path: sealing again reuses it.
  ASSERT_TRUE(next->dpapi_protect(key));
  auto secrets = secrets_of(folder("a"));
  ASSERT_TRUE(secrets);
  EXPECT_EQ(secrets->size(), 1u);
  for (const fs::path& spelled : {folder("a") / "", folder("a") / ".." / "Quillmere"})
    EXPECT_EQ(SecretServiceKeyring::open(spelled)->folder(), folder("a").string()) << spelled;
}

TEST_F(KeyringDataProtectionTest, KeysSealedByTheEarlierSealStillUnseal) {
  const Bytes key(32, 7);
  auto old = file_seal_->dpapi_protect(key);
  ASSERT_TRUE(old);
  EXPECT_FALSE(KeyringDataProtection::sealed_by_keyring(*old));
  auto keyring = protection(folder("a"));
  ASSERT_TRUE(keyring);
  EXPECT_EQ(keyring->dpapi_unprotect(*old).value(), key);
  // Reading made no secret in the keyring; what the earlier seal rejects stays its answer.
  ASSERT_FALSE(secrets_of(folder("a")));
  EXPECT_EQ(secrets_of(folder("a")).error().kind, KeyringFailure::Kind::kNoSecret);
  EXPECT_TRUE(unreadable_with(keyring->dpapi_unprotect(Bytes{1, 2, 3}), kInvalidData));
}

TEST_F(KeyringDataProtectionTest, BlobsNoSecretCanOpenAreUnreadableData) {
  const Bytes key(32, 9);
  auto own = protection(folder("own"));
  ASSERT_TRUE(own);
  const Bytes sealed = own->dpapi_protect(key).value();
  auto other = protection(folder("other"));
  ASSERT_TRUE(other);
  ASSERT_TRUE(other->dpapi_protect(key));  // a secret of its own
  auto empty = protection(folder("empty"));
  ASSERT_TRUE(empty);

  Bytes damaged = sealed;
  damaged.back() ^= 1;
  const Bytes truncated(sealed.begin(), sealed.begin() + 10);
  struct Case {
    const char* name;
    const KeyringDataProtection* protection;
    Bytes blob;
    std::int32_t code;
  } cases[] = {
      {"damaged", own.get(), damaged, kInvalidData},
      {"truncated", own.get(), truncated, kInvalidData},
      {"sealed for another folder", other.get(), sealed, kInvalidData},
      {"for a folder without a secret", empty.get(), sealed, kBadKeyState},
  };
  for (const auto& c : cases) EXPECT_TRUE(unreadable_with(c.protection->dpapi_unprotect(c.blob), c.code)) << c.name;

  delete_item(folder("own").string());
  EXPECT_TRUE(unreadable_with(own->dpapi_unprotect(sealed), kBadKeyState));
}

TEST_F(KeyringDataProtectionTest, ALockedKeyringFailsWithoutTakingTheDataForUnreadable) {
  const Bytes key(32, 3);
  auto sealer = protection(folder("a"));
  ASSERT_TRUE(sealer);
  const Bytes sealed = sealer->dpapi_protect(key).value();
  auto fresh = protection(folder("b"));
  ASSERT_TRUE(fresh);

  lock_default_keyring();
  std::unique_ptr<void, std::function<void(void*)>> unlock_after(this, [](void*) { unlock_default_keyring(); });
  auto read = sealer->dpapi_unprotect(sealed);
  ASSERT_FALSE(read);
  EXPECT_EQ(platform_error_text(read.error()), "the session keyring is locked");
  EXPECT_FALSE(is_unreadable_wrapped_data(read.error()));
  for (const auto* p : {sealer.get(), fresh.get()}) {
    auto made = p->dpapi_protect(key);
    ASSERT_FALSE(made);
    EXPECT_EQ(platform_error_text(made.error()), "the session keyring is locked");
  }
  EXPECT_FALSE(secrets_of(folder("b")));

  unlock_after.reset();
  EXPECT_EQ(sealer->dpapi_unprotect(sealed).value(), key);
}

TEST_F(KeyringDataProtectionTest, WithoutAKeyringTheEarlierSealSealsAndKeyringBlobsAreUnreachable) {
  const Bytes key(32, 4);
  KeyringDataProtection without("no session bus", file_seal_);
  auto sealed = without.dpapi_protect(key);
  ASSERT_TRUE(sealed);
  EXPECT_FALSE(KeyringDataProtection::sealed_by_keyring(*sealed));
  EXPECT_EQ(file_seal_->dpapi_unprotect(*sealed).value(), key);
  EXPECT_EQ(without.dpapi_unprotect(*sealed).value(), key);

  auto keyring = protection(folder("a"));
  ASSERT_TRUE(keyring);
  auto refused = without.dpapi_unprotect(keyring->dpapi_protect(key).value());
  ASSERT_FALSE(refused);
  EXPECT_EQ(platform_error_text(refused.error()),
            "it is sealed by the session keyring, which this session does not reach (no session bus)");
  EXPECT_FALSE(is_unreadable_wrapped_data(refused.error()));
}

TEST_F(KeyringDataProtectionTest, OpenNamesWhyThereIsNoKeyring) {
  const std::string bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string old_runtime = runtime ? runtime : "";
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  setenv("XDG_RUNTIME_DIR", dirs_.path().c_str(), 1);  // a runtime folder without a bus socket
  auto no_bus = SecretServiceKeyring::open(folder("a"));
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
  if (runtime) setenv("XDG_RUNTIME_DIR", old_runtime.c_str(), 1);
  else unsetenv("XDG_RUNTIME_DIR");
  ASSERT_FALSE(no_bus);
  EXPECT_EQ(no_bus.error(), "no session bus");

  auto not_text = SecretServiceKeyring::open(dirs_.path() / "\xff\xfe" / "Quillmere");
  ASSERT_FALSE(not_text);
  EXPECT_EQ(not_text.error(), "the data folder's path is not UTF-8 text");
}

}  // namespace
}  // namespace qm::platform
