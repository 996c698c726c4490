#pragma once

// A loopback UDP relay between one dialer and an endpoint, so that a test sees the datagrams
// a real connection sends and can put its own beside them on the same path.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "sync_lan/p2p_transport.h"

namespace qm::platform::testing {

class DatagramProxy {
 public:
  explicit DatagramProxy(const sync_lan::SocketAddress& target);
  ~DatagramProxy();
  DatagramProxy(const DatagramProxy&) = delete;
  DatagramProxy& operator=(const DatagramProxy&) = delete;

  // Where the dialer sends.
  sync_lan::SocketAddress address() const { return front_address_; }
  // Sends `datagram` to the target from the relay's side, as the dialer's would arrive.
  void inject(std::span<const std::uint8_t> datagram);
  // While set, nothing passes either way: the path is dead.
  void set_dropping(bool dropping) { dropping_ = dropping; }
  // What the dialer has sent so far.
  std::vector<std::vector<std::uint8_t>> from_dialer() const;

 private:
  void relay();

  int front_ = -1;
  int back_ = -1;
  sync_lan::SocketAddress front_address_;
  std::vector<std::uint8_t> target_;  // a sockaddr_in
  std::vector<std::uint8_t> dialer_;
  mutable std::mutex lock_;
  std::vector<std::vector<std::uint8_t>> seen_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> dropping_{false};
  std::thread thread_;
};

}  // namespace qm::platform::testing
