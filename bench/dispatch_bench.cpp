// Command dispatch: exact-name lookups over the whole command table, and the round trip of an
// invoke through the headless shell, synchronously and through the asynchronous runtime.

#include <array>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "app/commands/program_commands.h"
#include "app/dispatch/command_task.h"
#include "app/dispatch/dispatch.h"
#include "app/shell/headless_shell.h"
#include "runtime/runtime.h"
#include "runtime/task.h"

namespace {

using namespace qm::app;

void lookup_whole_table(benchmark::State& state) {
  const CommandTable& table = program_command_table();
  std::vector<std::string> names;  // owned copies, so lookups compare real bytes
  for (const auto& e : table.entries()) names.emplace_back(e.name);
  for (auto _ : state) {
    for (const auto& name : names) benchmark::DoNotOptimize(table.find(name));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * names.size()));
}
BENCHMARK(lookup_whole_table);

void lookup_unknown_names(benchmark::State& state) {
  const CommandTable& table = program_command_table();
  std::vector<std::string> names;
  for (const auto& e : table.entries()) names.push_back(std::string(e.name) + "x");
  for (auto _ : state) {
    for (const auto& name : names) benchmark::DoNotOptimize(table.find(name));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * names.size()));
}
BENCHMARK(lookup_unknown_names);

CommandResult sync_trivial(Call&) { return nlohmann::ordered_json(); }
CommandTask async_trivial(Call&) { co_return nlohmann::ordered_json(); }
CommandTask async_with_blocking(Call& call) {
  auto r = co_await qm::runtime::blocking(call.runtime(), [] { return 1; });
  co_return nlohmann::ordered_json(r.value_or(0));
}

constexpr std::array kBenchCommands = {
    sync_command<&sync_trivial>("popup_pointer_down", CommandFamily::Popup),
    async_command<&async_trivial>("popup_state", CommandFamily::Popup),
    async_command<&async_with_blocking>("library_counts", CommandFamily::Library),
};

void round_trip(benchmark::State& state, const char* command) {
  qm::runtime::Runtime runtime({.worker_threads = 2});
  RuntimeSource source = [&runtime]() -> qm::runtime::Runtime& { return runtime; };
  CommandTable table(kBenchCommands);
  HeadlessShell shell;
  shell.set_invoke_handler([&](Invoke invoke) { return dispatch_command(std::move(invoke), table, source); });
  const auto args = nlohmann::ordered_json::object();
  for (auto _ : state) {
    auto call = shell.invoke("popup", command, args);
    benchmark::DoNotOptimize(call.wait());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(round_trip, sync, "popup_pointer_down");
BENCHMARK_CAPTURE(round_trip, async, "popup_state");
BENCHMARK_CAPTURE(round_trip, async_with_blocking_part, "library_counts");

}  // namespace

BENCHMARK_MAIN();
