#pragma once

// A relay server for tests, in-process or as the program quillmere-test-relay: it listens on
// 127.0.0.1 only, presents a certificate of its own made at start (written to a file the tests
// trust through the transport's test option), takes an endpoint's hello when its signature of
// the nonce holds, and forwards each datagram to the endpoint it names. Faults a test may turn on
// play a relay that misbehaves.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "sync_lan/p2p_transport.h"

namespace qm::testing {

class TestRelay {
 public:
  struct State;

  // Listens on 127.0.0.1:`port` (0: any free port) and writes its certificate to
  // `certificate_file` (PEM, through a ".tmp" file). `on_hello` hears of each hello taken, on the
  // link's thread.
  static std::expected<std::unique_ptr<TestRelay>, std::string> start(
      const std::string& certificate_file, std::uint16_t port = 0,
      std::function<void(const sync_lan::EndpointId&)> on_hello = {});
  ~TestRelay();  // ends every link and waits for its threads
  TestRelay(const TestRelay&) = delete;
  TestRelay& operator=(const TestRelay&) = delete;

  std::uint16_t port() const;
  std::string url() const;  // "https://127.0.0.1:<port>/"

  // Waits until the relay holds a link of `id` whose hello it took.
  bool wait_for_endpoint(const sync_lan::EndpointId& id, std::chrono::milliseconds limit = std::chrono::seconds(30));
  // Datagrams forwarded so far.
  std::uint64_t forwarded() const;

  // Faults. Each datagram is delivered twice, and the one before it once more.
  void set_replaying(bool replaying);
  // Datagrams meant for `from` go to `to` (with their true sender named); none: as addressed.
  void set_misdirecting(std::optional<std::pair<sync_lan::EndpointId, sync_lan::EndpointId>> from_to);
  // The relay plays `actual` as `named`: datagrams meant for `named` go to `actual`, and those
  // from `actual` are delivered as sent by `named`; none: as addressed.
  void set_impersonating(std::optional<std::pair<sync_lan::EndpointId, sync_lan::EndpointId>> named_actual);

 private:
  explicit TestRelay(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

}  // namespace qm::testing
