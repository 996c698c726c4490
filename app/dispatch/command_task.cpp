#include "app/dispatch/command_task.h"

#include <exception>

#include <nlohmann/json.hpp>

#include "runtime/runtime.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

runtime::Task<void> run_async(Invoke invoke, RuntimeSource runtime, AsyncBody body) {
  Call call(invoke, runtime);
  CommandResult result;
  try {
    result = co_await body(call);
  } catch (...) {
    result = detail::thrown(invoke.command, std::current_exception());
  }
  detail::answer(invoke.resolver, result);
}

}  // namespace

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
