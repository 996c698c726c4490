#pragma once

// A network of computers in one process for the sync node's tests: hosts by IP address
// (192.168.x.y in the local network, 203.0.113.x outside it), relay servers, and between two
// hosts a latency, a loss rate, a partition and whether a direct path exists, all changeable
// while connections run (a scripted move from a direct path to the relay, say). It runs on a
// driven runtime: nothing moves until the test advances the clock, and one script with one
// seed gives the same events in the same order at the same clock times.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "sync_lan/p2p_transport.h"

namespace qm::sync_lan {

struct LinkConditions {
  std::chrono::milliseconds latency{1};  // one way
  double loss = 0;                       // each packet's chance to be lost (1: every packet)
  bool partitioned = false;              // nothing passes, directly or through a relay
  bool direct = true;                    // a direct path exists (false: only a relay carries it)
};

class SimulatedNetwork {
 public:
  struct Net;

  explicit SimulatedNetwork(runtime::Runtime& runtime, std::uint64_t seed = 1);
  ~SimulatedNetwork();
  SimulatedNetwork(const SimulatedNetwork&) = delete;
  SimulatedNetwork& operator=(const SimulatedNetwork&) = delete;

  // The transport of the computer at `ip`, made on first use.
  P2pTransport& host(const std::string& ip);
  // A relay server every host can reach.
  void add_relay(const std::string& url);

  // Between hosts `a` and `b`, both ways; applies at once to the connections between them
  // (their paths change, a dead link times out after the idle time-out).
  void set_conditions(const std::string& a, const std::string& b, LinkConditions conditions);
  LinkConditions conditions(const std::string& a, const std::string& b) const;
  // The conditions of every pair not set by name.
  void set_default_conditions(LinkConditions conditions);

  // The transport of `ip` refuses every incoming connection (CONNECTION_REFUSED).
  void refuse_connections(const std::string& ip, bool refuse);

  // Bytes a stream's writer may have unread at the other side before its writes wait.
  void set_stream_window(std::size_t bytes);
  void set_idle_timeout(std::chrono::milliseconds timeout);
  // Path notices a watcher may fall behind by before it is told "missed".
  void set_path_notice_capacity(std::size_t notices);
  // Connection attempts an endpoint holds unanswered before it refuses more.
  void set_accept_backlog(std::size_t attempts);

  // Every event so far, "<clock ms> <event>", in order.
  std::vector<std::string> trace() const;

 private:
  std::shared_ptr<Net> net_;
};

}  // namespace qm::sync_lan
