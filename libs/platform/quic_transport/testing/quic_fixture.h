#pragma once

// Real QUIC endpoints on loopback for tests and benchmarks: a runtime of real time, its
// transport bound to 127.0.0.1, and a way to run a task to its end from the test's thread.

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <utility>

#include "platform/quic_transport/quic_transport.h"
#include "runtime/task.h"
#include "sync_lan/p2p_transport.h"

namespace qm::platform::testing {

using namespace std::chrono_literals;

inline constexpr const char* kAlpn = "quillmere/sync/1";

inline sync_lan::EndpointSecret secret_of(std::uint8_t seed) {
  sync_lan::EndpointSecret secret{};
  for (std::size_t i = 0; i < secret.size(); ++i) secret[i] = static_cast<std::uint8_t>(seed + i);
  return secret;
}

template <typename T>
runtime::Task<void> deliver(runtime::Task<T> task, std::shared_ptr<std::promise<T>> out) {
  if constexpr (std::is_void_v<T>) {
    co_await std::move(task);
    out->set_value();
  } else {
    auto value = co_await std::move(task);
    out->set_value(std::move(value));
  }
}

// Runs `task` on the runtime and waits for its end; one that does not end within `limit` ends
// the test binary, since its frame still refers to the caller's objects.
template <typename T>
T run_on(runtime::Runtime& rt, runtime::Task<T> task, std::chrono::milliseconds limit = 20s) {
  auto out = std::make_shared<std::promise<T>>();
  auto future = out->get_future();
  runtime::spawn(rt, deliver(std::move(task), std::move(out)));
  if (future.wait_for(limit) != std::future_status::ready) std::abort();
  return future.get();
}

// Starts `task` and hands back its future, for work that runs beside the test's own.
template <typename T>
std::future<T> start_on(runtime::Runtime& rt, runtime::Task<T> task) {
  auto out = std::make_shared<std::promise<T>>();
  auto future = out->get_future();
  runtime::spawn(rt, deliver(std::move(task), std::move(out)));
  return future;
}

inline sync_lan::EndpointOptions endpoint_options(std::uint8_t seed, sync_lan::ConnectionHook hook = {}) {
  sync_lan::EndpointOptions options;
  options.secret = secret_of(seed);
  options.alpns = {kAlpn};
  options.hook = std::move(hook);
  return options;
}

inline sync_lan::DialAddress address_of(const sync_lan::Endpoint& endpoint) {
  return {endpoint.id(), std::nullopt, endpoint.sockets()};
}

struct QuicLoopback {
  explicit QuicLoopback(QuicTransportOptions options = {}) {
    options.bind_ip = "127.0.0.1";
    transport = make_quic_transport(rt, options);
  }
  ~QuicLoopback() { rt.shutdown(); }

  std::shared_ptr<sync_lan::Endpoint> bind(std::uint8_t seed, sync_lan::ConnectionHook hook = {},
                                           sync_lan::P2pTransport* on = nullptr) {
    auto& with = on ? *on : *transport;
    auto bound = run_on(rt, with.bind(endpoint_options(seed, std::move(hook))));
    if (!bound) std::abort();
    return *bound;
  }

  runtime::Runtime rt{{.worker_threads = 2}};
  std::unique_ptr<sync_lan::P2pTransport> transport;
};

}  // namespace qm::platform::testing
