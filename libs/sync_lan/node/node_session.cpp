#include "sync_lan/node/node_session.h"

#include <mutex>
#include <optional>
#include <utility>
#include <variant>

#include "base/log.h"
#include "runtime/bounded_channel.h"
#include "runtime/oneshot_channel.h"
#include "runtime/task.h"
#include "runtime/timeout.h"
#include "sync_lan/node/node_endpoint.h"
#include "sync_lan/node/session_rules.h"
#include "sync_lan/stream_frame.h"
#include "sync_protocol/transport/message_transport.h"

namespace qm::sync_lan {

namespace {

using Kind = NodeError::Kind;


// A session's own copy of the node's event sender: its tasks report through it without holding
// the node, so none parked on a full channel keeps the node alive. Null: nobody listens.
using EventSender = std::shared_ptr<runtime::BoundedSender<NodeEvent>>;

// The cipher states the reader and the writer share: each advances its own, but they are one
// record.
struct SharedTransport {
  std::mutex lock;
  sync_protocol::Session session;
};

EventSender event_sender_of(const SyncNode& node) {
  if (!node.events) return nullptr;
  return std::make_shared<runtime::BoundedSender<NodeEvent>>(*node.events);
}

// Waits for room; false once the listener is gone. Without a listener the event is dropped and
// nothing ends.
runtime::Task<bool> report(EventSender events, NodeEvent event) {
  if (!events) co_return true;
  co_return co_await events->send(std::move(event));
}

bool is_current(SyncNode& node, const std::string& device_id, std::uint64_t generation) {
  std::lock_guard lock(node.session_lock);
  auto found = node.sessions.find(device_id);
  return found != node.sessions.end() && found->second.generation == generation;
}

// Takes the session out of the table while it is still the device's, stopping the writer and
// the path watcher and closing its connection; false when it was replaced or removed.
bool end_if_current(const std::weak_ptr<SyncNode>& weak, const std::string& device_id, std::uint64_t generation) {
  auto node = weak.lock();
  if (!node) return false;
  SessionEntry ended;
  {
    std::lock_guard lock(node->session_lock);
    auto found = node->sessions.find(device_id);
    if (found == node->sessions.end() || found->second.generation != generation) return false;
    ended = std::move(found->second);
    node->sessions.erase(found);
  }
  ended.writer.abort();
  ended.path_watcher.abort();
  if (ended.connection) (void)ended.connection->close(kClosedNormally.code, kClosedNormally.reason);
  return true;
}

runtime::Task<void> write_session(runtime::BoundedReceiver<sync::Message> queue, std::unique_ptr<SendStream> send,
                                  std::shared_ptr<Connection> connection, std::shared_ptr<SharedTransport> transport) {
  for (;;) {
    auto message = co_await queue.receive();
    if (!message) {
      (void)send->finish();
      co_return;
    }
    auto frames = [&] {
      std::lock_guard lock(transport->lock);
      return sync_protocol::write_message(transport->session, *message);
    }();
    if (!frames) {
      // One message over the size limit is refused before any nonce is spent: the session is
      // still whole, and ending it would end it again at every catch-up that holds the message.
      if (frames.error().kind == sync_protocol::SessionError::Kind::TooLarge) {
        log::get(kNodeLogTarget).debug("a sync message was dropped: {}", frames.error().text());
        continue;
      }
      (void)send->finish();
      co_return;
    }
    for (const auto& frame : *frames) {
      // A stream that failed halfway through a message is of no more use: the reader ends the
      // session when the connection goes.
      auto written = co_await write_stream_frame(*connection, *send, frame);
      if (!written) co_return;
    }
  }
}

// Reads only once the session's opening is reported (or its report was dropped): the app takes a
// message only from a session it was told of, and the peer's first message may come at once.
runtime::Task<void> read_session(std::unique_ptr<RecvStream> recv, std::shared_ptr<Connection> connection,
                                 std::shared_ptr<SharedTransport> transport, std::string device_id,
                                 std::uint64_t generation, std::weak_ptr<SyncNode> node, EventSender events,
                                 runtime::OneshotReceiver<bool> opened) {
  (void)co_await opened.receive();
  for (;;) {
    auto frame = co_await read_stream_frame(*connection, *recv);
    if (!frame || !*frame) break;
    auto read = [&] {
      std::lock_guard lock(transport->lock);
      return sync_protocol::read_message(transport->session, **frame);
    }();
    if (!read) {
      log::get(kNodeLogTarget).debug("a sync session broke: {}", read.error().text());
      break;
    }
    auto* message = std::get_if<sync::Message>(&*read);
    if (!message) continue;
    if (std::holds_alternative<sync::Bye>(*message)) break;
    NodeEvent received = MessageReceived{device_id, std::move(*message)};
    if (!co_await report(events, std::move(received))) break;
  }
  if (!end_if_current(node, device_id, generation)) co_return;
  NodeEvent closed = SessionClosed{device_id};
  (void)co_await report(events, std::move(closed));
}

runtime::Task<void> watch_session_path(std::shared_ptr<Connection> connection, std::string device_id,
                                       std::uint64_t generation, std::weak_ptr<SyncNode> weak, EventSender events) {
  auto watch = connection->watch_paths();
  PathKind last = connection_path_kind(*connection);
  for (;;) {
    auto notice = co_await watch->next();
    if (!notice) co_return;
    bool report_change = false;
    {
      auto node = weak.lock();
      if (!node) co_return;
      if (is_lan_only(*node) && !all_paths_local(*node, *connection)) {
        // The reader sees the close and ends the session.
        (void)connection->close(kCloseLanOnly.code, kCloseLanOnly.reason);
        co_return;
      }
      const PathKind kind = connection_path_kind(*connection);
      if (kind == last) continue;
      last = kind;
      report_change = kind != PathKind::NoPath && is_current(*node, device_id, generation);
    }
    if (!report_change) continue;
    NodeEvent changed = PathChanged{device_id, last};
    if (!co_await report(events, std::move(changed))) co_return;
  }
}

}  // namespace

runtime::Task<std::expected<void, NodeError>> register_session(SessionStart start) {
  auto node = std::move(start.node);
  const std::uint64_t generation = node->session_counter.fetch_add(1);
  const auto connection = start.connection;
  auto events = event_sender_of(*node);
  std::optional<runtime::OneshotSender<bool>> opened_sender;
  {
    std::lock_guard lock(node->session_lock);
    const auto& directory = *node->directory;
    if (directory.device_id_of_key(start.transport.peer_key) != start.device_id ||
        directory.device_id_of_endpoint(connection->remote_endpoint_id().to_text()) != start.device_id)
      co_return std::unexpected(NodeError::of(Kind::NotPaired));
    bool released = false;
    {
      std::lock_guard tasks(node->task_lock);
      released = node->released;
    }
    auto existing = node->sessions.find(start.device_id);
    // Two devices that dialed each other at once both keep the connection the smaller id dialed.
    if (released || (existing != node->sessions.end() && start.initiator_id > existing->second.initiator_id)) {
      (void)connection->close(kClosedNormally.code, kClosedNormally.reason);
      co_return std::expected<void, NodeError>{};
    }
    auto channel = runtime::make_bounded_channel<sync::Message>(kSessionQueueCapacity);
    auto opened = runtime::make_oneshot_channel<bool>();
    opened_sender.emplace(std::move(opened.sender));
    auto transport = std::make_shared<SharedTransport>();
    transport->session = std::move(start.transport);
    SessionEntry entry;
    entry.initiator_id = start.initiator_id;
    entry.name = start.name;
    entry.connection = connection;
    entry.queue = std::make_shared<runtime::BoundedSender<sync::Message>>(std::move(channel.sender));
    entry.generation = generation;
    entry.version = start.version;
    // Started under the lock: a task that ends at once finds its entry in the table.
    entry.writer = runtime::spawn_abortable(
        *node->runtime, write_session(std::move(channel.receiver), std::move(start.send), connection, transport));
    entry.reader = runtime::spawn_abortable(
        *node->runtime,
        read_session(std::move(start.recv), connection, transport, start.device_id, generation, node, events,
                     std::move(opened.receiver)));
    entry.path_watcher = runtime::spawn_abortable(
        *node->runtime, watch_session_path(connection, start.device_id, generation, node, events));
    if (existing == node->sessions.end()) {
      node->sessions.emplace(start.device_id, std::move(entry));
    } else {
      SessionEntry replaced = std::exchange(existing->second, std::move(entry));
      replaced.stop_tasks();
      if (replaced.connection) (void)replaced.connection->close(kClosedNormally.code, kClosedNormally.reason);
    }
  }
  node.reset();
  NodeEvent opened = SessionOpened{start.device_id, std::move(start.relay_url), std::move(start.wake)};
  (void)co_await report(std::move(events), std::move(opened));
  (void)std::move(*opened_sender).send(true);
  co_return std::expected<void, NodeError>{};
}

runtime::Task<std::expected<void, NodeError>> exchange_with_timeout(std::shared_ptr<SyncNode> node,
                                                                   std::string device_id, sync::Message message) {
  std::shared_ptr<runtime::BoundedSender<sync::Message>> queue;
  std::shared_ptr<Connection> connection;
  {
    std::lock_guard lock(node->session_lock);
    auto found = node->sessions.find(device_id);
    if (found == node->sessions.end()) co_return std::unexpected(NodeError::of(Kind::NotConnected));
    queue = found->second.queue;
    connection = found->second.connection;
  }
  node.reset();
  // A queue with room takes the message at once: the 30 s limit's timer is only for a full one.
  switch (queue->offer(message)) {
    case runtime::BoundedSender<sync::Message>::Offer::Sent:
      co_return std::expected<void, NodeError>{};
    case runtime::BoundedSender<sync::Message>::Offer::Closed:
      co_return std::unexpected(NodeError::of(Kind::NotConnected));
    case runtime::BoundedSender<sync::Message>::Offer::Full:
      break;
  }
  auto queued = co_await runtime::with_timeout(kSendLimit, queue->send(std::move(message)));
  if (!queued) {
    (void)connection->close(kCloseNotReading.code, kCloseNotReading.reason);
    co_return std::unexpected(NodeError::of(Kind::TimedOut));
  }
  if (!*queued) co_return std::unexpected(NodeError::of(Kind::NotConnected));
  co_return std::expected<void, NodeError>{};
}

}  // namespace qm::sync_lan
