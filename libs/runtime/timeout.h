#pragma once

// A time limit on a wait, on the runtime's clock: the task and a timer race; the loser is
// cancelled and has ended before the result comes back, so an abandoned read or send leaves
// nothing behind that could wake later.

#include <chrono>
#include <system_error>
#include <expected>
#include <type_traits>
#include <utility>
#include <variant>

#include <asio/error.hpp>
#include <asio/experimental/awaitable_operators.hpp>

#include "runtime/task.h"

namespace qm::runtime {

struct TimedOut {
  bool operator==(const TimedOut&) const = default;
};

template <typename T>
Task<std::expected<T, TimedOut>> with_timeout(std::chrono::milliseconds limit, Task<T> task) {
  using namespace asio::experimental::awaitable_operators;
  // The timer loses whenever the work ends in time, so its cancellation must not cost a throw.
  auto timer = detail::sleep_unless_cancelled(limit);
  auto race = std::move(task) || std::move(timer);
  auto outcome = co_await std::move(race);
  if (outcome.index() == 1) {
    // A timer cancelled before its time that still ended first: the whole wait was aborted.
    if (!std::get<1>(outcome)) throw std::system_error(asio::error::operation_aborted);
    co_return std::unexpected(TimedOut{});
  }
  if constexpr (std::is_void_v<T>) {
    co_return std::expected<void, TimedOut>{};
  } else {
    co_return std::move(std::get<0>(outcome));
  }
}

}  // namespace qm::runtime
