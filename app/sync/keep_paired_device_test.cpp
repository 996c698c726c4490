#include "app/sync/keep_paired_device.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/shell/headless_shell.h"
#include "core/store/testing/open_store.h"
#include "testing/log_capture.h"

namespace qm::app {
namespace {

using sync_protocol::DeviceInfo;
using sync_protocol::DeviceKind;

noise::Key key_of(std::uint8_t fill) {
  noise::Key key{};
  key.fill(fill);
  return key;
}

sync_lan::PairedDevice device(std::string id, std::uint8_t key, std::string endpoint = "ep-phone") {
  DeviceInfo info{std::move(id), "Phone", DeviceKind::Mobile, "Android", std::move(endpoint),
                  "https://relay.example.net/", {}};
  return {std::move(info), key_of(key)};
}

class KeepPairedDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    parts_.store = store_.shared_store();
    parts_.shell = &shell_;
    parts_.clock = store_.shared_clock();
    shell_.open_window("main");
  }
  std::expected<void, std::string> keep(const sync_lan::PairedDevice& d) { return keep_paired_device(parts_, lan_, d); }
  // A row planted as another pairing left it: its id, key bytes and endpoint.
  void plant(const std::string& id, const Bytes& key, SqlValue endpoint) {
    store_.exec("INSERT INTO sync_devices (id, public_key, shown, kind, paired_at, endpoint_id) VALUES (?, ?, ?, 0, 5, ?)",
                {SqlValue::text(id), SqlValue::blob(key),
                 SqlValue::blob(*store_.cipher().encrypt_text(R"({"name":"Old","os":"Windows"})")),
                 std::move(endpoint)});
  }
  std::string rows() {
    return store_.text("SELECT group_concat(id || ':' || hex(substr(public_key, 1, 1)) || ':' || "
                       "ifnull(endpoint_id, 'null') || ':' || paired_at, ' ') FROM "
                       "(SELECT * FROM sync_devices ORDER BY id)");
  }
  std::vector<std::string> paired_events() {
    std::vector<std::string> out;
    for (const auto& d : shell_.delivered())
      if (d.event == "sync:paired") out.push_back(d.payload);
    return out;
  }

  qm::testing::OpenStore store_;
  qm::testing::LogCapture logs_;
  HeadlessShell shell_;
  SyncLan lan_;
  SyncServiceParts parts_;
};

TEST_F(KeepPairedDevice, AKeptDeviceIsStoredListedAndAnnouncedAndPairsAgainWithItsOldKey) {
  auto phone = device("phone-id", 7);
  phone.info.wake = sync_protocol::WakeHandle{"wk_" + std::string(22, 'a'), "rs_" + std::string(43, 'B')};
  ASSERT_TRUE(keep(phone));
  EXPECT_EQ(rows(), "phone-id:07:ep-phone:1700000000000");
  EXPECT_EQ(store_.text("SELECT kind || ':' || relay_url || ':' || ifnull(last_seen, 'null') || ':' || wake_id "
                        "FROM sync_devices"),
            "1:https://relay.example.net/:null:wk_" + std::string(22, 'a'));
  EXPECT_EQ(store_.integer("SELECT wake_secret LIKE 'rs_%' FROM sync_devices"), 0) << "the ring secret sealed";
  ASSERT_EQ(lan_.paired_devices->devices.size(), 1u);
  EXPECT_EQ(lan_.paired_devices->devices[0].shown, (Shown{"Phone", "Android"}));
  EXPECT_TRUE(logs_.contains("sync: a device was paired"));

  store_.exec("UPDATE sync_devices SET last_seen = 9");
  store_.clock().advance(1000);
  phone.info.name = "Renamed";
  phone.info.wake.reset();
  ASSERT_TRUE(keep(phone));
  EXPECT_EQ(rows(), "phone-id:07:ep-phone:1700000001000") << "one row, its pairing time renewed";
  EXPECT_EQ(store_.text("SELECT ifnull(last_seen, 'null') || ':' || ifnull(wake_id, 'null') FROM sync_devices"),
            "null:null");
  EXPECT_EQ(lan_.paired_devices->devices[0].shown.name, "Renamed");
  EXPECT_EQ(paired_events(), (std::vector<std::string>{R"({"id":"phone-id","name":"Phone"})",
                                                       R"({"id":"phone-id","name":"Renamed"})"}));
}

TEST_F(KeepPairedDevice, ADeviceThatWouldTakeAnothersPlaceIsRefusedAndTheOldRowKept) {
  struct Case {
    const char* name;
    std::string planted_id;
    Bytes planted_key;
    SqlValue planted_endpoint;
    sync_lan::PairedDevice kept;
    bool accepted;
    std::string rows_after;
  };
  const Case cases[] = {
      {"the same id with a new key", "phone-id", Bytes(32, 1), SqlValue::text("ep-old"), device("phone-id", 7), false,
       "phone-id:01:ep-old:5"},
      {"a stored key of 31 bytes under the same id", "phone-id", Bytes(31, 7), SqlValue::null(),
       device("phone-id", 7), false, "phone-id:07:null:5"},
      {"a new id behind an endpoint stored with another key", "old-id", Bytes(32, 1), SqlValue::text("ep-phone"),
       device("phone-id", 7), false, "old-id:01:ep-phone:5"},
      {"a new id behind an endpoint stored with the same key", "old-id", Bytes(32, 7), SqlValue::text("ep-phone"),
       device("phone-id", 7), true, "phone-id:07:ep-phone:1700000000000"},
      {"an empty endpoint id looks up no endpoint and stores none", "old-id", Bytes(32, 1), SqlValue::text(""),
       device("phone-id", 7, ""), true, "old-id:01::5 phone-id:07:null:1700000000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store_.exec("DELETE FROM sync_devices");
    const std::size_t events_before = paired_events().size();
    plant(c.planted_id, c.planted_key, c.planted_endpoint);
    auto kept = keep(c.kept);
    EXPECT_EQ(kept.has_value(), c.accepted);
    if (!kept) {
      EXPECT_EQ(kept.error(), "sync.alreadyPaired");
    }
    EXPECT_EQ(rows(), c.rows_after);
    EXPECT_EQ(paired_events().size() - events_before, c.accepted ? 1u : 0u);
  }
}

TEST_F(KeepPairedDevice, APhoneThatPairsUnpairsAndPairsAgainAtOnceKeepsOneRow) {
  ASSERT_TRUE(keep(device("phone-id", 7)));
  ASSERT_TRUE(delete_sync_device(store_.store(), "phone-id"));
  ASSERT_TRUE(keep(device("phone-id", 7)));
  EXPECT_EQ(rows(), "phone-id:07:ep-phone:1700000000000");
  EXPECT_EQ(paired_events().size(), 2u);
}

TEST_F(KeepPairedDevice, NamesOfAnySizeAreStoredAsSent) {
  for (std::string name : {std::string(10 * 1024, 'n'), std::string(), std::string("  ")}) {
    auto phone = device("phone-id", 7);
    phone.info.name = name;
    ASSERT_TRUE(keep(phone));
    ASSERT_EQ(lan_.paired_devices->devices.size(), 1u);
    EXPECT_EQ(lan_.paired_devices->devices[0].shown.name, name);
  }
}

TEST_F(KeepPairedDevice, AStoreFailureIsItsTextAndNothingAfterItHappens) {
  store_.exec("DROP TABLE sync_devices");
  lan_.paired_devices->devices.emplace_back().id = "listed";
  auto kept = keep(device("phone-id", 7));
  ASSERT_FALSE(kept);
  EXPECT_EQ(kept.error().rfind("database: ", 0), 0u) << kept.error();
  ASSERT_EQ(lan_.paired_devices->devices.size(), 1u);
  EXPECT_EQ(lan_.paired_devices->devices[0].id, "listed");
  EXPECT_TRUE(paired_events().empty());
  EXPECT_FALSE(logs_.contains("sync: a device was paired"));
}

// Two devices behind one endpoint with different keys pair at the same moment: the checks and
// the write are one step, so exactly one is kept and the other refused, never both told yes.
TEST_F(KeepPairedDevice, TwoPairingsAtOnceBehindOneEndpointKeepExactlyOne) {
  for (int round = 0; round < 50; ++round) {
    store_.exec("DELETE FROM sync_devices");
    std::expected<void, std::string> first, second;
    std::thread a([&] { first = keep(device("a-id", 1, "ep-shared")); });
    std::thread b([&] { second = keep(device("b-id", 2, "ep-shared")); });
    a.join();
    b.join();
    ASSERT_NE(first.has_value(), second.has_value()) << "round " << round;
    ASSERT_EQ(store_.integer("SELECT count(*) FROM sync_devices"), 1);
    ASSERT_EQ(store_.text("SELECT id FROM sync_devices"), first ? "a-id" : "b-id");
  }
}

}  // namespace
}  // namespace qm::app
