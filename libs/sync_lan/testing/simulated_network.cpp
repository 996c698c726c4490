#include "sync_lan/testing/simulated_network.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "base/check.h"
#include "runtime/bounded_channel.h"
#include "runtime/oneshot_channel.h"
#include "runtime/task.h"
#include "runtime/waiters.h"

namespace qm::sync_lan {

namespace {

using namespace std::chrono_literals;
using Ms = std::chrono::milliseconds;
using runtime::Task;

class SimEndpoint;
class SimTransport;
struct Link;

Task<void> run_after(Ms delay, std::move_only_function<void()> action) {
  co_await runtime::sleep_for(delay);
  action();
}

std::pair<std::string, std::string> pair_key(const std::string& a, const std::string& b) {
  return a < b ? std::pair{a, b} : std::pair{b, a};
}

// A retransmission waits this long after a lost packet.
Ms retransmit_delay(const LinkConditions& c) { return std::max<Ms>(3 * c.latency, 100ms); }

}  // namespace

struct SimulatedNetwork::Net : std::enable_shared_from_this<SimulatedNetwork::Net> {
  explicit Net(runtime::Runtime& r, std::uint64_t seed) : rt(r), rng(seed) {}

  runtime::Runtime& rt;
  std::mt19937_64 rng;
  LinkConditions defaults;
  std::map<std::pair<std::string, std::string>, LinkConditions> pairs;
  std::map<std::string, std::unique_ptr<SimTransport>> hosts;
  std::set<std::string> refusing;
  std::set<std::string> relays;
  std::map<EndpointId, std::weak_ptr<SimEndpoint>> endpoints;
  std::set<SocketAddress> bound;
  std::vector<std::weak_ptr<Link>> links;
  std::size_t window = 64 * 1024;
  Ms idle_timeout = 30s;
  std::size_t notice_capacity = 4;
  std::size_t backlog = 256;
  std::uint16_t next_port = 49152;
  std::vector<std::string> events;

  void note(const std::string& what) { events.push_back(fmt::format("{} {}", rt.now().count(), what)); }

  LinkConditions between(const std::string& a, const std::string& b) const {
    auto found = pairs.find(pair_key(a, b));
    return found == pairs.end() ? defaults : found->second;
  }

  void after(Ms delay, std::move_only_function<void()> action) {
    runtime::spawn(rt, run_after(delay, std::move(action)));
  }

  // How long one packet takes, its lost copies sent again; none when none gets through.
  std::optional<Ms> transit(const LinkConditions& c) {
    if (c.partitioned || c.loss >= 1.0) return std::nullopt;
    Ms time = c.latency;
    std::uniform_real_distribution<double> draw(0.0, 1.0);
    while (c.loss > 0 && draw(rng) < c.loss) time += retransmit_delay(c);
    return time;
  }

  std::uint16_t free_port(const std::string& ip) {
    while (bound.contains(SocketAddress{ip, next_port})) ++next_port;
    return next_port++;
  }

  void conditions_changed();
};

namespace {

using Net = SimulatedNetwork::Net;

// One direction of a stream, written by one side and read by the other.
struct Pipe {
  std::deque<std::uint8_t> arrived;  // at the reader, not read yet
  std::size_t in_flight = 0;         // written, not arrived yet
  bool fin_sent = false;
  bool fin_arrived = false;
  std::optional<std::uint64_t> reset_sent;
  std::optional<std::uint64_t> reset_arrived;
  bool stop_sent = false;
  std::optional<std::uint64_t> stop_arrived;
};

// pipes[s] is written by side s.
struct StreamPair {
  Pipe pipes[2];
};

class SimPathWatch;

struct Side {
  EndpointId id;
  std::string ip;
  SocketAddress address;
  std::optional<CloseReason> closed;
  std::deque<std::shared_ptr<StreamPair>> incoming_streams;
  std::vector<SimPathWatch*> watchers;
  std::vector<TransportPath> paths;
};

// A connection between two endpoints: side 0 dialed, side 1 accepted. Everything one side sends
// reaches the other in order, each packet after the link's latency and its retransmissions;
// while no path carries it, it waits, and after the idle time-out both sides time out.
struct Link : std::enable_shared_from_this<Link> {
  std::weak_ptr<Net> net;
  Side sides[2];
  std::string alpn;
  std::optional<std::string> relay_url;
  bool had_direct = false;
  runtime::Waiters waiters;
  Ms last_arrival[2]{};
  std::deque<std::move_only_function<void(Link&)>> stalled[2];
  std::optional<Ms> dead_since;
  // A side's connection and stream handles: when the last goes, the side closes with code 0.
  int handles[2]{};

  void hold(int side) { ++handles[side]; }
  void release(int side) {
    if (--handles[side] == 0) (void)close(side, 0, "");
  }

  void changed() {
    auto lock = waiters.lock();
    waiters.notify_all();
  }

  // Waits until `ready` holds; every change wakes every waiter, which looks again.
  template <typename Ready>
  Task<void> until(Ready ready) {
    auto check = [&ready](std::uint64_t) { return ready(); };
    while (!ready()) co_await waiters.wait(check);
  }

  std::string name(int from) const {
    return fmt::format("{}->{}", sides[from].address.to_text(), sides[1 - from].address.to_text());
  }

  LinkConditions conditions(Net& n) const { return n.between(sides[0].ip, sides[1].ip); }

  std::vector<TransportPath> compute_paths(Net& n, int side) const {
    auto c = conditions(n);
    std::vector<TransportPath> paths;
    if (c.partitioned) return paths;
    if (had_direct && c.direct) paths.push_back({TransportPath::Kind::Direct, sides[1 - side].address, {}});
    if (relay_url && n.relays.contains(*relay_url)) paths.push_back({TransportPath::Kind::Relay, {}, *relay_url});
    return paths;
  }

  bool alive(Net& n) const { return conditions(n).loss < 1.0 && !compute_paths(n, 0).empty(); }

  void transmit(int from, std::move_only_function<void(Link&)> arrival) {
    auto n = net.lock();
    if (!n) return;
    std::optional<Ms> time;
    if (stalled[from].empty() && alive(*n)) time = n->transit(conditions(*n));
    if (!time) {
      stalled[from].push_back(std::move(arrival));
      return;
    }
    const Ms now = n->rt.now();
    const Ms at = std::max(last_arrival[from], now + *time);
    last_arrival[from] = at;
    n->after(at - now, [weak = weak_from_this(), arrival = std::move(arrival)]() mutable {
      if (auto link = weak.lock()) arrival(*link);
    });
  }

  void close_side(int side, CloseReason reason) {
    if (sides[side].closed) return;
    sides[side].closed = std::move(reason);
    sides[side].incoming_streams.clear();
    stalled[side].clear();
    if (auto n = net.lock()) n->note(fmt::format("closed {} ({})", sides[side].address.to_text(), sides[side].closed->text()));
    changed();
  }

  std::expected<void, CloseReason> close(int side, std::uint64_t code, std::string_view reason) {
    if (sides[side].closed) return std::unexpected(*sides[side].closed);
    close_side(side, {CloseReason::Kind::LocallyClosed, code, std::string(reason)});
    // The close frame goes last of what this side sent; the side's packets still waiting for a
    // path go with it.
    transmit(side, [side, code, text = std::string(reason)](Link& link) {
      link.close_side(1 - side, {CloseReason::Kind::Application, code, text});
    });
    return {};
  }

  void update();
  void check_idle(Ms since) {
    if (dead_since != since) return;
    for (int side : {0, 1}) close_side(side, {CloseReason::Kind::TimedOut, 0, {}});
  }
};

class SimPathWatch final : public PathWatch {
 public:
  SimPathWatch(std::shared_ptr<Link> link, int side) : link_(std::move(link)), side_(side) {
    link_->sides[side_].watchers.push_back(this);
  }
  ~SimPathWatch() override { std::erase(link_->sides[side_].watchers, this); }

  void push(const std::vector<TransportPath>& paths, std::size_t capacity) {
    if (queue_.size() >= capacity) {
      queue_.clear();
      missed_ = true;
    } else {
      queue_.push_back({false, paths});
    }
  }

  Task<std::optional<PathNotice>> next() override {
    auto ready = [this] { return missed_ || !queue_.empty() || link_->sides[side_].closed.has_value(); };
    co_await link_->until(ready);
    if (missed_) {
      missed_ = false;
      co_return PathNotice{true, link_->sides[side_].paths};
    }
    if (!queue_.empty()) {
      auto notice = std::move(queue_.front());
      queue_.pop_front();
      co_return notice;
    }
    co_return std::nullopt;
  }

 private:
  std::shared_ptr<Link> link_;
  int side_;
  std::deque<PathNotice> queue_;
  bool missed_ = false;
};

void Link::update() {
  auto n = net.lock();
  if (!n) return;
  for (int side : {0, 1}) {
    if (sides[side].closed) continue;
    auto paths = compute_paths(*n, side);
    if (paths == sides[side].paths) continue;
    sides[side].paths = paths;
    n->note(fmt::format("paths of {} changed: {} direct, {} relay", sides[side].address.to_text(),
                        std::ranges::count(paths, TransportPath::Kind::Direct, &TransportPath::kind),
                        std::ranges::count(paths, TransportPath::Kind::Relay, &TransportPath::kind)));
    for (auto* watcher : sides[side].watchers) watcher->push(paths, n->notice_capacity);
  }
  changed();
  if (alive(*n)) {
    dead_since.reset();
    for (int from : {0, 1}) {
      auto waiting = std::move(stalled[from]);
      stalled[from].clear();
      for (auto& arrival : waiting) transmit(from, std::move(arrival));
    }
    return;
  }
  if (dead_since) return;
  dead_since = n->rt.now();
  n->after(n->idle_timeout, [weak = weak_from_this(), since = *dead_since] {
    if (auto link = weak.lock()) link->check_idle(since);
  });
}

StreamError lost(const Link& link, int side) {
  return {StreamError::Kind::ConnectionLost, 0, link.sides[side].closed};
}

class SimSendStream final : public SendStream {
 public:
  SimSendStream(std::shared_ptr<Link> link, std::shared_ptr<StreamPair> pair, int side)
      : link_(std::move(link)), pair_(std::move(pair)), side_(side) {
    link_->hold(side_);
  }
  ~SimSendStream() override {
    auto& pipe = pair_->pipes[side_];
    if (!pipe.fin_sent && !pipe.reset_sent && !link_->sides[side_].closed) (void)finish();
    link_->release(side_);
  }

  Task<std::expected<std::size_t, StreamError>> write(std::span<const std::uint8_t> bytes) override {
    for (;;) {
      if (auto refused = refusal()) co_return std::unexpected(std::move(*refused));
      const std::size_t room = credit();
      if (bytes.empty()) co_return 0;
      if (room > 0) {
        const std::size_t n = std::min(room, bytes.size());
        std::vector<std::uint8_t> data(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        pair_->pipes[side_].in_flight += n;
        link_->transmit(side_, [pair = pair_, side = side_, data = std::move(data)](Link& link) {
          auto& pipe = pair->pipes[side];
          pipe.in_flight -= data.size();
          if (!link.sides[1 - side].closed) pipe.arrived.insert(pipe.arrived.end(), data.begin(), data.end());
          if (auto n = link.net.lock()) n->note(fmt::format("{} bytes {}", data.size(), link.name(side)));
          link.changed();
        });
        co_return n;
      }
      auto ready = [this] { return refusal().has_value() || credit() > 0; };
      co_await link_->until(ready);
    }
  }

  std::expected<void, StreamError> finish() override {
    if (auto refused = refusal()) return std::unexpected(std::move(*refused));
    pair_->pipes[side_].fin_sent = true;
    link_->transmit(side_, [pair = pair_, side = side_](Link& link) {
      pair->pipes[side].fin_arrived = true;
      link.changed();
    });
    link_->changed();
    return {};
  }

  void reset(std::uint64_t code) override {
    auto& pipe = pair_->pipes[side_];
    if (pipe.reset_sent || link_->sides[side_].closed) return;
    pipe.reset_sent = code;
    link_->transmit(side_, [pair = pair_, side = side_, code](Link& link) {
      pair->pipes[side].reset_arrived = code;
      link.changed();
    });
    link_->changed();
  }

 private:
  std::optional<StreamError> refusal() const {
    const auto& pipe = pair_->pipes[side_];
    if (link_->sides[side_].closed) return lost(*link_, side_);
    if (pipe.fin_sent || pipe.reset_sent) return StreamError{StreamError::Kind::ClosedStream, 0, std::nullopt};
    if (pipe.stop_arrived) return StreamError{StreamError::Kind::Stopped, *pipe.stop_arrived, std::nullopt};
    return std::nullopt;
  }

  std::size_t credit() const {
    auto n = link_->net.lock();
    const std::size_t window = n ? n->window : 0;
    const auto& pipe = pair_->pipes[side_];
    const std::size_t unread = pipe.in_flight + pipe.arrived.size();
    return window > unread ? window - unread : 0;
  }

  std::shared_ptr<Link> link_;
  std::shared_ptr<StreamPair> pair_;
  int side_;
};

class SimRecvStream final : public RecvStream {
 public:
  SimRecvStream(std::shared_ptr<Link> link, std::shared_ptr<StreamPair> pair, int side)
      : link_(std::move(link)), pair_(std::move(pair)), side_(side) {
    link_->hold(side_);
  }
  ~SimRecvStream() override {
    const auto& pipe = pair_->pipes[1 - side_];
    if (!pipe.fin_arrived && !pipe.reset_arrived) stop(0);
    link_->release(side_);
  }

  Task<std::expected<std::size_t, StreamError>> read(std::span<std::uint8_t> into) override {
    auto ready = [this] {
      const auto& pipe = pair_->pipes[1 - side_];
      return link_->sides[side_].closed || !pipe.arrived.empty() || pipe.reset_arrived || pipe.fin_arrived ||
             pipe.stop_sent;
    };
    co_await link_->until(ready);
    auto& pipe = pair_->pipes[1 - side_];
    if (link_->sides[side_].closed) co_return std::unexpected(lost(*link_, side_));
    if (pipe.stop_sent) co_return std::unexpected(StreamError{StreamError::Kind::ClosedStream, 0, std::nullopt});
    if (!pipe.arrived.empty()) {
      const std::size_t n = std::min(into.size(), pipe.arrived.size());
      std::copy_n(pipe.arrived.begin(), n, into.begin());
      pipe.arrived.erase(pipe.arrived.begin(), pipe.arrived.begin() + static_cast<std::ptrdiff_t>(n));
      link_->changed();  // the room frees the writer
      co_return n;
    }
    if (pipe.reset_arrived) co_return std::unexpected(StreamError{StreamError::Kind::Reset, *pipe.reset_arrived, {}});
    co_return 0;
  }

  void stop(std::uint64_t code) override {
    auto& pipe = pair_->pipes[1 - side_];
    if (pipe.stop_sent || link_->sides[side_].closed) return;
    pipe.stop_sent = true;
    pipe.arrived.clear();
    link_->transmit(side_, [pair = pair_, writer = 1 - side_, code](Link& link) {
      pair->pipes[writer].stop_arrived = code;
      link.changed();
    });
    link_->changed();
  }

 private:
  std::shared_ptr<Link> link_;
  std::shared_ptr<StreamPair> pair_;
  int side_;
};

class SimConnection final : public Connection {
 public:
  SimConnection(std::shared_ptr<Link> link, int side) : link_(std::move(link)), side_(side) { link_->hold(side_); }
  ~SimConnection() override { link_->release(side_); }

  EndpointId remote_endpoint_id() const override { return link_->sides[1 - side_].id; }
  std::string alpn() const override { return link_->alpn; }
  std::optional<SocketAddress> remote_address() const override {
    for (const auto& path : link_->sides[side_].paths)
      if (path.kind == TransportPath::Kind::Direct) return path.address;
    return std::nullopt;
  }

  Task<std::expected<BiStream, CloseReason>> open_bi() override {
    if (link_->sides[side_].closed) co_return std::unexpected(*link_->sides[side_].closed);
    auto pair = std::make_shared<StreamPair>();
    link_->transmit(side_, [pair, side = side_](Link& link) {
      if (link.sides[1 - side].closed) return;
      link.sides[1 - side].incoming_streams.push_back(pair);
      link.changed();
    });
    co_return BiStream{std::make_unique<SimSendStream>(link_, pair, side_),
                       std::make_unique<SimRecvStream>(link_, pair, side_)};
  }

  Task<std::expected<BiStream, CloseReason>> accept_bi() override {
    auto& side = link_->sides[side_];
    auto ready = [&side] { return side.closed || !side.incoming_streams.empty(); };
    co_await link_->until(ready);
    if (side.closed) co_return std::unexpected(*side.closed);
    auto pair = std::move(side.incoming_streams.front());
    side.incoming_streams.pop_front();
    co_return BiStream{std::make_unique<SimSendStream>(link_, pair, side_),
                       std::make_unique<SimRecvStream>(link_, pair, side_)};
  }

  std::expected<void, CloseReason> close(std::uint64_t code, std::string_view reason) override {
    return link_->close(side_, code, reason);
  }
  std::optional<CloseReason> close_reason() const override { return link_->sides[side_].closed; }
  Task<CloseReason> closed() override {
    auto& side = link_->sides[side_];
    auto ready = [&side] { return side.closed.has_value(); };
    co_await link_->until(ready);
    co_return *side.closed;
  }

  std::vector<TransportPath> paths() const override { return link_->sides[side_].paths; }
  std::unique_ptr<PathWatch> watch_paths() override { return std::make_unique<SimPathWatch>(link_, side_); }

 private:
  std::shared_ptr<Link> link_;
  int side_;
};

// How the answering endpoint answered an attempt.
struct Answer {
  enum class Kind { Accepted, Refused, Rejected };
  Kind kind = Kind::Refused;
  std::shared_ptr<Link> link;
  CloseReason reason;
};

struct Attempt {
  EndpointId dialer_id;
  std::string dialer_ip;
  SocketAddress dialer_address;
  std::string alpn;
  std::optional<std::string> relay_url;
  bool direct = false;
};

ConnectError refused_error(const EndpointId& id) {
  return {{{fmt::format("failed to connect to {}", id.to_text()), std::nullopt},
           {"the connection was refused", CloseReason{CloseReason::Kind::Transport, kConnectionRefused, "refused"}}}};
}

class SimEndpoint final : public Endpoint, public std::enable_shared_from_this<SimEndpoint> {
 public:
  SimEndpoint(std::weak_ptr<Net> net, std::string ip, std::uint16_t port, EndpointOptions options,
              std::size_t backlog)
      : net_(std::move(net)),
        id_(endpoint_id_of_secret(options.secret)),
        address_{std::move(ip), port},
        options_(std::move(options)),
        relay_(options_.relay_url) {
    auto channel = runtime::make_bounded_channel<std::unique_ptr<Incoming>>(backlog);
    tx_.emplace(std::move(channel.sender));
    rx_.emplace(std::move(channel.receiver));
  }

  EndpointId id() const override { return id_; }
  const SocketAddress& address() const { return address_; }
  const EndpointOptions& options() const { return options_; }
  std::vector<std::weak_ptr<Link>>& links() { return links_; }

  bool offer(std::unique_ptr<Incoming> incoming) {
    if (closed_ || !tx_) return false;
    return tx_->try_send(std::move(incoming));
  }

  Task<std::unique_ptr<Incoming>> accept() override {
    if (closed_) co_return nullptr;
    auto self = shared_from_this();
    auto next = co_await rx_->receive();
    if (closed_ || !next) co_return nullptr;
    co_return std::move(*next);
  }

  Task<std::expected<std::shared_ptr<Connection>, ConnectError>> connect(DialAddress address,
                                                                         std::string alpn) override;

  std::vector<SocketAddress> sockets() const override {
    if (closed_) return {};
    return {address_};
  }
  std::optional<std::string> relay_url() const override { return relay_; }
  void add_relay(std::string url) override { relay_ = std::move(url); }
  void remove_relay(std::string_view url) override {
    if (relay_ == url) relay_.reset();
  }

  Task<void> close() override {
    auto self = shared_from_this();
    auto live = links_;
    shut();
    // Drained: each other side has its close, or no path is left to carry it.
    for (auto& weak : live) {
      auto link = weak.lock();
      if (!link) continue;
      const int other = side_of(*link) == 0 ? 1 : 0;
      auto net = net_.lock();
      if (!net) co_return;
      auto drained = [&link, &net, other] { return link->sides[other].closed.has_value() || !link->alive(*net); };
      co_await link->until(drained);
    }
  }
  bool is_closed() const override { return closed_; }

  ~SimEndpoint() override { shut(); }

 private:
  void shut() {
    if (closed_) return;
    closed_ = true;
    tx_.reset();  // a pending accept ends
    rx_->close();
    while (auto unanswered = rx_->try_receive()) {
      // dropped: refused
    }
    auto net = net_.lock();
    if (net) {
      net->note(fmt::format("endpoint {} closed", address_.to_text()));
      net->bound.erase(address_);
      auto found = net->endpoints.find(id_);
      if (found != net->endpoints.end() && found->second.lock().get() == this) net->endpoints.erase(found);
    }
    for (auto& weak : links_) {
      auto link = weak.lock();
      if (!link) continue;
      (void)link->close(side_of(*link), 0, "");
    }
  }

  int side_of(const Link& link) const { return link.sides[0].address == address_ && link.sides[0].id == id_ ? 0 : 1; }

  std::weak_ptr<Net> net_;
  EndpointId id_;
  SocketAddress address_;
  EndpointOptions options_;
  std::optional<std::string> relay_;
  bool closed_ = false;
  std::optional<runtime::BoundedSender<std::unique_ptr<Incoming>>> tx_;
  std::optional<runtime::BoundedReceiver<std::unique_ptr<Incoming>>> rx_;
  std::vector<std::weak_ptr<Link>> links_;
};

class SimIncoming final : public Incoming {
 public:
  SimIncoming(std::weak_ptr<Net> net, std::weak_ptr<SimEndpoint> endpoint, Attempt attempt,
              runtime::OneshotSender<Answer> answer)
      : net_(std::move(net)), endpoint_(std::move(endpoint)), attempt_(std::move(attempt)), answer_(std::move(answer)) {}
  ~SimIncoming() override { refuse(); }

  std::optional<SocketAddress> remote_address() const override {
    if (!attempt_.direct) return std::nullopt;
    return attempt_.dialer_address;
  }

  Task<std::expected<std::shared_ptr<Connection>, ConnectError>> accept() override {
    auto net = net_.lock();
    auto endpoint = endpoint_.lock();
    if (!net || !endpoint || endpoint->is_closed() || answered_) {
      refuse();
      co_return std::unexpected(ConnectError{{{"the endpoint is closed", std::nullopt}}});
    }
    const auto& hook = endpoint->options().hook;
    if (hook.after_handshake) {
      auto verdict = hook.after_handshake(attempt_.dialer_id, true);
      if (!verdict.allow) {
        CloseReason reason{CloseReason::Kind::Application, verdict.code, verdict.reason};
        answer(Answer{Answer::Kind::Rejected, nullptr, reason});
        net->note(fmt::format("rejected {} ({})", attempt_.dialer_address.to_text(), verdict.reason));
        co_return std::unexpected(ConnectError{
            {{"the connection hook rejected the connection",
              CloseReason{CloseReason::Kind::LocallyClosed, verdict.code, verdict.reason}}}});
      }
    }
    auto link = std::make_shared<Link>();
    link->net = net_;
    link->sides[0] = Side{attempt_.dialer_id, attempt_.dialer_ip, attempt_.dialer_address, {}, {}, {}, {}};
    link->sides[1] = Side{endpoint->id(), endpoint->address().ip, endpoint->address(), {}, {}, {}, {}};
    link->alpn = attempt_.alpn;
    link->relay_url = attempt_.relay_url;
    link->had_direct = attempt_.direct;
    for (int side : {0, 1}) link->sides[side].paths = link->compute_paths(*net, side);
    net->links.push_back(link);
    endpoint->links().push_back(link);
    net->note(fmt::format("connected {}", link->name(0)));
    answer(Answer{Answer::Kind::Accepted, link, {}});
    co_return std::make_shared<SimConnection>(link, 1);
  }

  void refuse() override {
    if (answered_) return;
    if (auto net = net_.lock()) net->note(fmt::format("refused {}", attempt_.dialer_address.to_text()));
    answer(Answer{Answer::Kind::Refused, nullptr, {}});
  }

 private:
  void answer(Answer value) {
    answered_ = true;
    (void)std::move(answer_).send(std::move(value));
  }

  std::weak_ptr<Net> net_;
  std::weak_ptr<SimEndpoint> endpoint_;
  Attempt attempt_;
  runtime::OneshotSender<Answer> answer_;
  bool answered_ = false;
};

Task<std::expected<std::shared_ptr<Connection>, ConnectError>> SimEndpoint::connect(DialAddress address,
                                                                                    std::string alpn) {
  auto self = shared_from_this();
  const auto target_text = address.id.to_text();
  auto failed = [&target_text](std::string cause, std::optional<CloseReason> connection = std::nullopt) {
    return std::unexpected(
        ConnectError{{{fmt::format("failed to connect to {}", target_text), std::nullopt}, {std::move(cause), connection}}});
  };
  if (closed_) co_return failed("the endpoint is closed");
  if (options_.hook.before_connect) {
    auto verdict = options_.hook.before_connect(address.id);
    if (!verdict.allow)
      co_return failed("the connection hook refused the dial",
                       CloseReason{CloseReason::Kind::LocallyClosed, verdict.code, verdict.reason});
  }
  auto net = net_.lock();
  if (!net) co_return failed("the network is gone");
  net->note(fmt::format("dial {} from {}", target_text.substr(0, 8), address_.to_text()));
  auto found = net->endpoints.find(address.id);
  std::shared_ptr<SimEndpoint> target = found == net->endpoints.end() ? nullptr : found->second.lock();
  if (!target || target->is_closed()) co_return failed("no address or relay reaches the endpoint");

  const auto c = net->between(address_.ip, target->address().ip);
  const bool direct = std::ranges::find(address.direct, target->address()) != address.direct.end();
  const bool relay = address.relay_url && address.relay_url == target->relay_url() &&
                     net->relays.contains(*address.relay_url);
  const bool reachable = !c.partitioned && ((direct && c.direct) || relay);
  auto there = reachable ? net->transit(c) : std::nullopt;
  if (!there) {
    // No packet of the handshake gets through: the attempt times out.
    co_await runtime::sleep_for(net->idle_timeout);
    co_return failed("timed out", CloseReason{CloseReason::Kind::TimedOut, 0, {}});
  }
  co_await runtime::sleep_for(*there);
  net = net_.lock();
  if (!net) co_return failed("the network is gone");
  const auto back = net->transit(c).value_or(c.latency);

  auto answer = runtime::make_oneshot_channel<Answer>();
  Attempt attempt{id_, address_.ip, address_, alpn, relay ? address.relay_url : std::nullopt, direct && c.direct};
  const auto& alpns = target->options().alpns;
  if (std::ranges::find(alpns, alpn) == alpns.end()) {
    co_await runtime::sleep_for(back);
    co_return failed("the peer speaks no such protocol",
                     CloseReason{CloseReason::Kind::Transport, 0x178, "no application protocol"});
  }
  if (net->refusing.contains(target->address().ip)) {
    net->note(fmt::format("refused {}", address_.to_text()));
    co_await runtime::sleep_for(back);
    co_return std::unexpected(refused_error(address.id));
  }
  // A full backlog drops the attempt, which refuses it. The attempt holds the target only weakly:
  // closing it, or dropping it, refuses what waits.
  target->offer(std::make_unique<SimIncoming>(net_, target, std::move(attempt), std::move(answer.sender)));
  target.reset();
  auto answered = co_await answer.receiver.receive();
  co_await runtime::sleep_for(back);
  if (!answered || answered->kind == Answer::Kind::Refused) co_return std::unexpected(refused_error(address.id));
  if (answered->kind == Answer::Kind::Rejected) co_return failed("closed by peer", answered->reason);
  auto link = std::move(answered->link);
  links_.push_back(link);
  if (options_.hook.after_handshake) {
    auto verdict = options_.hook.after_handshake(address.id, false);
    if (!verdict.allow) {
      (void)link->close(0, verdict.code, verdict.reason);
      co_return failed("the connection hook rejected the connection",
                       CloseReason{CloseReason::Kind::LocallyClosed, verdict.code, verdict.reason});
    }
  }
  co_return std::make_shared<SimConnection>(link, 0);
}

class SimTransport final : public P2pTransport {
 public:
  SimTransport(std::weak_ptr<Net> net, std::string ip) : net_(std::move(net)), ip_(std::move(ip)) {}

  Task<std::expected<std::shared_ptr<Endpoint>, std::string>> bind(EndpointOptions options) override {
    auto net = net_.lock();
    if (!net) co_return std::unexpected(std::string("the network is gone"));
    if (options.alpns.empty()) co_return std::unexpected(std::string("no application protocol is given"));
    const std::uint16_t port = options.port != 0 ? options.port : net->free_port(ip_);
    const SocketAddress address{ip_, port};
    if (net->bound.contains(address))
      co_return std::unexpected(fmt::format("failed to bind {}: address in use", address.to_text()));
    auto endpoint = std::make_shared<SimEndpoint>(net_, ip_, port, std::move(options), net->backlog);
    net->bound.insert(address);
    net->endpoints[endpoint->id()] = endpoint;
    net->note(fmt::format("bound {} as {}", address.to_text(), endpoint->id().to_text().substr(0, 8)));
    co_return endpoint;
  }

 private:
  std::weak_ptr<Net> net_;
  std::string ip_;
};

}  // namespace

void SimulatedNetwork::Net::conditions_changed() {
  std::erase_if(links, [](const std::weak_ptr<Link>& weak) { return weak.expired(); });
  auto live = links;
  for (auto& weak : live)
    if (auto link = weak.lock()) link->update();
}

SimulatedNetwork::SimulatedNetwork(runtime::Runtime& runtime, std::uint64_t seed)
    : net_(std::make_shared<Net>(runtime, seed)) {
  QM_CHECK(runtime.driven(), "the simulated network runs on a driven runtime");
}

SimulatedNetwork::~SimulatedNetwork() = default;

P2pTransport& SimulatedNetwork::host(const std::string& ip) {
  auto& slot = net_->hosts[ip];
  if (!slot) slot = std::make_unique<SimTransport>(net_, ip);
  return *slot;
}

void SimulatedNetwork::add_relay(const std::string& url) {
  net_->relays.insert(url);
  net_->conditions_changed();
}

void SimulatedNetwork::set_conditions(const std::string& a, const std::string& b, LinkConditions conditions) {
  net_->pairs[pair_key(a, b)] = conditions;
  net_->note(fmt::format("conditions {} {}: {} ms, loss {}, {}{}", a, b, conditions.latency.count(), conditions.loss,
                         conditions.partitioned ? "partitioned" : "connected", conditions.direct ? "" : ", relay only"));
  net_->conditions_changed();
}

LinkConditions SimulatedNetwork::conditions(const std::string& a, const std::string& b) const {
  return net_->between(a, b);
}

void SimulatedNetwork::set_default_conditions(LinkConditions conditions) {
  net_->defaults = conditions;
  net_->conditions_changed();
}

void SimulatedNetwork::refuse_connections(const std::string& ip, bool refuse) {
  if (refuse) {
    net_->refusing.insert(ip);
  } else {
    net_->refusing.erase(ip);
  }
}

void SimulatedNetwork::set_stream_window(std::size_t bytes) { net_->window = bytes; }
void SimulatedNetwork::set_idle_timeout(std::chrono::milliseconds timeout) { net_->idle_timeout = timeout; }
void SimulatedNetwork::set_path_notice_capacity(std::size_t notices) { net_->notice_capacity = notices; }
void SimulatedNetwork::set_accept_backlog(std::size_t attempts) { net_->backlog = attempts; }

std::vector<std::string> SimulatedNetwork::trace() const { return net_->events; }

}  // namespace qm::sync_lan
