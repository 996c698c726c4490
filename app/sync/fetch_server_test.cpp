// Serving fetches and the other senders over a sync node on the simulated network: the item's
// parts as the phone reads them, from real files and bytes in memory.
#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

#include "app/sync/device_senders.h"
#include "app/sync/fetch_server.h"
#include "app/sync/node_events.h"
#include "app/sync/testing/sync_run_fixture.h"
#include "base/base64.h"
#include "runtime/task.h"
#include "sync_protocol/parts/item_parts.h"

namespace qm::app {
namespace {

using namespace std::chrono_literals;
using sync_lan::testing::DialedSession;

class FetchServerTest : public testing::SyncRunFixture {
 protected:
  void SetUp() override {
    SyncRunFixture::SetUp();
    device_ = paired_phone();
    auto dialed = dial(device_, desk);
    ASSERT_TRUE(dialed) << dialed.error().text();
    dialed_ = std::move(*dialed);
  }
  std::filesystem::path file_of(const std::string& name, std::size_t bytes) {
    const auto path = store_.data_dir() / name;
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'q');
    return path;
  }
  // (offset, decoded length, last) of each part the phone read, then any failure.
  struct Seen {
    std::vector<std::tuple<std::uint64_t, std::size_t, bool>> parts;
    std::vector<sync::FetchFailed> failures;
  };
  Seen seen() {
    Seen out;
    for (auto& message : drain(dialed_)) {
      if (auto* part = std::get_if<sync::Part>(&message)) {
        out.parts.emplace_back(part->offset, base64_decode_canonical(part->data)->size(), part->last);
      } else if (auto* failed = std::get_if<sync::FetchFailed>(&message)) {
        out.failures.push_back(*failed);
      }
    }
    return out;
  }
  void catch_up() {
    auto sent = finish(sync_lan::testing::send_message(dialed_, sync::CatchUp{}));
    ASSERT_TRUE(sent) << sent.error().text();
    drain(dialed_);
  }
  sync_lan::testing::Device device_;
  DialedSession dialed_;
};

TEST_F(FetchServerTest, AnItemIsCutIntoPartsOfAQuarterMebibyteEndingWithTheLastMarked) {
  using Parts = std::vector<std::tuple<std::uint64_t, std::size_t, bool>>;
  const struct {
    std::size_t bytes;
    Parts parts;
  } cases[] = {
      {0, {{0, 0, true}}},
      {262144, {{0, 262144, false}, {262144, 0, true}}},
      {262145, {{0, 262144, false}, {262144, 1, true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    admit_fetch(*run_, "phone-id", {"file", 0, file_of("f", c.bytes)});
    auto got = seen();
    EXPECT_EQ(got.parts, c.parts);
    EXPECT_TRUE(got.failures.empty());
    admit_fetch(*run_, "phone-id", {"memory", 1, Bytes(c.bytes, 7)});
    EXPECT_EQ(seen().parts, c.parts) << "bytes in memory alike";
  }
}

TEST_F(FetchServerTest, WhatIsNoLongerARegularFileIsGone) {
  const auto fifo = store_.data_dir() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const auto& path : {store_.data_dir() / "deleted", fifo, std::filesystem::path("/dev/zero")}) {
    SCOPED_TRACE(path.string());
    admit_fetch(*run_, "phone-id", {"k", 4294967295u, path});
    auto got = seen();
    EXPECT_TRUE(got.parts.empty());
    ASSERT_EQ(got.failures.size(), 1u);
    EXPECT_EQ(got.failures[0], (sync::FetchFailed{"k", 4294967295u, sync::FetchFailReason::Gone}));
  }
}

TEST_F(FetchServerTest, TwoQueuedFetchesAreServedOneWholeAfterTheOther) {
  admit_fetch(*run_, "phone-id", {"first", 0, Bytes(3 * 262144, 1)});
  admit_fetch(*run_, "phone-id", {"second", 0, Bytes(2 * 262144, 2)});
  std::vector<std::string> order;
  for (auto& message : drain(dialed_))
    if (auto* part = std::get_if<sync::Part>(&message)) order.push_back(part->key);
  EXPECT_EQ(order, (std::vector<std::string>{"first", "first", "first", "first", "second", "second", "second"}));
}

TEST_F(FetchServerTest, AFailedSendEndsTheServerAndItsFetchesSoTheNextFetchIsServedAnew) {
  admit_fetch(*run_, "phone-id", {"big", 0, Bytes(40 * 262144, 1)});
  admit_fetch(*run_, "phone-id", {"queued", 0, Bytes(3, 1)});
  settle([] { return false; });  // some parts go out
  dialed_.connection->close(0, "away");
  ASSERT_TRUE(settle([&] { return !fetch_is_active(*run_->work, "phone-id", {"big", 0}); }))
      << "a fetch whose send failed is not left admitted";
  EXPECT_FALSE(fetch_is_active(*run_->work, "phone-id", {"queued", 0})) << "nor one dropped with its queue";
  auto again = dial(device_, desk);
  ASSERT_TRUE(again) << again.error().text();
  dialed_ = std::move(*again);
  admit_fetch(*run_, "phone-id", {"big", 0, Bytes(5, 1)});
  auto got = seen();
  ASSERT_EQ(got.parts.size(), 1u) << "the same item again is served by a new task";
}

TEST_F(FetchServerTest, AChangeForADeviceWithoutAConnectionIsLoggedAndTheOthersGo) {
  finish(send_changes(desk.node, {{"ghost", sync::Ack{"x"}}, {"phone-id", sync::Ack{"y"}}}));
  EXPECT_TRUE(logs_.has(spdlog::level::debug, "sync: a change could not be sent: the device is not connected"));
  auto got = drain(dialed_);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], sync::Message(sync::Ack{"y"}));
  finish(send_busy_answer(desk.node, "ghost", "k", 1));
  EXPECT_TRUE(logs_.contains("sync: a busy answer could not be sent: the device is not connected"));
}

TEST_F(FetchServerTest, TheClipboardStateGoesOnceForTwoClipsOfOneOutcomeAndNeverBelowProtocolEight) {
  settle([&] {
    std::lock_guard lock(run_->peers->peers_lock);
    return run_->peers->peers.contains("phone-id");
  });
  catch_up();
  capture_->host->publish_capture_status(std::nullopt, true);
  sync_on_clipboard_change(*lan_, *capture_->host);
  sync_on_clipboard_change(*lan_, *capture_->host);
  auto got = drain(dialed_);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], sync::Message(sync::ClipboardNow{std::nullopt, sync::ClipboardKind::Empty}));
  {
    std::lock_guard lock(run_->peers->peers_lock);
    run_->peers->peers.at("phone-id").protocol = 7;
  }
  capture_->host->publish_capture_status(std::nullopt, false);
  sync_on_clipboard_change(*lan_, *capture_->host);
  EXPECT_TRUE(drain(dialed_).empty());
}

TEST_F(FetchServerTest, WhileSyncIsStoppedAStoredClipReadsNothingAndSendsNothing) {
  stop_sync(*lan_);
  const int reads = settings_read_;
  sync_on_clipboard_change(*lan_, *capture_->host);
  EXPECT_EQ(settings_read_, reads);
}

}  // namespace
}  // namespace qm::app
