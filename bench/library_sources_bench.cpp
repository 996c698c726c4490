// The library's source list and long id lists, over a real encrypted store of 100,000 clips
// copied from 500 programs and 1,000 web sites (a seventh written, a seventh from Windows' history,
// a third saved, a fifth of them in one collection). Figures, each with best_ms, its fastest run:
//   sources_floor          the four statements of the source list run bare under one hold of the
//                          store's lock, every row stepped, nothing decrypted, sorted or written
//   source_statistics_store  the store's part alone (statements, names read, sites decrypted and
//                          sorted), over the floor
//   library_sources        the command through the dispatcher, unfiltered; over_floor is its
//                          fastest run over the floor's (goal: at most 1.5)
//   ..._saved_in_collection  both with both filters (saved, in a collection)
//   id_list_prepare        preparing "SELECT COUNT(*) FROM clips WHERE id IN (…)" with N
//                          parameters, numbered each ("?1, ?2, …", the old form) or only the first
//                          ("?1, ?, …", the store's form): the numbered form is quadratic
//   clips_set_saved_100k   the command saving 100,000 ids (a third of them repeats), then
//                          un-saving them (each clip's search entry rebuilt), through the dispatcher
// cmake --build build/release --target library_sources_bench && build/release/bench/library_sources_bench

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "app/commands/program_commands.h"
#include "app/dispatch/dispatch.h"
#include "app/shell/headless_shell.h"
#include "app/state/app_state.h"
#include "base/clock.h"
#include "core/crypto/content_cipher.h"
#include "core/crypto/master_key.h"
#include "core/store/clips/captured_clip.h"
#include "core/store/clips/source_statistics.h"
#include "core/store/db/connection.h"
#include "core/store/db/statement.h"
#include "core/store/library/collections.h"
#include "core/store/library/numbered_placeholders.h"
#include "core/store/sqlite_clip_store.h"
#include "runtime/runtime.h"
#include "bench/step_clock.h"

namespace {

namespace fs = std::filesystem;
using qm::app::Answer;
using Seconds = std::chrono::duration<double>;

constexpr std::size_t kClips = 100'000;
constexpr std::size_t kPrograms = 500;
constexpr std::size_t kSites = 1'000;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return Seconds(std::chrono::steady_clock::now() - start).count();
}

// The store, the program's command table over it, and the figures measured so far.
struct Library {
  fs::path folder;
  std::shared_ptr<qm::app::AppState> state = std::make_shared<qm::app::AppState>();
  qm::runtime::Runtime runtime{{.worker_threads = 2}};
  qm::app::RuntimeSource source = [this]() -> qm::runtime::Runtime& { return runtime; };
  qm::app::HeadlessShell shell;
  std::string collection;
  std::vector<std::string> ids;
  double floor_seconds = 0;
  double filtered_floor_seconds = 0;

  Answer invoke(const std::string& command, const nlohmann::ordered_json& args) {
    auto call = shell.invoke("settings", command, args);
    return call.wait().value_or(Answer::failure("<no answer>"));
  }
};

std::unique_ptr<Library> made;
std::string failure;

Library* library(benchmark::State& state) {
  if (made || !failure.empty()) {
    if (!failure.empty()) state.SkipWithError(failure.c_str());
    return made.get();
  }
  auto lib = std::make_unique<Library>();
  char name[] = "/tmp/qm-library-bench-XXXXXX";
  if (!mkdtemp(name)) {
    failure = "no temporary folder";
    state.SkipWithError(failure.c_str());
    return nullptr;
  }
  lib->folder = name;
  fs::create_directories(lib->folder / "blobs");
  lib->state->clock = std::make_shared<qm::bench::StepClock>();
  auto opened = qm::open_store(lib->folder / "quillmere.db",
                               std::make_shared<qm::ContentCipher>(qm::MasterKey::random()), lib->state->clock);
  if (!opened || !(*opened)->migrate_and_index()) {
    failure = "the store does not open";
    state.SkipWithError(failure.c_str());
    return nullptr;
  }
  lib->state->store = *opened;
  for (std::size_t i = 0; i < kClips; ++i) {
    qm::CapturedClip clip;
    const std::string text = fmt::format("clip number {} of the library bench", i);
    clip.content = qm::Bytes(text.begin(), text.end());
    clip.size_bytes = text.size();
    // Every other clip comes from a site; the others spread over all the programs.
    clip.source_app = fmt::format("Program {}", (i / 2) % kPrograms);
    if (i % 2 == 0) clip.source_site = fmt::format("site{}.example.org", (i / 2) % kSites);
    auto stored = lib->state->store->insert_captured(std::move(clip));
    if (!stored) {
      failure = stored.error().text();
      state.SkipWithError(failure.c_str());
      return nullptr;
    }
    lib->ids.push_back(qm::id_text(stored->clip.id));
  }
  {
    auto locked = lib->state->store->lock();
    auto& db = locked.db();
    const bool ok = db.execute_batch("UPDATE clips SET origin = 1 WHERE rowid % 7 = 1; "
                                     "UPDATE clips SET origin = 3 WHERE rowid % 7 = 2; "
                                     "UPDATE clips SET saved = 1 WHERE rowid % 3 = 0")
                        .has_value();
    if (!ok) failure = "the origins cannot be set";
  }
  auto made_collection = qm::create_collection(*lib->state->store, "Bench");
  if (failure.empty() && made_collection && *made_collection) {
    lib->collection = qm::id_text((*made_collection)->id);
    std::vector<qm::Id> filed;
    for (std::size_t i = 0; i < lib->ids.size(); i += 5) filed.push_back(*qm::Id::parse(lib->ids[i]));
    if (!qm::add_clips_to_collection(*lib->state->store, (*made_collection)->id, filed)) failure = "filing failed";
  } else if (failure.empty()) {
    failure = "no collection";
  }
  if (!failure.empty()) {
    state.SkipWithError(failure.c_str());
    return nullptr;
  }
  lib->shell.set_invoke_handler([l = lib.get()](qm::app::Invoke invoke) {
    return qm::app::dispatch_command(std::move(invoke), qm::app::program_command_table(), l->source);
  });
  lib->shell.state().manage(lib->state);
  lib->shell.open_window("settings");
  made = std::move(lib);
  return made.get();
}

// Every row of the statement stepped, its columns read as they come.
bool step_all(qm::Connection& db, std::string_view sql, std::int64_t parameter) {
  auto statement = db.prepare(sql);
  if (!statement) return false;
  if (parameter >= 0 && !statement->bind({qm::SqlValue::integer(parameter)})) return false;
  for (;;) {
    auto row = statement->step();
    if (!row) return false;
    if (!*row) return true;
    benchmark::DoNotOptimize(statement->integer(1));
  }
}

// The four statements with the filter's condition, as the store splices it.
void sources_floor(benchmark::State& state, bool filtered) {
  Library* lib = library(state);
  if (!lib) return;
  const std::string condition =
      filtered ? " AND saved = 1 AND EXISTS (SELECT 1 FROM clip_collections cc WHERE cc.clip_id = clips.id AND "
                 "cc.collection_id = '" + lib->collection + "')"
               : "";
  const std::string apps = qm::insert_before_group_by(qm::kSourceAppCounts, condition);
  const std::string sites = qm::insert_before_group_by(qm::kSourceSiteCounts, condition);
  const std::string origin = std::string(qm::kOriginCount) + condition;
  double best = 1e9;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto locked = lib->state->store->lock();
    auto& db = locked.db();
    const bool ok = step_all(db, apps, -1) && step_all(db, sites, -1) && step_all(db, origin, 1) &&
                    step_all(db, origin, 3);
    best = std::min(best, seconds_since(start));
    if (!ok) return state.SkipWithError("a statement failed");
  }
  (filtered ? lib->filtered_floor_seconds : lib->floor_seconds) = best;
  state.counters["best_ms"] = best * 1000;
}

// The store's part of the command alone: the four statements, the names read and the sites
// decrypted and sorted, no dispatcher, no answer written.
void source_statistics_store(benchmark::State& state) {
  Library* lib = library(state);
  if (!lib) return;
  double best = 1e9;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto statistics = qm::clip_source_statistics(*lib->state->store, {});
    best = std::min(best, seconds_since(start));
    if (!statistics) return state.SkipWithError(statistics.error().text().c_str());
    benchmark::DoNotOptimize(statistics->sites.size());
  }
  state.counters["best_ms"] = best * 1000;
  if (lib->floor_seconds > 0) state.counters["over_floor"] = best / lib->floor_seconds;
}

void library_sources(benchmark::State& state, nlohmann::ordered_json args) {
  Library* lib = library(state);
  if (!lib) return;
  const bool filtered = args.contains("collection");
  if (filtered) args["collection"] = lib->collection;
  double best = 1e9;
  std::size_t apps = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const Answer answer = lib->invoke("library_sources", args);
    best = std::min(best, seconds_since(start));
    if (!answer.ok) return state.SkipWithError(answer.text.c_str());
    apps = nlohmann::ordered_json::parse(answer.text)["apps"].size();
  }
  state.counters["apps"] = static_cast<double>(apps);
  state.counters["best_ms"] = best * 1000;
  const double floor = filtered ? lib->filtered_floor_seconds : lib->floor_seconds;
  if (floor > 0) state.counters["over_floor"] = best / floor;
}

void id_list_prepare(benchmark::State& state, bool numbered_each) {
  Library* lib = library(state);
  if (!lib) return;
  const auto n = static_cast<std::size_t>(state.range(0));
  std::string list;
  if (numbered_each) {
    for (std::size_t i = 1; i <= n; ++i) list += fmt::format("{}?{}", i > 1 ? ", " : "", i);
  } else {
    list = qm::numbered_placeholders(1, n);
  }
  const std::string sql = "SELECT COUNT(*) FROM clips WHERE id IN (" + list + ")";
  double best = 1e9;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto locked = lib->state->store->lock();
    auto statement = locked.db().prepare(sql);
    best = std::min(best, seconds_since(start));
    if (!statement) return state.SkipWithError(statement.error().text().c_str());
  }
  state.counters["best_ms"] = best * 1000;
}

void clips_set_saved_100k(benchmark::State& state, bool saved) {
  Library* lib = library(state);
  if (!lib) return;
  nlohmann::ordered_json ids = nlohmann::ordered_json::array();
  for (std::size_t i = 0; i < 100'000; ++i) ids.push_back(lib->ids[i % 3 == 2 ? i - 1 : i]);
  double best = 1e9;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const Answer answer = lib->invoke("clips_set_saved", {{"ids", ids}, {"saved", saved}});
    best = std::min(best, seconds_since(start));
    if (!answer.ok) return state.SkipWithError(answer.text.c_str());
  }
  state.counters["best_ms"] = best * 1000;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("sources_floor", sources_floor, false)->Unit(benchmark::kMillisecond)->Iterations(20);
  benchmark::RegisterBenchmark("sources_floor_saved_in_collection", sources_floor, true)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(20);
  benchmark::RegisterBenchmark("source_statistics_store", source_statistics_store)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(20);
  benchmark::RegisterBenchmark("library_sources", library_sources, nlohmann::ordered_json::object())
      ->Unit(benchmark::kMillisecond)
      ->Iterations(20);
  benchmark::RegisterBenchmark("library_sources_saved_in_collection", library_sources,
                               nlohmann::ordered_json{{"saved", true}, {"collection", ""}})
      ->Unit(benchmark::kMillisecond)
      ->Iterations(20);
  benchmark::RegisterBenchmark("id_list_prepare/numbered_each", id_list_prepare, true)
      ->Unit(benchmark::kMillisecond)
      ->Arg(5'000)
      ->Arg(10'000)
      ->Arg(20'000)
      ->Iterations(1);
  benchmark::RegisterBenchmark("id_list_prepare/first_numbered", id_list_prepare, false)
      ->Unit(benchmark::kMillisecond)
      ->Arg(5'000)
      ->Arg(10'000)
      ->Arg(20'000)
      ->Arg(100'000)
      ->Iterations(3);
  benchmark::RegisterBenchmark("clips_set_saved_100k/save", clips_set_saved_100k, true)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(2);
  benchmark::RegisterBenchmark("clips_set_saved_100k/unsave", clips_set_saved_100k, false)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(2);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (made) {
    const fs::path folder = made->folder;
    made.reset();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  return 0;
}
