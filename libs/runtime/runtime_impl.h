#pragma once

// The runtime's inside, shared by its own sources only.

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <thread>
#include <vector>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include "runtime/blocking_pool.h"
#include "runtime/runtime.h"

namespace qm::runtime {

struct Runtime::Impl {
  explicit Impl(const RuntimeOptions& options);

  // Held shared while work is handed to `io` or `pool`, exclusive while shutdown flips
  // `stopping`: nothing reaches the executor once shutdown has begun to take it apart.
  mutable std::shared_mutex gate;
  std::atomic<bool> stopping{false};
  std::unique_ptr<asio::io_context> io;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> keep_running;
  BlockingPool pool;
  std::vector<std::jthread> workers;
  std::size_t worker_count = 0;
  bool driven = false;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

}  // namespace qm::runtime
