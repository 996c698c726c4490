#pragma once

// Tasks: coroutines that run on the runtime's workers. A task hands work that waits to the
// blocking pool with `co_await blocking(runtime, fn)` and is resumed on a worker when it is done,
// so no worker ever waits. Only awaitable.hpp of Asio is included here; spawning, timers and the
// hand-over live in task.cpp.
//
// With g++ 12, never let a temporary of aggregate type (a closure, a brace-initialised struct)
// stand in a co_await expression: the compiler destroys it twice. Name it first. Nor let a
// co_await stand in a condition or a co_return (`if (!co_await x)`): name its result first.

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <type_traits>
#include <utility>

#include <asio/awaitable.hpp>

#include "runtime/runtime.h"
#include "runtime/task_fwd.h"

namespace qm::runtime {

// Starts `task` detached on the runtime's workers. False once the runtime is shutting down; the
// task is then destroyed unstarted (its parameters' destructors run). An exception that escapes
// a task is a broken invariant: a panic at `where`.
bool spawn(Runtime& runtime, Task<void> task, std::source_location where = std::source_location::current());

namespace detail {
// Runs `job` on the blocking pool and resumes the calling task when it is done; the error is
// the text of what the job threw.
Task<std::expected<void, std::string>> run_blocking(Runtime& runtime, std::move_only_function<void()> job);

template <typename R>
Task<std::expected<R, std::string>> finish_blocking(Runtime& runtime, std::move_only_function<void()> job,
                                                    std::shared_ptr<std::optional<R>> out) {
  auto done = co_await run_blocking(runtime, std::move(job));
  if (!done) co_return std::unexpected(std::move(done.error()));
  co_return std::move(**out);
}
}  // namespace detail

// Runs `fn` on the blocking pool and resumes the calling task with what it returned, or with the
// failure's text: what it threw ("(no message)" for a payload that is no text). When the runtime
// shuts down before the job has finished, the calling task is not resumed but destroyed with its
// frame, so the destructors of what it holds still run.
//
// The frame of the awaiting task stays alive while `fn` runs, so `fn` captures by reference:
//
//   auto rows = co_await blocking(call.runtime(), [&] { return store.select(query); });
//
// A closure that owns objects (captures a string or a shared_ptr by value) must be named before
// the co_await: g++ 12 destroys class temporaries of aggregate type (closures among them) that
// stand in a co_await expression twice. The assertion keeps such temporaries out.
template <typename F, typename R = std::invoke_result_t<std::remove_cvref_t<F>&>>
Task<std::expected<R, std::string>> blocking(Runtime& runtime, F&& fn) {
  static_assert(std::is_lvalue_reference_v<F> || std::is_trivially_copyable_v<std::remove_cvref_t<F>>,
                "capture by reference, or name the closure before co_await (see above)");
  if constexpr (std::is_void_v<R>) {
    return detail::run_blocking(runtime, std::move_only_function<void()>(std::forward<F>(fn)));
  } else {
    auto out = std::make_shared<std::optional<R>>();
    std::move_only_function<void()> job = [out, fn = std::forward<F>(fn)]() mutable { out->emplace(fn()); };
    return detail::finish_blocking<R>(runtime, std::move(job), std::move(out));
  }
}

// Resumes the calling task after `delay` on the runtime's clock (a driven runtime's: when the
// test has advanced it that far).
Task<void> sleep_for(std::chrono::milliseconds delay);

namespace detail {
// The same sleep answering false instead of throwing when it is cancelled (see with_timeout).
Task<bool> sleep_unless_cancelled(std::chrono::milliseconds delay);
}  // namespace detail

}  // namespace qm::runtime
