#include "runtime/task.h"

#include <exception>
#include <mutex>
#include <shared_mutex>

#include <asio/async_result.hpp>
#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "base/check.h"
#include "runtime/exception_text.h"
#include "runtime/runtime_impl.h"
#include "runtime/virtual_time.h"

namespace qm::runtime {

namespace {

using Outcome = std::optional<std::string>;  // the failure's text, none when the job ran through

}  // namespace

bool spawn(Runtime& runtime, Task<void> task, std::source_location where) {
  auto& impl = runtime.impl();
  std::shared_lock lock(impl.gate);
  if (impl.stopping.load()) return false;
  asio::co_spawn(*impl.io, std::move(task), [where](std::exception_ptr failure) {
    if (failure) panic(exception_text(failure), where);
  });
  return true;
}

Task<std::expected<void, std::string>> detail::run_blocking(Runtime& runtime, std::move_only_function<void()> job) {
  auto initiate = [&runtime, &job](auto handler) {
    // The handler resumes this task on its own executor; it travels with the job so that a job
    // destroyed unrun (shutdown) takes the task's frame with it.
    auto run = [job = std::move(job), handler = std::move(handler)]() mutable {
      Outcome outcome;
      try {
        job();
      } catch (...) {
        outcome = exception_text(std::current_exception());
      }
      job = nullptr;
      auto executor = asio::get_associated_executor(handler);
      asio::post(executor, [handler = std::move(handler), outcome = std::move(outcome)]() mutable {
        std::move(handler)(std::move(outcome));
      });
    };
    runtime.post_blocking(std::move(run));
  };
  // A refused job is destroyed unrun, and this frame with it: the caller sees the task end, which
  // is what shutdown means. A job refused while the runtime still runs cannot happen.
  Outcome outcome = co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(Outcome)>(
      std::move(initiate), asio::use_awaitable);
  if (outcome) co_return std::unexpected(std::move(*outcome));
  co_return std::expected<void, std::string>{};
}

Task<void> sleep_for(std::chrono::milliseconds delay) {
  const bool elapsed = co_await detail::sleep_unless_cancelled(delay);
  if (!elapsed) throw std::system_error(asio::error::operation_aborted);
}

namespace detail {
Task<bool> sleep_unless_cancelled(std::chrono::milliseconds delay) {
  auto executor = co_await asio::this_coro::executor;
  auto& context = asio::query(executor, asio::execution::context);
  if (asio::has_service<VirtualTime>(context)) {
    const bool elapsed = co_await asio::use_service<VirtualTime>(context).sleep_unless_cancelled(delay);
    co_return elapsed;
  }
  asio::steady_timer timer(executor, delay);
  std::error_code outcome;
  co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, outcome));
  co_return !outcome;
}
}  // namespace detail

}  // namespace qm::runtime
