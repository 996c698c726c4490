#pragma once

// The sync node's tests over the simulated network: a driven runtime, the network on it, and
// helpers that bind endpoints, connect two of them and run a task to its end on the clock.

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include <gtest/gtest.h>

#include "runtime/task.h"
#include "sync_lan/p2p_transport.h"
#include "sync_lan/testing/simulated_network.h"

namespace qm::sync_lan::testing {

using namespace std::chrono_literals;
using runtime::Task;

inline constexpr const char* kAlpn = "quillmere/sync/1";
inline constexpr const char* kRelay = "https://relay.example.net/";

inline EndpointSecret secret_of(std::uint8_t seed) {
  EndpointSecret secret{};
  for (std::size_t i = 0; i < secret.size(); ++i) secret[i] = static_cast<std::uint8_t>(seed + i);
  return secret;
}

// A task's result, filled in when the runtime runs it to the end.
template <typename T>
using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
template <typename T>
using Outcome = std::shared_ptr<std::optional<Stored<T>>>;

template <typename T>
Task<void> fill(Task<T> task, Outcome<T> out) {
  if constexpr (std::is_void_v<T>) {
    co_await std::move(task);
    out->emplace();
  } else {
    out->emplace(co_await std::move(task));
  }
}

struct Peer {
  std::shared_ptr<Endpoint> endpoint;
  std::string ip;
  DialAddress address() const {
    return {endpoint->id(), endpoint->relay_url(), endpoint->sockets()};
  }
};

struct ConnectedPair {
  std::shared_ptr<Connection> dialer;
  std::shared_ptr<Connection> acceptor;
  BiStream dialer_stream;
  BiStream acceptor_stream;
};

class NetworkFixture : public ::testing::Test {
 public:
  template <typename T>
  Outcome<T> start(Task<T> task) {
    auto out = std::make_shared<std::optional<Stored<T>>>();
    runtime::spawn(rt, fill(std::move(task), out));
    rt.run_until_idle();
    return out;
  }

  // Runs `task` to its end, moving the clock as far as it needs (at most ten minutes); a task
  // that does not end by then fails the test.
  template <typename T>
  Stored<T> finish(Task<T> task) {
    auto out = start(std::move(task));
    for (int i = 0; i < 600 && !*out; ++i) rt.advance(1s);
    if (!*out) {
      ADD_FAILURE() << "the task did not end";
      std::abort();
    }
    return std::move(**out);
  }

  Peer bind(const std::string& ip, std::uint8_t seed, std::optional<std::string> relay = std::nullopt,
            ConnectionHook hook = {}) {
    EndpointOptions options;
    options.secret = secret_of(seed);
    options.alpns = {kAlpn};
    options.relay_url = std::move(relay);
    options.hook = std::move(hook);
    auto endpoint = finish(net.host(ip).bind(std::move(options)));
    EXPECT_TRUE(endpoint) << endpoint.error();
    return {*endpoint, ip};
  }

  // The one connection between two peers, with its stream open on both sides.
  ConnectedPair connect(const Peer& from, const Peer& to, std::optional<DialAddress> address = std::nullopt) {
    auto incoming = start(to.endpoint->accept());
    auto dialed = start(from.endpoint->connect(address.value_or(to.address()), kAlpn));
    for (int i = 0; i < 100 && !*incoming; ++i) rt.advance(10ms);
    EXPECT_TRUE(*incoming && **incoming);
    auto accepted = finish((**incoming)->accept());
    for (int i = 0; i < 100 && !*dialed; ++i) rt.advance(10ms);
    EXPECT_TRUE(*dialed && **dialed) << (*dialed ? (**dialed).error().text() : "pending");
    ConnectedPair pair{***dialed, *accepted, {}, {}};
    auto opened = finish(pair.dialer->open_bi());
    pair.dialer_stream = std::move(*opened);
    auto taken = finish(pair.acceptor->accept_bi());
    pair.acceptor_stream = std::move(*taken);
    return pair;
  }

  runtime::Runtime rt{{.driven = true}};
  SimulatedNetwork net{rt, 7};
};

}  // namespace qm::sync_lan::testing
