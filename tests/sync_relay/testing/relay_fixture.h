#pragma once

// QUIC endpoints on loopback beside a test relay: the transport trusts the relay's certificate
// through its test option, and an endpoint bound with the relay is handed out once the relay
// holds its link.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/quic_transport/testing/quic_fixture.h"
#include "tests/sync_relay/testing/relay/test_relay.h"

namespace qm::testing {

// A folder of the test's own, removed with it.
struct TempFolder {
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillmere-relay-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    path = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
};

inline platform::QuicTransportOptions trusting(const std::filesystem::path& certificate) {
  platform::QuicTransportOptions options;
  options.relay_trust_file = certificate.string();
  options.handshake_timeout = std::chrono::seconds(5);
  return options;
}

inline std::unique_ptr<TestRelay> start_relay(const std::filesystem::path& certificate) {
  auto started = TestRelay::start(certificate.string());
  if (!started) {
    ADD_FAILURE() << started.error();
    std::abort();
  }
  return std::move(*started);
}

struct RelayedLoopback {
  // An endpoint homed on the relay (or on none), once the relay took its hello.
  std::shared_ptr<sync_lan::Endpoint> bind(std::uint8_t seed, bool with_relay = true) {
    auto options = platform::testing::endpoint_options(seed);
    if (with_relay) options.relay_url = relay->url();
    auto bound = platform::testing::run_on(net.rt, net.transport->bind(std::move(options)));
    if (!bound) std::abort();
    if (with_relay) {
      EXPECT_TRUE(relay->wait_for_endpoint((*bound)->id()));
    }
    return *bound;
  }

  sync_lan::DialAddress through_relay(const sync_lan::Endpoint& to, std::vector<sync_lan::SocketAddress> direct = {}) {
    return {to.id(), relay->url(), std::move(direct)};
  }

  TempFolder folder;
  std::filesystem::path certificate = folder.path / "relay.pem";
  std::unique_ptr<TestRelay> relay = start_relay(certificate);
  platform::testing::QuicLoopback net{trusting(certificate)};
};

}  // namespace qm::testing
