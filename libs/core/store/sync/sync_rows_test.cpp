#include <gtest/gtest.h>

#include "core/crypto/master_key.h"
#include "core/store/db/connection.h"
#include "core/store/sync/sync_rows.h"
#include "core/store/testing/open_store.h"

namespace qm {
namespace {

Bytes key_bytes(std::uint8_t fill, std::size_t size = 32) { return Bytes(size, fill); }

std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

class SyncRowsTest : public ::testing::Test {
 protected:
  Bytes sealed_shown(std::string_view json) { return *f.cipher().encrypt_text(json); }

  void add_device(std::string_view id, std::int64_t paired_at, SqlValue shown, Bytes public_key,
                  SqlValue last_seen = SqlValue::null(), std::int64_t kind = 0) {
    f.exec(
        "INSERT INTO sync_devices (id, public_key, shown, kind, paired_at, last_seen, endpoint_id, relay_url) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        {SqlValue::text(std::string(id)), SqlValue::blob(std::move(public_key)), std::move(shown),
         SqlValue::integer(kind), SqlValue::integer(paired_at), std::move(last_seen),
         SqlValue::text("ep-" + std::string(id)), SqlValue::null()});
  }

  testing::OpenStore f;
};

TEST_F(SyncRowsTest, ListsDevicesByPairingTimeThenId) {
  auto shown = [&](std::string_view name) {
    return SqlValue::blob(sealed_shown(R"({"name":")" + std::string(name) + R"(","os":"Windows"})"));
  };
  add_device("c", 200, shown("late"), key_bytes(3), SqlValue::integer(-1), 1);
  add_device("b", 100, shown("second"), key_bytes(2));
  add_device("a", 100, shown("first"), key_bytes(1), SqlValue::integer(5000));

  auto devices = sync_devices_list(f.store());
  ASSERT_TRUE(devices) << devices.error().text();
  ASSERT_EQ(devices->size(), 3u);
  EXPECT_EQ((*devices)[0].id, "a");
  EXPECT_EQ((*devices)[1].id, "b");
  EXPECT_EQ((*devices)[2].id, "c");
  EXPECT_EQ((*devices)[0].shown, (Shown{"first", "Windows"}));
  EXPECT_EQ((*devices)[0].public_key[0], 1);
  EXPECT_EQ((*devices)[0].last_seen, SyncTime{std::chrono::milliseconds{5000}});
  EXPECT_FALSE((*devices)[1].last_seen);
  EXPECT_EQ((*devices)[1].endpoint_id, "ep-b");
  EXPECT_FALSE((*devices)[1].relay_url);
  EXPECT_FALSE((*devices)[1].kind_flag);
  EXPECT_TRUE((*devices)[2].kind_flag);
}

TEST_F(SyncRowsTest, ReadsShownAsObjectOrPair) {
  add_device("a", 1, SqlValue::blob(sealed_shown(R"({"os":"Linux","extra":1,"name":"Desk"})")), key_bytes(1));
  add_device("b", 2, SqlValue::blob(sealed_shown(R"(["Phone","Android"])")), key_bytes(2));
  auto devices = sync_devices_list(f.store());
  ASSERT_TRUE(devices) << devices.error().text();
  ASSERT_EQ(devices->size(), 2u);
  EXPECT_EQ((*devices)[0].shown, (Shown{"Desk", "Linux"}));
  EXPECT_EQ((*devices)[1].shown, (Shown{"Phone", "Android"}));
}

TEST_F(SyncRowsTest, OneUnreadableDeviceFailsTheWholeList) {
  ContentCipher other(MasterKey::random());
  struct Case {
    const char* what;
    SqlValue shown;
    Bytes key;
    std::int64_t paired_at;
    std::string error;
  };
  std::vector<Case> cases;
  cases.push_back({"sealed under another key", SqlValue::blob(*other.encrypt_text(R"({"name":"a","os":"b"})")),
                   key_bytes(1), 1, "crypto: authentication failed"});
  cases.push_back({"short public key", SqlValue::blob(sealed_shown(R"({"name":"a","os":"b"})")), key_bytes(1, 31), 1,
                   "database: a sync key has the wrong length"});
  cases.push_back({"time beyond year 9999", SqlValue::blob(sealed_shown(R"({"name":"a","os":"b"})")), key_bytes(1),
                   300'000'000'000'000, "database: a sync time is out of range"});
  cases.push_back({"missing os", SqlValue::blob(sealed_shown(R"({"name":"a"})")), key_bytes(1), 1,
                   "database: missing field `os` at line 1 column 12"});
  cases.push_back({"name twice", SqlValue::blob(sealed_shown(R"({"name":"a","name":"b","os":"c"})")), key_bytes(1), 1,
                   "database: duplicate field `name` at line 1 column 18"});
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    f.exec("DELETE FROM sync_devices");
    add_device("good", 0, SqlValue::blob(sealed_shown(R"({"name":"g","os":"o"})")), key_bytes(9));
    add_device("bad", c.paired_at, std::move(c.shown), std::move(c.key));
    auto devices = sync_devices_list(f.store());
    ASSERT_FALSE(devices);
    EXPECT_EQ(devices.error().text(), c.error);
  }
}

TEST(SyncTime, ConvertsWithFloorDivisionWithinTheYearsOneTo9999) {
  using std::chrono::milliseconds;
  auto at = sync_time_from_ms(-1);
  ASSERT_TRUE(at);
  EXPECT_EQ(format_utc(at->time_since_epoch().count(), "%Y-%m-%d %H:%M:%S"), "1969-12-31 23:59:59");
  auto day = std::chrono::floor<std::chrono::days>(*at);
  EXPECT_EQ((*at - day).count(), 86'399'999);

  struct Case {
    std::int64_t ms;
    bool ok;
  };
  const Case cases[] = {
      {-62'135'596'800'000, true},   // 0001-01-01 00:00:00
      {-62'135'596'800'001, false},  // the millisecond before
      {253'402'300'799'999, true},   // 9999-12-31 23:59:59.999
      {253'402'300'800'000, false},  // 10000-01-01
      {INT64_MIN, false},           {INT64_MAX, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ms);
    auto t = sync_time_from_ms(c.ms);
    EXPECT_EQ(t.has_value(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(t.error().text(), "database: a sync time is out of range");
    }
  }
}

TEST(SyncKey, OnlyThirtyTwoBytesMakeAKey) {
  for (std::size_t size : {0u, 31u, 33u, 61u}) {
    auto key = sync_key_from_bytes(key_bytes(7, size));
    ASSERT_FALSE(key) << size;
    EXPECT_EQ(key.error().text(), "database: a sync key has the wrong length");
  }
  auto key = sync_key_from_bytes(key_bytes(7));
  ASSERT_TRUE(key);
  EXPECT_EQ((*key)[31], 7);
}

TEST(ShownJson, WritesNameThenOsCompactWithUtf8AsIs) {
  auto json = shown_json({"Jürgens \"Laptop\"", "Windows 11"});
  ASSERT_TRUE(json);
  EXPECT_EQ(text_of(*json), R"({"name":"Jürgens \"Laptop\"","os":"Windows 11"})");
}

TEST_F(SyncRowsTest, WakeSecretsInClearAreReturnedAndSealedInPlace) {
  auto shown = [&] { return SqlValue::blob(sealed_shown(R"({"name":"n","os":"o"})")); };
  add_device("clear", 1, shown(), key_bytes(1));
  add_device("sealed", 2, shown(), key_bytes(2));
  add_device("no-handle", 3, shown(), key_bytes(3));
  f.exec("UPDATE sync_devices SET wake_id = 'w1', wake_secret = 'old secret' WHERE id = 'clear'");
  f.exec("UPDATE sync_devices SET wake_id = 'w2', wake_secret = ? WHERE id = 'sealed'",
         {SqlValue::blob(*f.cipher().encrypt_text("kept secret"))});
  f.exec("UPDATE sync_devices SET wake_secret = 'orphan' WHERE id = 'no-handle'");

  auto credentials = wake_credentials(f.store());
  ASSERT_TRUE(credentials) << credentials.error().text();
  std::map<std::string, std::pair<std::string, std::string>> by_device;
  for (auto& c : *credentials) by_device[c.device_id] = {c.wake_id, c.wake_secret};
  EXPECT_EQ(by_device.size(), 2u);
  EXPECT_EQ(by_device["clear"], (std::pair<std::string, std::string>{"w1", "old secret"}));
  EXPECT_EQ(by_device["sealed"], (std::pair<std::string, std::string>{"w2", "kept secret"}));

  EXPECT_EQ(f.integer("SELECT typeof(wake_secret) = 'blob' FROM sync_devices WHERE id = 'clear'"), 1);
  auto again = wake_credentials(f.store());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->size(), 2u);
  for (auto& c : *again) {
    if (c.device_id == "clear") {
      EXPECT_EQ(c.wake_secret, "old secret");
    }
  }
}

TEST_F(SyncRowsTest, WakeSecretSealedUnderAnotherKeyFails) {
  ContentCipher other(MasterKey::random());
  add_device("a", 1, SqlValue::blob(sealed_shown(R"({"name":"n","os":"o"})")), key_bytes(1));
  f.exec("UPDATE sync_devices SET wake_id = 'w', wake_secret = ? WHERE id = 'a'",
         {SqlValue::blob(*other.encrypt_text("s"))});
  auto credentials = wake_credentials(f.store());
  ASSERT_FALSE(credentials);
  EXPECT_EQ(credentials.error().text(), "crypto: authentication failed");
}

class SyncIdentityTest : public SyncRowsTest {
 protected:
  Bytes stored(std::string_view column) {
    auto locked = f.store().lock();
    auto s = locked.db().prepare("SELECT " + std::string(column) + " FROM sync_identity WHERE id = 1");
    EXPECT_TRUE(s && *s->step());
    auto blob = s->opt_blob(0);
    if (!blob || !*blob) return {};
    return Bytes((*blob)->begin(), (*blob)->end());
  }
};

TEST_F(SyncIdentityTest, NoneBeforeOneIsSaved) {
  auto identity = sync_identity(f.store());
  ASSERT_TRUE(identity);
  EXPECT_FALSE(*identity);
}

TEST_F(SyncIdentityTest, SavedSecretsAreSealedAndReadBack) {
  SyncIdentity identity{"device-1", *sync_key_from_bytes(key_bytes(0xAA)), *sync_key_from_bytes(key_bytes(0xBB))};
  ASSERT_TRUE(save_sync_identity(f.store(), identity));

  for (auto [column, fill] : {std::pair{"private_key", 0xAA}, std::pair{"endpoint_secret", 0xBB}}) {
    SCOPED_TRACE(column);
    Bytes blob = stored(column);
    EXPECT_EQ(blob.size(), 32u + ContentCipher::kOverhead);
    EXPECT_EQ(std::search(blob.begin(), blob.end(), key_bytes(fill, 8).begin(), key_bytes(fill, 8).end()), blob.end());
    EXPECT_EQ(*f.cipher().decrypt(blob), key_bytes(fill));
  }
  auto read = sync_identity(f.store());
  ASSERT_TRUE(read && *read);
  EXPECT_EQ((*read)->device_id, "device-1");
  EXPECT_EQ((*read)->private_key, identity.private_key);
  EXPECT_EQ((*read)->endpoint_secret, identity.endpoint_secret);

  // Saving again replaces the row; a missing endpoint secret stays NULL.
  identity.endpoint_secret.reset();
  ASSERT_TRUE(save_sync_identity(f.store(), identity));
  EXPECT_EQ(f.integer("SELECT COUNT(*) FROM sync_identity"), 1);
  EXPECT_EQ(f.integer("SELECT endpoint_secret IS NULL FROM sync_identity"), 1);
}

// Older versions wrote the private key and endpoint secret as bare 32-byte keys.
TEST_F(SyncIdentityTest, SyncIdentitySecretsStoredInClearAreSealedInPlace) {
  struct Case {
    const char* what;
    SqlValue private_key;
    SqlValue endpoint_secret;
  };
  const Case cases[] = {
      {"both clear", SqlValue::blob(key_bytes(0x11)), SqlValue::blob(key_bytes(0x22))},
      {"key clear, no secret", SqlValue::blob(key_bytes(0x11)), SqlValue::null()},
      {"key sealed, secret clear", SqlValue::blob(*f.cipher().encrypt(key_bytes(0x11))),
       SqlValue::blob(key_bytes(0x22))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    f.exec("DELETE FROM sync_identity");
    f.exec("INSERT INTO sync_identity (id, device_id, private_key, endpoint_secret) VALUES (1, 'dev', ?, ?)",
           {c.private_key, c.endpoint_secret});
    bool has_secret = !std::holds_alternative<SqlValue::Null>(c.endpoint_secret.value);

    auto read = sync_identity(f.store());
    ASSERT_TRUE(read && *read) << (read ? "none" : read.error().text());
    EXPECT_EQ((*read)->private_key, *sync_key_from_bytes(key_bytes(0x11)));
    EXPECT_EQ((*read)->endpoint_secret.has_value(), has_secret);

    EXPECT_EQ(*f.cipher().decrypt(stored("private_key")), key_bytes(0x11));
    if (has_secret) {
      EXPECT_EQ(*f.cipher().decrypt(stored("endpoint_secret")), key_bytes(0x22));
    } else {
      EXPECT_EQ(f.integer("SELECT endpoint_secret IS NULL FROM sync_identity"), 1);
    }

    auto again = sync_identity(f.store());
    ASSERT_TRUE(again && *again);
    EXPECT_EQ((*again)->private_key, (*read)->private_key);
    EXPECT_EQ((*again)->endpoint_secret, (*read)->endpoint_secret);
  }
}

TEST_F(SyncIdentityTest, SecretOfAnotherLengthOrKeyFails) {
  ContentCipher other(MasterKey::random());
  struct Case {
    const char* what;
    SqlValue private_key;
    std::string error;
  };
  const Case cases[] = {
      {"sealed 31 bytes", SqlValue::blob(*f.cipher().encrypt(key_bytes(1, 31))),
       "database: a sync key has the wrong length"},
      {"sealed under another key", SqlValue::blob(*other.encrypt(key_bytes(1))), "crypto: authentication failed"},
      {"too short to be anything", SqlValue::blob(key_bytes(1, 20)), "crypto: content blob is truncated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    f.exec("DELETE FROM sync_identity");
    f.exec("INSERT INTO sync_identity (id, device_id, private_key) VALUES (1, 'dev', ?)", {c.private_key});
    auto read = sync_identity(f.store());
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().text(), c.error);
  }
}

}  // namespace
}  // namespace qm
