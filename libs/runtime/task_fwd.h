#pragma once

// The task type without Asio: enough to declare a function that returns a task (a command body,
// say). Its definition, and everything a coroutine body needs to await, is runtime/task.h.

namespace asio {
class any_io_executor;
template <typename T, typename Executor>
class awaitable;
}  // namespace asio

namespace qm::runtime {

template <typename T = void>
using Task = asio::awaitable<T, asio::any_io_executor>;

}  // namespace qm::runtime
