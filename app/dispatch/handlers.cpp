#include "app/dispatch/handlers.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/log.h"
#include "runtime/exception_text.h"

namespace qm::app {

namespace {
constexpr std::string_view kLogTarget = "quillmere_lib::dispatch";
}  // namespace

namespace detail {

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

}  // namespace detail

std::string task_failure(std::string_view failure) { return fmt::format("task failed: {}", failure); }

std::unexpected<std::string> task_failed(std::string_view failure) { return std::unexpected(task_failure(failure)); }

void run_sync(Invoke&& invoke, const RuntimeSource& runtime, SyncBody body) {
  Invoke owned = std::move(invoke);
  Call call(owned, runtime);
  CommandResult result;
  try {
    result = body(call);
  } catch (...) {
    result = detail::thrown(owned.command, std::current_exception());
  }
  detail::answer(owned.resolver, result);
}

}  // namespace qm::app
