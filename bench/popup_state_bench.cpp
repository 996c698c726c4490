// The popup's state, asked at every opening, over a real encrypted store of 10,000 and 100,000
// synthetic clips, through the real dispatcher and command table, with 20 clips queued. Per size:
//   popup_state     the whole command, from the invoke to its answer
//   count_floor     a bare SELECT COUNT(*) over the clips, the least a state with a count costs
// Each line carries best_ms (the fastest run: noise only adds time) and popup_state its
// over_floor. The chips read at most 500 rows whatever the size.
//   cmake --build build/release --target popup_state_bench && build/release/bench/popup_state_bench

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/commands/program_commands.h"
#include "app/dispatch/dispatch.h"
#include "app/shell/headless_shell.h"
#include "app/state/app_state.h"
#include "bench/synthetic_clips.h"
#include "core/crypto/content_cipher.h"
#include "core/crypto/master_key.h"
#include "core/queue/paste_queue.h"
#include "core/store/db/query.h"
#include "core/store/sqlite_clip_store.h"
#include "runtime/runtime.h"

namespace {

namespace fs = std::filesystem;

class StepClock final : public qm::Clock {
 public:
  qm::TimeMs now_ms() const override { return now_.fetch_add(1000); }

 private:
  mutable std::atomic<qm::TimeMs> now_{1'700'000'000'000};
};

struct Corpus {
  fs::path folder;
  std::shared_ptr<qm::app::AppState> state = std::make_shared<qm::app::AppState>();
  qm::runtime::Runtime runtime{{.worker_threads = 2}};
  qm::app::RuntimeSource source = [this]() -> qm::runtime::Runtime& { return runtime; };
  qm::app::HeadlessShell shell;
  double best_state = 1e9, best_floor = 1e9;

  ~Corpus() {
    runtime.shutdown();
    shell.state().manage_all(qm::app::StateStore{});
    state.reset();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

std::map<std::size_t, std::unique_ptr<Corpus>>& corpora() {
  static std::map<std::size_t, std::unique_ptr<Corpus>> all;
  return all;
}

std::expected<std::unique_ptr<Corpus>, std::string> make_corpus(std::size_t size) {
  auto c = std::make_unique<Corpus>();
  c->folder = fs::temp_directory_path() / fmt::format("qm-popup-state-bench-{}", qm::id_text(qm::Id::random_v4()));
  fs::create_directories(c->folder / "blobs");
  c->state->clock = std::make_shared<StepClock>();
  auto store = qm::open_store(c->folder / "quillmere.db", std::make_shared<qm::ContentCipher>(qm::MasterKey::random()),
                              c->state->clock);
  if (!store) return std::unexpected(store.error().text());
  if (auto ready = (*store)->migrate_and_index(); !ready) return std::unexpected(ready.error().text());
  c->state->store = *store;
  c->state->paste_queue = std::make_shared<qm::PasteQueue>();
  qm::bench::ClipSource source(45);
  for (std::size_t i = 0; i < size; ++i) {
    auto stored = c->state->store->insert_captured(source.next());
    if (!stored) return std::unexpected(stored.error().text());
    if (i % (size / 20) == 0) c->state->paste_queue->queue_append(stored->clip.id);
  }
  c->shell.state().manage(c->state);
  c->shell.open_window("popup");
  c->shell.set_invoke_handler([&c = *c](qm::app::Invoke invoke) {
    return qm::app::dispatch_command(std::move(invoke), qm::app::program_command_table(), c.source);
  });
  return c;
}

Corpus* corpus(benchmark::State& state, std::size_t size) {
  auto& slot = corpora()[size];
  if (!slot) {
    auto made = make_corpus(size);
    if (!made) {
      corpora().erase(size);
      state.SkipWithError(made.error().c_str());
      return nullptr;
    }
    slot = std::move(*made);
  }
  return slot.get();
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void count_floor(benchmark::State& state, std::size_t size) {
  Corpus* c = corpus(state, size);
  if (!c) return;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto locked = c->state->store->lock();
    auto count = qm::run_count(locked.db(), "SELECT COUNT(*) FROM clips", {});
    if (!count || *count != size) return state.SkipWithError("the clips could not be counted");
    const double took = seconds_since(start);
    c->best_floor = std::min(c->best_floor, took);
    state.SetIterationTime(took);
  }
  state.counters["best_ms"] = c->best_floor * 1e3;
}

void popup_state(benchmark::State& state, std::size_t size) {
  Corpus* c = corpus(state, size);
  if (!c) return;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto answer = c->shell.invoke("popup", "popup_state", nlohmann::ordered_json::object()).wait();
    const double took = seconds_since(start);
    if (!answer || !answer->ok) return state.SkipWithError("popup_state failed");
    c->best_state = std::min(c->best_state, took);
    state.SetIterationTime(took);
  }
  state.counters["best_ms"] = c->best_state * 1e3;
  if (c->best_floor < 1e9) state.counters["over_floor"] = c->best_state / c->best_floor;
}

void register_size(std::size_t size, int repetitions) {
  benchmark::RegisterBenchmark(fmt::format("count_floor/{}", size).c_str(),
                               [size](benchmark::State& s) { count_floor(s, size); })
      ->UseManualTime()->Iterations(20)->Repetitions(repetitions)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(fmt::format("popup_state/{}", size).c_str(),
                               [size](benchmark::State& s) { popup_state(s, size); })
      ->UseManualTime()->Iterations(20)->Repetitions(repetitions)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  register_size(10'000, 3);
  register_size(100'000, 3);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  corpora().clear();
  return 0;
}
