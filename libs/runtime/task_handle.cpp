#include "runtime/task_handle.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <system_error>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/error.hpp>
#include <asio/multiple_exceptions.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>

#include "base/check.h"
#include "runtime/exception_text.h"
#include "runtime/runtime_impl.h"
#include "runtime/task.h"

namespace qm::runtime {

// The task runs on a strand of its own, so that the abort, posted to the same strand, never
// meets the task halfway through a step on another worker.
struct TaskHandle::State {
  explicit State(Runtime& r) : runtime(r) {}

  Runtime& runtime;
  std::optional<asio::strand<asio::io_context::executor_type>> strand;  // none: refused
  asio::cancellation_signal signal;
  std::atomic<bool> finished{false};
};

namespace {

bool is_abort(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::system_error& error) {
    return error.code() == asio::error::operation_aborted;
  } catch (const asio::multiple_exceptions& both) {
    // An abort that reaches both branches of a race (a wait under a time limit) ends both.
    return is_abort(both.first_exception());
  } catch (...) {
    return false;
  }
}

}  // namespace

TaskHandle spawn_abortable(Runtime& runtime, Task<void> task, std::source_location where) {
  auto& impl = runtime.impl();
  std::shared_lock lock(impl.gate);
  if (impl.stopping.load()) {
    auto state = std::make_shared<TaskHandle::State>(runtime);
    state->finished = true;
    return TaskHandle(std::move(state));
  }
  auto state = std::make_shared<TaskHandle::State>(runtime);
  state->strand.emplace(asio::make_strand(*impl.io));
  auto done = [state, where](std::exception_ptr failure) {
    state->finished = true;
    if (failure && !is_abort(failure)) panic(exception_text(failure), where);
  };
  // Posted, so the task never runs inside this call: a caller may start tasks under a lock they
  // take (co_spawn alone would run it inline on a worker until its first wait).
  asio::post(*state->strand, [state, task = std::move(task), done = std::move(done)]() mutable {
    asio::co_spawn(*state->strand, std::move(task), asio::bind_cancellation_slot(state->signal.slot(), std::move(done)));
  });
  return TaskHandle(std::move(state));
}

void TaskHandle::abort() const {
  if (!state_ || state_->finished.load()) return;
  auto& impl = state_->runtime.impl();
  std::shared_lock lock(impl.gate);
  if (impl.stopping.load()) return;
  asio::post(*state_->strand, [state = state_] {
    if (!state->finished.load()) state->signal.emit(asio::cancellation_type::terminal);
  });
}

bool TaskHandle::finished() const { return !state_ || state_->finished.load(); }

}  // namespace qm::runtime
