#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/quic_transport/testing/datagram_proxy.h"
#include "runtime/bounded_channel.h"
#include "runtime/oneshot_channel.h"
#include "runtime/task.h"
#include "runtime/watch_channel.h"
#include "sync_lan/node/node_endpoint.h"
#include "sync_lan/node/pairing_answer.h"
#include "sync_lan/node/session_rules.h"
#include "sync_lan/node/sync_node.h"
#include "sync_lan/node/testing/paired_list.h"
#include "sync_lan/node/testing/pairing_joiner.h"
#include "sync_lan/node/testing/session_dialer.h"
#include "sync_protocol/parts/content_digest.h"
#include "tests/sync_relay/testing/relay_fixture.h"

extern char** environ;

namespace qm::sync_lan {
namespace {

using namespace std::chrono_literals;
using platform::testing::run_on;
using sync_protocol::PairingCode;
using sync_protocol::PairingSecret;
using testing::key_of;

// The relay program, started by the test and ended by its process id; a thread of the test
// reads what it prints.
class RelayProcess {
 public:
  explicit RelayProcess(const std::filesystem::path& certificate) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::string program = QM_TEST_RELAY_PROGRAM;
    std::string flag = "--certificate";
    std::string file = certificate.string();
    char* argv[] = {program.data(), flag.data(), file.data(), nullptr};
    const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
      ::close(out[0]);
      pid_ = -1;
      return;
    }
    reader_ = std::thread([this, fd = out[0]] { read_lines(fd); });
    std::unique_lock guard(lock_);
    // A loaded machine may take a while to start a program.
    changed_.wait_for(guard, 60s, [this] { return !url_.empty() || ended_; });
  }
  ~RelayProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    reader_.join();
  }
  RelayProcess(const RelayProcess&) = delete;
  RelayProcess& operator=(const RelayProcess&) = delete;

  std::string url() const {
    std::lock_guard guard(lock_);
    return url_;
  }
  // Waits until the relay said it took the hello of `id`.
  bool wait_for_endpoint(const EndpointId& id) {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, 30s, [&] { return endpoints_.contains(id.to_text()) || ended_; }) &&
           endpoints_.contains(id.to_text());
  }

 private:
  void read_lines(int fd) {
    std::string pending;
    char buffer[512];
    for (;;) {
      const auto n = ::read(fd, buffer, sizeof(buffer));
      if (n <= 0) break;
      pending.append(buffer, static_cast<std::size_t>(n));
      for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
        const auto line = pending.substr(0, end);
        pending.erase(0, end + 1);
        std::lock_guard guard(lock_);
        if (line.starts_with("relay ")) url_ = line.substr(6);
        if (line.starts_with("endpoint ")) endpoints_.insert(line.substr(9));
        changed_.notify_all();
      }
    }
    ::close(fd);
    std::lock_guard guard(lock_);
    ended_ = true;
    changed_.notify_all();
  }

  pid_t pid_ = -1;
  std::thread reader_;
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::string url_;
  std::set<std::string> endpoints_;
  bool ended_ = false;
};

sync::Message text_clip(std::string text) {
  sync::SyncClip clip;
  clip.origin = "a";
  clip.copied_at = 1700000000000;
  clip.content = sync::TextContent{std::move(text)};
  clip.key = sync::content_digest(clip.content);
  return sync::Clip{clip, {}, false};
}

const PairingCode kLink = sync_protocol::pairing_code_from_raw({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});

// The desk's node homed on the relay program, and a phone that reaches it only through the relay
// while the direct path (a proxy to the desk's socket) drops everything.
class NodeOverRelay : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(relay.url().empty()) << "the relay program did not start";
    desk = std::make_shared<SyncNode>();
    desk->device_id = "desk-id";
    desk->name = "Desk";
    desk->os = "Linux";
    desk->runtime = &net.rt;
    desk->transport = net.transport.get();
    desk->endpoint_secret = platform::testing::secret_of(1);
    desk->private_key = key_of(0x41);
    desk->public_key = *noise::x25519_public(desk->private_key);
    desk->directory = paired;
    desk->default_relay_url = relay.url();
    desk->relay = relay.url();
    auto channel = runtime::make_bounded_channel<NodeEvent>(kNodeEventCapacity);
    desk->events = std::make_unique<runtime::BoundedSender<NodeEvent>>(std::move(channel.sender));
    events = std::make_unique<runtime::BoundedReceiver<NodeEvent>>(std::move(channel.receiver));
    owner = SyncNodeOwner(desk);
    auto bound = run_on(net.rt, bind_endpoint(desk, relay.url(), 0));
    ASSERT_TRUE(bound);
    desk->endpoint = *bound;
    spawn_node_tasks(desk);
    ASSERT_TRUE(relay.wait_for_endpoint(desk->endpoint->id()));

    auto options = platform::testing::endpoint_options(2);
    options.relay_url = relay.url();
    auto phone_bound = run_on(net.rt, net.transport->bind(std::move(options)));
    ASSERT_TRUE(phone_bound);
    phone = *phone_bound;
    ASSERT_TRUE(relay.wait_for_endpoint(phone->id()));
    phone_info = {"phone-id", "Phone", sync_protocol::DeviceKind::Mobile, "Android", phone->id().to_text(),
                  relay.url(), std::nullopt};
    proxy = std::make_unique<platform::testing::DatagramProxy>(desk->endpoint->sockets().front());
    proxy->set_dropping(true);
  }

  void TearDown() override {
    auto endpoint = desk ? desk->endpoint : nullptr;
    owner = {};
    desk.reset();
    if (endpoint) run_on(net.rt, endpoint->close());
    if (phone) run_on(net.rt, phone->close());
  }

  DialAddress desk_address() const { return {desk->endpoint->id(), relay.url(), {proxy->address()}}; }

  std::vector<NodeEvent> take_events(std::size_t count, std::chrono::milliseconds limit = 10s) {
    std::vector<NodeEvent> taken;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (taken.size() < count && std::chrono::steady_clock::now() < deadline) {
      while (auto event = events->try_receive()) taken.push_back(std::move(*event));
      if (taken.size() < count) std::this_thread::sleep_for(10ms);
    }
    return taken;
  }

  runtime::OneshotReceiver<PairingOutcome> open_offer() {
    auto shown = runtime::make_watch_channel<std::optional<std::string>>(std::optional<std::string>("123456"));
    auto links = runtime::make_watch_channel<std::optional<PairingCode>>(std::optional(kLink));
    auto outcome = runtime::make_oneshot_channel<PairingOutcome>();
    PairingSlot::Open open;
    open.shown_code = "123456";
    open.link_code = kLink;
    open.shown_code_channel = std::make_unique<decltype(shown.sender)>(std::move(shown.sender));
    open.link_code_channel = std::make_unique<decltype(links.sender)>(std::move(links.sender));
    open.outcome_sender = std::make_unique<decltype(outcome.sender)>(std::move(outcome.sender));
    open.generation = desk->offer_counter++;
    std::lock_guard lock(desk->pairing_lock);
    desk->pairing_slot.open = std::move(open);
    return std::move(outcome.receiver);
  }

  // The phone's side of a pairing over a connection of its own.
  struct Attempt {
    testing::Joined joined;
    std::optional<CloseReason> closed;
  };
  runtime::Task<Attempt> join(testing::JoinerScript script) {
    auto connected = co_await phone->connect(desk_address(), kSyncAlpn);
    if (!connected) co_return Attempt{{{}, connect_error(connected.error())}, std::nullopt};
    auto connection = *connected;
    auto stream = co_await connection->open_bi();
    if (!stream) co_return Attempt{{{}, close_reason_error(*connection)}, connection->close_reason()};
    auto joined = co_await testing::run_joiner(*connection, *stream->send, *stream->recv, phone->id().to_text(),
                                               std::move(script));
    co_return Attempt{std::move(joined), connection->close_reason()};
  }

  qm::testing::TempFolder folder;
  std::filesystem::path certificate = folder.path / "relay.pem";
  RelayProcess relay{certificate};
  platform::testing::QuicLoopback net{qm::testing::trusting(certificate)};
  std::shared_ptr<testing::PairedList> paired = std::make_shared<testing::PairedList>();
  std::shared_ptr<SyncNode> desk;
  SyncNodeOwner owner;
  std::unique_ptr<runtime::BoundedReceiver<NodeEvent>> events;
  std::shared_ptr<Endpoint> phone;
  sync_protocol::DeviceInfo phone_info;
  std::unique_ptr<platform::testing::DatagramProxy> proxy;
};

TEST_F(NodeOverRelay, ASessionOpensThroughTheRelayAndMovesToDirectOnceThePathOpens) {
  const noise::Key phone_key = key_of(0x52);
  paired->add({phone_info.id, *noise::x25519_public(phone_key), phone_info.endpoint_id, relay.url()});
  auto dialed = run_on(net.rt, testing::dial_session(*phone, desk_address(), phone_key, desk->public_key,
                                                    {10, 6, phone_info}));
  ASSERT_TRUE(dialed) << dialed.error().text();
  EXPECT_EQ(dialed->peer.device.relay_url, relay.url());
  EXPECT_EQ(take_events(1), (std::vector<NodeEvent>{SessionOpened{phone_info.id, relay.url(), std::nullopt}}));
  std::shared_ptr<Connection> desk_side;
  {
    std::lock_guard lock(desk->session_lock);
    desk_side = desk->sessions.at(phone_info.id).connection;
  }
  EXPECT_EQ(connection_path_kind(*desk_side), PathKind::Relay);
  EXPECT_EQ(connection_path_kind(*dialed->connection), PathKind::Relay);
  ASSERT_TRUE(run_on(net.rt, testing::send_message(*dialed, text_clip("relayed"))));
  EXPECT_EQ(take_events(1), (std::vector<NodeEvent>{MessageReceived{phone_info.id, text_clip("relayed")}}));

  proxy->set_dropping(false);
  EXPECT_EQ(take_events(1), (std::vector<NodeEvent>{PathChanged{phone_info.id, PathKind::Direct}}));
  EXPECT_EQ(connection_path_kind(*dialed->connection), PathKind::Direct);
  ASSERT_TRUE(run_on(net.rt, testing::send_message(*dialed, text_clip("direct"))));
  EXPECT_EQ(take_events(1), (std::vector<NodeEvent>{MessageReceived{phone_info.id, text_clip("direct")}}));
  (void)dialed->connection->close(0, "");
  EXPECT_EQ(take_events(1), std::vector<NodeEvent>{SessionClosed{phone_info.id}});
}

TEST_F(NodeOverRelay, ALinkPairsThroughTheRelayWhileATypedCodeIsLocalOnly) {
  auto outcome = open_offer();
  testing::JoinerScript by_code;
  by_code.first_byte = kFirstBytePairingCode;
  by_code.secret = PairingSecret{PairingSecret::Code{"123456"}};
  auto refused = run_on(net.rt, join(by_code));
  ASSERT_TRUE(refused.joined.error);
  EXPECT_EQ(refused.joined.error->kind, NodeError::Kind::LanOnly) << refused.joined.error->text();
  EXPECT_EQ(refused.closed,
            (CloseReason{CloseReason::Kind::Application, kCloseLanOnly.code, std::string(kCloseLanOnly.reason)}));

  testing::JoinerScript by_link;
  by_link.first_byte = kFirstBytePairingLink;
  by_link.secret = PairingSecret{PairingSecret::Link{kLink}};
  by_link.relay_url = relay.url();
  auto joined = run_on(net.rt, join(by_link));
  ASSERT_TRUE(joined.joined.offerer) << (joined.joined.error ? joined.joined.error->text() : "");
  EXPECT_EQ(joined.joined.offerer->id, "desk-id");
  EXPECT_EQ(joined.joined.offerer->relay_url, relay.url());
  auto paired_device = run_on(net.rt, outcome.receive());
  ASSERT_TRUE(paired_device);
  ASSERT_TRUE(*paired_device) << paired_device->error().text();
  EXPECT_EQ((*paired_device)->info.endpoint_id, phone->id().to_text());
  EXPECT_EQ((*paired_device)->info.relay_url, relay.url());
}

}  // namespace
}  // namespace qm::sync_lan
