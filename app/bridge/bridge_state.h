#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <variant>
#include <vector>

#include "base/bytes.h"
#include "base/log.h"
#include "base/unbounded_channel.h"
#include "browser_protocol/messages.h"

namespace qm::app {

// One connected extension, kept current by its connection's task.
struct ConnectionEntry {
  std::string browser_key;
  std::uint32_t browser_pid = 0;
  std::string origin;
  std::string extension_version;
  std::uint32_t protocol = 1;
  bool window_focused = false;
  std::optional<browser_protocol::TabState> tab;
  std::optional<browser_protocol::PageField> field;
  std::optional<browser_protocol::Sites> sites;
  std::optional<browser_protocol::PickFields> pick;
  bool active = false;  // its browser process's last context pick came through it
};

// Whether the connection reports its browser window's page fields: the window has the focus and
// shows a tab the extension may read, not an incognito one.
bool reports_page_fields(const ConnectionEntry& entry);

// What connections hand to the bridge's event sink.
namespace bridge_event {
struct Connected {
  std::string browser_key;
  std::string extension_version;
  std::uint32_t browser_pid = 0;
};
struct Disconnected {
  std::string browser_key;
};
struct WindowChanged {
  std::uint32_t browser_pid = 0;
};
struct FieldFocused {
  browser_protocol::PageField field;
  std::optional<std::string> domain;
  std::uint32_t browser_pid = 0;
};
struct FieldBlurred {
  std::uint32_t browser_pid = 0;
};
struct FieldMoved {
  browser_protocol::PageRect rect;
  std::uint32_t browser_pid = 0;
};
struct FieldDirty {
  std::uint32_t browser_pid = 0;
};
struct FieldUnseen {
  std::uint32_t browser_pid = 0;
};
struct OpenInApp {
  std::string browser_key;
  std::optional<std::string> domain;
};
struct ContextPick {
  browser_protocol::ContextPick pick;
  std::uint32_t browser_pid = 0;
};
struct SitesChanged {
  std::string browser_key;
};
struct ExcludeSite {
  std::string browser_key;
  std::string domain;
  bool excluded = false;
};
}  // namespace bridge_event

using BridgeEvent =
    std::variant<bridge_event::Connected, bridge_event::Disconnected, bridge_event::WindowChanged,
                 bridge_event::FieldFocused, bridge_event::FieldBlurred, bridge_event::FieldMoved,
                 bridge_event::FieldDirty, bridge_event::FieldUnseen, bridge_event::OpenInApp,
                 bridge_event::ContextPick, bridge_event::SitesChanged, bridge_event::ExcludeSite>;

using MessageQueue = UnboundedChannel<browser_protocol::Message>;

// The channel a requester waits on for one answer. Closed without an answer when its request is
// taken out (its connection ended).
template <typename T>
class ReplyChannel {
 public:
  struct Closed {};
  struct TimedOut {};
  using Outcome = std::variant<T, Closed, TimedOut>;

  void send(T value) {
    {
      std::lock_guard lock(mutex_);
      if (done_) return;
      value_ = std::move(value);
      done_ = true;
    }
    ready_.notify_all();
  }
  void close() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    ready_.notify_all();
  }
  Outcome wait_for(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    if (!ready_.wait_for(lock, limit, [&] { return done_; })) return TimedOut{};
    if (value_) return std::move(*value_);
    return Closed{};
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::optional<T> value_;
  bool done_ = false;
};

// An insert's answer: inserted, not inserted, not inserted because the field is sensitive.
enum class InsertAnswer : std::uint8_t { kInserted = 0, kNotInserted = 1, kSensitive = 2 };
// A website symbol's answer: no picture, its bytes, or why its base64 did not decode.
using FaviconAnswer = std::expected<std::optional<Bytes>, std::string>;

// Requests waiting for an extension's answer, by request id.
template <typename T>
class PendingAnswers {
 public:
  struct Pending {
    std::shared_ptr<ReplyChannel<T>> reply;
    std::chrono::steady_clock::time_point deadline;
    std::uint64_t connection = 0;
  };

  void expect(std::uint32_t id, Pending pending) {
    std::lock_guard lock(mutex_);
    pending_[id] = std::move(pending);
  }
  // Answers only a request of the answering connection; one of another stays.
  bool answer(std::uint32_t id, std::uint64_t connection, T value) {
    std::shared_ptr<ReplyChannel<T>> reply;
    {
      std::lock_guard lock(mutex_);
      auto found = pending_.find(id);
      if (found == pending_.end() || found->second.connection != connection) return false;
      reply = std::move(found->second.reply);
      pending_.erase(found);
    }
    reply->send(std::move(value));
    return true;
  }
  // A request that could not be sent: its requester sees its channel close.
  void take(std::uint32_t id) { drop_if_id(id); }
  // The requests of an ended connection: their requesters see their channels close.
  void drop_connection(std::uint64_t connection) { drop_if([&](const Pending& p) { return p.connection == connection; }); }
  // What a requester does for the requests whose time is up.
  void drop_expired(std::chrono::steady_clock::time_point now) {
    drop_if([&](const Pending& p) { return p.deadline <= now; });
  }
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
  }

 private:
  void drop_if_id(std::uint32_t id) {
    std::shared_ptr<ReplyChannel<T>> reply;
    {
      std::lock_guard lock(mutex_);
      auto found = pending_.find(id);
      if (found == pending_.end()) return;
      reply = std::move(found->second.reply);
      pending_.erase(found);
    }
    reply->close();
  }
  template <typename Pred>
  void drop_if(Pred pred) {
    std::vector<std::shared_ptr<ReplyChannel<T>>> dropped;
    {
      std::lock_guard lock(mutex_);
      std::erase_if(pending_, [&](auto& item) {
        if (!pred(item.second)) return false;
        dropped.push_back(std::move(item.second.reply));
        return true;
      });
    }
    for (auto& reply : dropped) reply->close();
  }

  mutable std::mutex mutex_;
  std::map<std::uint32_t, Pending> pending_;
};

// The browser bridge's shared state: the registry of connected extensions and their queues, the
// answers awaited from them, the connect throttle, the event sink and the switch. Each part has its
// own lock and no operation holds two; the sink is called with none held.
class BridgeState {
 public:
  using Sink = std::function<void(const BridgeEvent&)>;
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  BridgeState();
  BridgeState(const BridgeState&) = delete;
  BridgeState& operator=(const BridgeState&) = delete;

  // Whether the browser extension is switched on, and whether the pipe server holds a listening
  // instance; both read without a lock.
  std::atomic<bool> enabled{false};
  std::atomic<bool> pipe_served{false};

  void set_sink(Sink sink);
  void emit_bridge_event(const BridgeEvent& event) const;

  // The connection handler's: the next connection id, registering and taking out.
  std::uint64_t next_connection_id() { return counter_.fetch_add(1); }
  void insert_connection(std::uint64_t id, ConnectionEntry entry, std::shared_ptr<MessageQueue> queue);
  void remove_connection(std::uint64_t id);
  // Changes one connection's entry under the registry's lock; false when it is not registered.
  bool update_connection(std::uint64_t id, const std::function<void(ConnectionEntry&)>& change);

  std::vector<std::pair<std::uint64_t, ConnectionEntry>> connection_snapshot() const;
  // Whether a connection of that browser process reports its page fields: that browser's fields
  // then come from the extension.
  bool serves_process(std::uint32_t browser_pid) const;

  // Queues the message for one connection; false when it has no queue any more or its queue is
  // closed.
  bool send_to_connection(std::uint64_t id, const browser_protocol::Message& message);
  // Queues the message for every connection of that browser.
  void send_to_browser(const std::string& browser_key, const browser_protocol::Message& message);
  // Stores the switch; true when it changed. Switching off says bye to every connection.
  bool set_enabled(bool on);
  // Queues "prefs" for each connection whose last list differs (or that has none yet).
  void broadcast_prefs(const std::vector<std::string>& excluded_sites);
  // "askAccess" for the active connections of that browser process, none when none is active.
  void ask_access_for_pick(std::uint32_t browser_pid);
  // "askAccess" for the connections of that process whose focused window shows a tab the
  // extension may not read (and not incognito).
  void ask_access_for_tab(std::uint32_t browser_pid);
  // A field search runs in that browser process (none: the search is over). The connection told
  // of the search before is told it ended ("quietSuggestions" off); then the first connection of
  // the process whose page reported a field is told the search began in that field (on) and is
  // remembered. True when that message was queued.
  bool note_search_in_browser(std::optional<std::uint32_t> browser_pid);

  // The request ids of website symbols, inserts and trigger checks: each taken and advanced at
  // once, wrapping.
  std::atomic<std::uint32_t> favicon_counter{0};
  std::atomic<std::uint32_t> insert_counter{0};
  std::atomic<std::uint32_t> trigger_counter{0};
  // The numbers of the field picks' "pickStart"; a pick keeps the value it began at as the
  // oldest answer it takes.
  std::atomic<std::uint32_t> pick_counter{0};

  PendingAnswers<InsertAnswer> inserts;
  PendingAnswers<FaviconAnswer> favicons;
  PendingAnswers<browser_protocol::TriggerAnswer> triggers;

  template <typename T>
  void expect_answer(PendingAnswers<T>& table, std::uint32_t id, std::shared_ptr<ReplyChannel<T>> reply,
                     std::chrono::steady_clock::time_point deadline, std::uint64_t connection) {
    table.expect(id, {std::move(reply), deadline, connection});
  }

  // Counts a connection in the connect window (600 s from its first connection) and writes its
  // line: connections 1 to 12 are told one by one, the 13th says that the next ones are not.
  // True when the connection is told.
  bool count_connection(std::uint64_t id, std::chrono::steady_clock::time_point now, std::string_view extension_version,
                        std::uint32_t protocol);

 private:
  struct Sender {
    std::optional<std::vector<std::string>> last_excluded_sites;
    std::shared_ptr<MessageQueue> queue;
  };

  mutable std::mutex connections_mutex_;
  std::map<std::uint64_t, ConnectionEntry> connections_;
  std::mutex senders_mutex_;
  std::map<std::uint64_t, Sender> senders_;
  std::mutex throttle_mutex_;
  std::optional<std::chrono::steady_clock::time_point> window_start_;
  std::uint32_t window_count_ = 0;
  std::atomic<std::uint64_t> counter_{0};
  // The connection told of the running field search, and the page field it was told of.
  std::mutex search_mutex_;
  std::optional<std::pair<std::uint64_t, std::uint32_t>> told_of_search_;
  mutable std::shared_mutex sink_mutex_;
  std::shared_ptr<const Sink> sink_;
};

// The bridge's log target, "quillmere_lib::browser_bridge".
log::Logger& bridge_log();

// The per-connection line "browser extension: connection <id>: <text>".
void log_connection_line(std::uint64_t id, std::string_view text);

}  // namespace qm::app
