#include "app/dispatch/handlers.h"

#include <exception>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/log.h"
#include "runtime/exception_text.h"

namespace qm::app {

namespace {

constexpr std::string_view kLogTarget = "quillmere_lib::dispatch";

// A body that throws broke its own contract; the page still gets its one answer, and the log
// keeps the reason.
CommandResult thrown(std::string_view command, std::exception_ptr failure) {
  std::string text = runtime::exception_text(failure);
  log::get(kLogTarget).error("command {} failed: {}", command, text);
  return task_failed(text);
}

void answer(Resolver& resolver, CommandResult& result) {
  if (result) {
    std::move(resolver).resolve(*result);
  } else {
    std::move(resolver).reject(std::move(result.error()));
  }
}

runtime::Task<void> run_async(Invoke invoke, RuntimeSource runtime, AsyncBody body) {
  Call call(invoke, runtime);
  CommandResult result;
  try {
    result = co_await body(call);
  } catch (...) {
    result = thrown(invoke.command, std::current_exception());
  }
  answer(invoke.resolver, result);
}

}  // namespace

std::unexpected<std::string> task_failed(std::string_view failure) {
  return std::unexpected(fmt::format("task failed: {}", failure));
}

void run_sync(Invoke&& invoke, const RuntimeSource& runtime, SyncBody body) {
  Invoke owned = std::move(invoke);
  Call call(owned, runtime);
  CommandResult result;
  try {
    result = body(call);
  } catch (...) {
    result = thrown(owned.command, std::current_exception());
  }
  answer(owned.resolver, result);
}

void start_async(Invoke&& invoke, const RuntimeSource& runtime, AsyncBody body) {
  Invoke owned = std::move(invoke);
  // Whatever ends the task before it answers (a refused spawn, shutdown) destroys the invoke,
  // and its resolver then answers this.
  owned.resolver.set_unanswered_text(std::string(kTaskStopped));
  runtime::Runtime& rt = runtime();
  RuntimeSource own_source = [&rt]() -> runtime::Runtime& { return rt; };
  runtime::spawn(rt, run_async(std::move(owned), std::move(own_source), body));
}

}  // namespace qm::app
