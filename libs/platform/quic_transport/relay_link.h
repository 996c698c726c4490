#pragma once

// An endpoint's link to one relay server: a TLS connection to the relay's https host on a thread
// of its own, which proves the endpoint's id by signing the relay's nonce and then carries QUIC
// datagrams addressed by endpoint id both ways. A lost link is made again after a pause;
// datagrams sent while it is down wait in a short queue, past which they are dropped (QUIC sends
// them again).

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>

#include "sync_lan/p2p_transport.h"

namespace qm::platform {

struct RelayLinkOptions {
  std::string url;  // https://host[:port]/
  sync_lan::EndpointSecret secret{};
  // Tests: a PEM certificate trusted for the relay besides the system's trust store.
  std::string trust_file;
  // Called on the link's thread for each datagram the relay delivers.
  std::function<void(const sync_lan::EndpointId& from, std::span<const std::uint8_t> datagram)> on_datagram;
};

class RelayLink {
 public:
  explicit RelayLink(RelayLinkOptions options);
  // Stops the link and waits for its thread, unless it is that thread that lets it go.
  ~RelayLink();
  RelayLink(const RelayLink&) = delete;
  RelayLink& operator=(const RelayLink&) = delete;

  const std::string& url() const { return url_; }
  // Queues `datagram` for the endpoint `to`; never waits.
  void send(const sync_lan::EndpointId& to, std::span<const std::uint8_t> datagram);
  // Whether the last try to make the link failed and none holds since.
  bool failing() const;
  // Ends the link; nothing is delivered once its thread sees it.
  void stop();

  struct State;

 private:
  std::string url_;
  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace qm::platform
