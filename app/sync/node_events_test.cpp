// The node's events and the devices' messages acted on by a running sync, over a sync node on
// the simulated network with a phone that dials it, a real store and real crypto.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "app/dispatch/library_events.h"
#include "app/sync/device_sessions.h"
#include "app/sync/node_events.h"
#include "app/sync/testing/sync_run_fixture.h"
#include "core/store/sync/sync_rows.h"
#include "runtime/task.h"
#include "sync_lan/node/node_session.h"
#include "sync_protocol/noise/session_transport.h"
#include "sync_protocol/parts/content_digest.h"

namespace qm::app {
namespace {

using namespace std::chrono_literals;
using sync_lan::testing::DialedSession;
using sync_lan::testing::kRelay;
using sync_lan::testing::send_message;
using sync_lan::testing::text_clip;

std::string key_of(const std::string& text) { return sync::content_digest(sync::TextContent{text}); }

template <typename T>
std::size_t count_of(const std::vector<sync::Message>& messages) {
  return static_cast<std::size_t>(
      std::count_if(messages.begin(), messages.end(), [](const auto& m) { return std::holds_alternative<T>(m); }));
}

class NodeEventsTest : public testing::SyncRunFixture {
 protected:
  // The phone dialed in and its live session registered.
  DialedSession connect(const sync_lan::testing::Device& device, std::uint16_t protocol = 10) {
    auto dialed = dial(device, desk, device.hello(protocol, 6));
    EXPECT_TRUE(dialed) << dialed.error().text();
    EXPECT_TRUE(settle([&] { return has_peer(device.info.id); }));
    return std::move(*dialed);
  }
  bool has_peer(const std::string& id) {
    std::lock_guard lock(run_->peers->peers_lock);
    return run_->peers->peers.contains(id);
  }
  void send(DialedSession& dialed, const sync::Message& message) {
    auto sent = finish(send_message(dialed, message));
    ASSERT_TRUE(sent) << sent.error().text();
  }
  std::optional<PairedDevice> row(const std::string& id) {
    auto list = sync_devices_list(store_.store());
    EXPECT_TRUE(list);
    for (auto& device : *list)
      if (device.id == id) return device;
    return std::nullopt;
  }
  std::vector<std::string> events() {
    std::vector<std::string> names;
    for (const auto& delivered : shell_.delivered()) names.push_back(delivered.event);
    return names;
  }
};

TEST_F(NodeEventsTest, AReceivedTextIsStoredAckedAndGoesOnTheClipboardAsAPrivateOwnWrite) {
  auto device = paired_phone();
  auto dialed = connect(device);
  send(dialed, text_clip("from the phone"));
  auto reply = next_message(dialed);
  ASSERT_TRUE(reply);
  EXPECT_TRUE(std::holds_alternative<sync::Ack>(*reply)) << sync::message_tag(*reply);
  ASSERT_TRUE(settle([&] { return paste_->taken().size() == 1; }));
  auto write = paste_->taken()[0];
  EXPECT_EQ(write.content, PasteContent(paste_content::Text{"from the phone"}));
  EXPECT_EQ(write.mode, OptOutMode::HistoryAndCloud);
  EXPECT_EQ(store_.integer("SELECT count(*) FROM clips"), 1);
  const Id stored = *Id::parse(store_.text("SELECT id FROM clips"));
  ASSERT_TRUE(settle([&] { return capture_->host->published_status().current_clip == stored; }));
  EXPECT_EQ(capture_->host->current_clip(), stored);
  const auto seen = events();
  EXPECT_NE(std::ranges::find(seen, "clips:changed"), seen.end());
}

TEST_F(NodeEventsTest, OnlyTheDefaultRelayIsStoredAndTheSameOneAgainWritesNothing) {
  paired_phone();
  store_.exec("CREATE TABLE relay_writes (n INTEGER)");
  store_.exec("CREATE TRIGGER relay_written AFTER UPDATE OF relay_url ON sync_devices "
              "BEGIN INSERT INTO relay_writes VALUES (1); END");
  auto opened = [&](std::string url) { on_session_opened(*run_, {"phone-id", std::move(url), std::nullopt}); };
  opened("https://relay.elsewhere.example/");
  EXPECT_FALSE(row("phone-id")->relay_url) << "not the default relay";
  opened("HTTPS://relay.example.net:443");
  EXPECT_EQ(row("phone-id")->relay_url, std::optional<std::string>(kRelay)) << "its normal form";
  EXPECT_EQ(lan_->paired_devices->devices[0].relay_url, std::optional<std::string>(kRelay));
  opened(kRelay);
  EXPECT_EQ(store_.integer("SELECT count(*) FROM relay_writes"), 1) << "the same relay again is no write";
  {
    std::unique_lock lock(lan_->relay_lock);
    lan_->relay_url.reset();
  }
  store_.exec("UPDATE sync_devices SET relay_url = NULL");
  reload_paired_devices(*lan_->paired_devices, store_.store());
  opened(kRelay);
  EXPECT_FALSE(row("phone-id")->relay_url) << "a computer on the local network only keeps no relay";
}

TEST_F(NodeEventsTest, AValidWakeHandleIsKeptSealedOnceAndAnyOtherClearsIt) {
  paired_phone();
  store_.exec("CREATE TABLE wake_writes (n INTEGER)");
  store_.exec("CREATE TRIGGER wake_written AFTER UPDATE OF wake_id ON sync_devices "
              "BEGIN INSERT INTO wake_writes VALUES (1); END");
  auto opened = [&](std::optional<sync_protocol::WakeHandle> wake) {
    on_session_opened(*run_, {"phone-id", std::nullopt, std::move(wake)});
  };
  auto writes = [&] { return store_.integer("SELECT count(*) FROM wake_writes"); };
  opened(std::nullopt);
  EXPECT_EQ(writes(), 0) << "nothing stored, nothing to clear";
  opened(sync_lan::testing::kWake);
  EXPECT_EQ(store_.text("SELECT wake_id FROM sync_devices"), sync_lan::testing::kWake.id);
  EXPECT_EQ(store_.integer("SELECT typeof(wake_secret) = 'blob' FROM sync_devices"), 1) << "sealed";
  auto kept = wake_credentials(store_.store());
  ASSERT_TRUE(kept && kept->size() == 1);
  EXPECT_EQ((*kept)[0].wake_secret, sync_lan::testing::kWake.ring_secret);
  opened(sync_lan::testing::kWake);
  EXPECT_EQ(writes(), 1) << "the same handle again";
  opened(sync_protocol::WakeHandle{"wk_short", sync_lan::testing::kWake.ring_secret});
  EXPECT_EQ(store_.text("SELECT ifnull(wake_id, 'null') || ifnull(wake_secret, 'null') FROM sync_devices"), "nullnull")
      << "a handle of another form clears it";
}

TEST_F(NodeEventsTest, ANewNameIsStoredSealedAndShownAndABlankOneIsNot) {
  for (const std::string name : {"   ", "Pixel \x01 of mine"}) {
    SCOPED_TRACE(name);
    store_.exec("DELETE FROM sync_devices");
    auto device = paired_phone("phone-id", "Old name");
    device.info.name = name;
    const int changed_before = sync_changed_;
    auto dialed = connect(device);
    const bool blank = name == "   ";
    EXPECT_EQ(row("phone-id")->shown, (Shown{blank ? "Old name" : name, "Android"}));
    EXPECT_EQ(lan_->paired_devices->devices[0].shown.name, blank ? "Old name" : name);
    EXPECT_GE(sync_changed_ - changed_before, blank ? 1 : 2) << "the name's, then the session's";
    EXPECT_EQ(store_.integer("SELECT instr(shown, 'Pixel') FROM sync_devices"), 0) << "sealed, not clear";
    dialed.connection->close(0, "done");
    settle([&] { return !has_peer("phone-id"); });
  }
}

TEST_F(NodeEventsTest, FetchesPastTheLimitAreRefusedAsBusyAndARepeatIsIgnored) {
  auto device = paired_phone();
  auto dialed = connect(device);
  for (std::uint32_t i = 0; i < kMaxActiveFetches; ++i) admit_fetch(*run_, "phone-id", {"k", i, Bytes(10, 1)});
  admit_fetch(*run_, "phone-id", {"k", 3, Bytes(10, 1)});
  admit_fetch(*run_, "phone-id", {"k", 99, Bytes(10, 1)});
  {
    std::lock_guard lock(run_->work->active_lock);
    EXPECT_EQ(run_->work->active_fetches["phone-id"].size(), kMaxActiveFetches);
  }
  EXPECT_TRUE(logs_.contains("sync: a phone asked for more than 16 transfers at once"));
  auto got = drain(dialed);
  EXPECT_EQ(count_of<sync::Part>(got), kMaxActiveFetches) << "one part each, the repeat not served twice";
  ASSERT_EQ(count_of<sync::FetchFailed>(got), 1u);
  auto busy = std::ranges::find_if(got, [](const auto& m) { return std::holds_alternative<sync::FetchFailed>(m); });
  EXPECT_EQ(std::get<sync::FetchFailed>(*busy), (sync::FetchFailed{"k", 99, sync::FetchFailReason::Gone}));
  std::lock_guard lock(run_->work->active_lock);
  EXPECT_FALSE(run_->work->active_fetches.contains("phone-id")) << "every fetch ended";
}

TEST_F(NodeEventsTest, ACancelCountsOnlyForAFetchQueuedOrBeingServed) {
  auto device = paired_phone();
  auto dialed = connect(device);
  auto now = run_->now();
  // A cancel that comes after its fetch ended must not swallow the next fetch of that item.
  handle_sync_message(run_, "phone-id", sync::CancelFetch{"late", 0}, now, run_->offer_limits());
  EXPECT_TRUE(run_->work->cancelled_fetches.empty());
  admit_fetch(*run_, "phone-id", {"late", 0, Bytes(3, 1)});
  admit_fetch(*run_, "phone-id", {"called-off", 0, Bytes(3, 1)});
  admit_fetch(*run_, "phone-id", {"after", 0, Bytes(3, 1)});
  handle_sync_message(run_, "phone-id", sync::CancelFetch{"called-off", 0}, now, run_->offer_limits());
  EXPECT_EQ(run_->work->cancelled_fetches.size(), 1u);
  auto got = drain(dialed);
  std::vector<std::string> keys;
  for (const auto& m : got)
    if (const auto* part = std::get_if<sync::Part>(&m)) keys.push_back(part->key);
  EXPECT_EQ(keys, (std::vector<std::string>{"late", "after"})) << "in order; nothing of the cancelled one";
  EXPECT_EQ(count_of<sync::FetchFailed>(got), 0u) << "a cancelled fetch has no answer";
  EXPECT_TRUE(run_->work->cancelled_fetches.empty()) << "the mark was consumed";
}

TEST_F(NodeEventsTest, ADeviceThatStopsReadingItsRepliesIsDroppedAndGetsANewQueueWhenBack) {
  auto device = paired_phone();
  auto dialed = connect(device);
  for (std::size_t i = 0; i < kReplyQueueBatches; ++i) queue_replies(*run_, "phone-id", {sync::Ack{"a"}});
  EXPECT_TRUE(run_->work->reply_queues.contains("phone-id"));
  queue_replies(*run_, "phone-id", {sync::Ack{"b"}});
  EXPECT_FALSE(run_->work->reply_queues.contains("phone-id"));
  EXPECT_TRUE(logs_.contains("sync: a device stopped reading its replies"));
  EXPECT_FALSE(desk.generation_of("phone-id")) << "its connection dropped";
  rt.advance(1s);
  auto again = connect(device);
  queue_replies(*run_, "phone-id", {sync::Ack{"c"}});
  auto reply = next_message(again);
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, sync::Message(sync::Ack{"c"}));
}

// One reply of a batch that cannot be sent (over the session's message limit) is dropped alone:
// the replies after it still go, over the same session.
TEST_F(NodeEventsTest, AReplyThatCannotBeSentIsDroppedAloneAndTheRestOfItsBatchGoes) {
  auto device = paired_phone();
  auto dialed = connect(device);
  const auto generation = desk.generation_of("phone-id");
  queue_replies(*run_, "phone-id",
                {sync::Ack{"first"}, sync::Ack{std::string(sync_protocol::kMaxMessageBytes, 'k')}, sync::Ack{"third"}});
  EXPECT_EQ(drain(dialed), (std::vector<sync::Message>{sync::Ack{"first"}, sync::Ack{"third"}}));
  EXPECT_TRUE(logs_.contains("a sync message was dropped"));
  EXPECT_EQ(desk.generation_of("phone-id"), generation) << "the session goes on";
}

// A phone that stops reading fills the stream and the session's queue: the reply after that waits
// 30 s for room, then the connection is closed "not reading" and the rest of the batch fails at once.
TEST_F(NodeEventsTest, ADeviceThatStopsReadingHoldsTheSenderThirtySecondsThenIsClosedAsNotReading) {
  auto device = paired_phone();
  auto dialed = connect(device);
  // More than the stream's window and the session's queue hold together.
  ReplyBatch batch;
  for (std::size_t i = 0; i < sync_lan::kSessionQueueCapacity + 16; ++i) batch.push_back(sync::Ack{std::string(16384, 'k')});
  queue_replies(*run_, "phone-id", std::move(batch));
  rt.advance(1ms);
  rt.advance(29s);
  EXPECT_FALSE(dialed.connection->close_reason()) << "held, not closed, before 30 s";
  EXPECT_FALSE(logs_.contains("sync: a reply could not be sent"));
  rt.advance(2s);
  const auto reason = dialed.connection->close_reason();
  ASSERT_TRUE(reason) << "closed once the send waited 30 s";
  EXPECT_EQ(reason->kind, sync_lan::CloseReason::Kind::Application);
  EXPECT_EQ(reason->code, sync_lan::kCloseNotReading.code);
  EXPECT_EQ(reason->reason, "not reading");
  EXPECT_TRUE(logs_.contains("sync: a reply could not be sent"));
  EXPECT_FALSE(desk.generation_of("phone-id")) << "its session ended";
}

// A program offers its clips only to a device that asked for its catch-up: a paired computer is
// asked when their session opens (else two programs never sync), a phone asks for its own.
TEST_F(NodeEventsTest, APairedComputerIsAskedForItsCatchUpWhenTheSessionOpensAPhoneIsNot) {
  auto computer = paired_computer();
  auto to_computer = connect(computer);
  auto asked = next_message(to_computer);
  ASSERT_TRUE(asked);
  EXPECT_EQ(*asked, sync::Message(sync::CatchUp{})) << sync::message_tag(*asked);

  auto phone = paired_phone();
  auto to_phone = connect(phone);
  EXPECT_EQ(count_of<sync::CatchUp>(drain(to_phone)), 0u);
}

TEST_F(NodeEventsTest, AMessageWithoutALiveSessionChangesNothing) {
  paired_phone();
  const auto before = shell_.delivered().size();
  handle_sync_message(run_, "phone-id", text_clip("nobody's"), run_->now(), run_->offer_limits());
  rt.run_until_idle();
  EXPECT_EQ(store_.integer("SELECT count(*) FROM clips"), 0);
  EXPECT_EQ(shell_.delivered().size(), before);
  EXPECT_FALSE(run_->work->reply_queues.contains("phone-id"));
}

TEST_F(NodeEventsTest, RemovingAQueuedClipTellsOfTheClipsThenOfTheQueue) {
  auto device = paired_phone();
  auto dialed = connect(device);
  const Clip clip = store_.copy_text("remove me");
  state_->paste_queue->queue_add_if_absent(clip.id);
  const auto before = shell_.delivered().size();
  send(dialed, sync::RemoveRequest{key_of("remove me")});
  ASSERT_TRUE(settle([&] { return store_.integer("SELECT count(*) FROM clips") == 0; }));
  ASSERT_TRUE(settle([&] { return shell_.delivered().size() >= before + 2; }));
  std::vector<std::string> after;
  for (std::size_t i = before; i < shell_.delivered().size(); ++i) after.push_back(shell_.delivered()[i].event);
  EXPECT_EQ(after, (std::vector<std::string>{"clips:changed", "queue:changed"}));
  EXPECT_EQ(state_->paste_queue->queue_len(), 0u);
}

TEST_F(NodeEventsTest, AClosedSessionOfADeviceAlreadyBackKeepsAFreshEntry) {
  auto device = paired_phone();
  auto dialed = connect(device);
  {
    std::lock_guard lock(run_->peers->peers_lock);
    run_->peers->peers.at("phone-id").queue_keys.push_back("old");
  }
  admit_fetch(*run_, "phone-id", {"k", 0, Bytes(3, 1)});
  const int before = sync_changed_;
  handle_node_event(run_, sync_lan::SessionClosed{"phone-id"});
  {
    std::lock_guard lock(run_->peers->peers_lock);
    ASSERT_TRUE(run_->peers->peers.contains("phone-id"));
    EXPECT_TRUE(run_->peers->peers.at("phone-id").queue_keys.empty()) << "a fresh entry";
  }
  EXPECT_FALSE(fetch_is_active(*run_->work, "phone-id", {"k", 0})) << "the earlier session's work cleared";
  EXPECT_EQ(sync_changed_, before + 1);
  dialed.connection->close(0, "gone");
  ASSERT_TRUE(settle([&] { return !has_peer("phone-id"); })) << "forgotten once the node has no session";
}

TEST_F(NodeEventsTest, AFailedSeenStampIsLoggedAndTheSessionStillRegisters) {
  auto device = paired_phone();
  store_.exec("CREATE TRIGGER no_stamp BEFORE UPDATE OF last_seen ON sync_devices "
              "BEGIN SELECT RAISE(ABORT, 'stamp refused'); END");
  auto dialed = connect(device);
  EXPECT_TRUE(has_peer("phone-id"));
  EXPECT_TRUE(logs_.contains("sync: a device could not be marked as seen: "));
  EXPECT_TRUE(logs_.has(spdlog::level::debug, "sync: a device could not be marked as seen: database: stamp refused"))
      << "debug only";
}

class DeviceChangesTest : public NodeEventsTest {
 protected:
  // Runs the change as the listener would and reads what reached the phone.
  std::vector<sync::Message> change(DialedSession& dialed) {
    EXPECT_TRUE(work_out_changes(*run_));
    return drain(dialed);
  }
  void set_version(const std::string& id, std::uint16_t version) {
    std::lock_guard lock(desk.node->session_lock);
    desk.node->sessions.at(id).version = version;
  }
};

TEST_F(DeviceChangesTest, AProtocolOneDeviceIsOfferedNoHistoryThenNewClipsButNeverSavedOnes) {
  store_.copy_text("before it came");
  auto device = paired_phone();
  auto dialed = connect(device);
  set_version("phone-id", 1);
  start_device_session(*run_, "phone-id");
  EXPECT_TRUE(change(dialed).empty()) << "no history offered";
  const Clip saved = store_.copy_text("saved later");
  store_.exec("UPDATE clips SET saved = 1 WHERE id = ?", {SqlValue::text(id_text(saved.id))});
  store_.copy_text("copied afterwards");
  auto got = change(dialed);
  ASSERT_EQ(got.size(), 1u);
  ASSERT_TRUE(std::holds_alternative<sync::Clip>(got[0]));
  EXPECT_EQ(std::get<sync::Clip>(got[0]).clip.key, key_of("copied afterwards"));
}

TEST_F(DeviceChangesTest, AProtocolTenDeviceGetsAFilterBeforeItsCatchUpAndAfterItOnlyOnAChange) {
  auto device = paired_phone();
  auto dialed = connect(device);
  auto got = change(dialed);
  ASSERT_EQ(got.size(), 1u) << "no clips before the catch-up";
  EXPECT_TRUE(std::holds_alternative<sync::Filter>(got[0]));
  send(dialed, sync::CatchUp{});
  drain(dialed);
  store_.copy_text("new one");
  got = change(dialed);
  EXPECT_EQ(count_of<sync::Filter>(got), 0u);
  EXPECT_EQ(count_of<sync::Clip>(got), 1u);
  settings_.sync_history_days = 30;
  got = change(dialed);
  ASSERT_EQ(count_of<sync::Filter>(got), 1u);
  EXPECT_EQ(std::get<sync::Filter>(got.back()).filter.days, 30u);
}

TEST_F(DeviceChangesTest, TheWindowsChangeEventReadsNoStoreOnItsThreadAndTheChangeStillGoesOut) {
  auto device = paired_phone();
  auto dialed = connect(device);
  send(dialed, sync::CatchUp{});
  drain(dialed);
  store_.copy_text("copied now");
  // Another thread holds the store while the event is sent: a listener that read the store on the
  // sending thread (the window thread, in the program) would wait for it.
  std::promise<void> held;
  std::promise<void> release;
  std::thread holder([&] {
    auto locked = store_.store().lock();
    held.set_value();
    release.get_future().wait_for(2s);
  });
  held.get_future().wait();
  const auto started = std::chrono::steady_clock::now();
  emit_library_changed(shell_, true, false);
  const auto took = std::chrono::steady_clock::now() - started;
  release.set_value();
  holder.join();
  EXPECT_LT(took, 1s);
  std::vector<sync::Message> got;
  settle([&] {
    for (auto& m : drain(dialed)) got.push_back(std::move(m));
    return !got.empty();
  });
  ASSERT_EQ(count_of<sync::Clip>(got), 1u);
  EXPECT_EQ(std::get<sync::Clip>(got[0]).clip.key, key_of("copied now"));
}

TEST_F(DeviceChangesTest, DevicesOfOneClassShareOneFeedCollection) {
  SyncRelay peers;
  for (auto [id, protocol] : {std::pair{"a", 10}, {"b", 10}, {"c", 8}, {"d", 9}, {"e", 7}, {"f", 1}})
    peers.peers[id].protocol = static_cast<std::uint16_t>(protocol);
  auto classes = live_feed_classes(peers);
  EXPECT_EQ(classes.size(), 4u) << "above 9, above 7, above 2, the rest";
  EXPECT_EQ(classes.count(feed_class_of(10)), 1u);
  EXPECT_EQ(feed_class_of(8), feed_class_of(9));
}

}  // namespace
}  // namespace qm::app
