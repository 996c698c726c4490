// One keystroke of a search in a field, over a real encrypted store of 100,000 synthetic clips
// (prose, code, links, pictures and file lists of mixed lengths). Figures, each with best_ms, its
// fastest run, for each query:
//   select_floor    the store's bare `select_clips` of the query (limit 200, pinned first): the floor
//   query_changed   the search's handling of the new query, from its news to the box's request
//                   posted to the notice window: the store's query, the grading in lower case and
//                   composed form, the sort and the labels; over_floor is its fastest run over the
//                   floor's (goal: at most 1.5)
// cmake --build build/release --target field_search_bench && build/release/bench/field_search_bench

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "app/field_assist/field_search/field_search.h"
#include "app/shell/headless_shell.h"
#include "app/state/app_state.h"
#include "app/windows/notice/notice_record.h"
#include "bench/run_benchmarks.h"
#include "bench/step_clock.h"
#include "bench/synthetic_clips.h"
#include "core/crypto/content_cipher.h"
#include "core/crypto/master_key.h"
#include "core/store/search/clip_query.h"
#include "core/store/sqlite_clip_store.h"

namespace {

namespace fs = std::filesystem;
using Seconds = std::chrono::duration<double>;

constexpr std::size_t kClips = 100'000;
constexpr std::uint64_t kToken = 7;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return Seconds(std::chrono::steady_clock::now() - start).count();
}

struct World {
  fs::path folder;
  std::shared_ptr<qm::app::AppState> state = std::make_shared<qm::app::AppState>();
  qm::app::HeadlessShell shell;
  std::shared_ptr<qm::app::NoticeRecord> notice = std::make_shared<qm::app::NoticeRecord>();
  std::shared_ptr<qm::app::FieldAssistRecord> record = std::make_shared<qm::app::FieldAssistRecord>();
  qm::app::FieldSearches searches;
  qm::bench::ClipSource source{83};
  std::map<std::string, double> floors;
};

std::unique_ptr<World> made;
std::string failure;

World* world(benchmark::State& state) {
  if (made || !failure.empty()) {
    if (!failure.empty()) state.SkipWithError(failure.c_str());
    return made.get();
  }
  auto w = std::make_unique<World>();
  char name[] = "/tmp/qm-field-search-bench-XXXXXX";
  if (!mkdtemp(name)) {
    failure = "no temporary folder";
    state.SkipWithError(failure.c_str());
    return nullptr;
  }
  w->folder = name;
  w->state->clock = std::make_shared<qm::bench::StepClock>();
  auto opened = qm::open_store(w->folder / "quillmere.db", std::make_shared<qm::ContentCipher>(qm::MasterKey::random()),
                               w->state->clock);
  if (!opened || !(*opened)->migrate_and_index()) {
    failure = "the store does not open";
    state.SkipWithError(failure.c_str());
    return nullptr;
  }
  w->state->store = *opened;
  for (std::size_t i = 0; i < kClips; ++i) {
    if (auto stored = w->state->store->insert_captured(w->source.next()); !stored) {
      failure = stored.error().text();
      state.SkipWithError(failure.c_str());
      return nullptr;
    }
  }
  w->notice->app = &w->shell;
  w->searches.parts.notice = w->notice;
  w->searches.record = w->record;
  made = std::move(w);
  return made.get();
}

// The query of each run: a common word, a word of the middle ranks, two letters.
std::string query_of(const World& w, std::int64_t which) {
  switch (which) {
    case 0: return w.source.words({0});
    case 1: return w.source.words({300});
    default: return w.source.words({1000}).substr(0, 2);
  }
}

void select_floor(benchmark::State& state) {
  World* w = world(state);
  if (!w) return;
  const std::string query = query_of(*w, state.range(0));
  qm::ClipQuery q;
  q.search = query;
  q.limit = 200;
  q.order = qm::ClipOrder::PinnedFirst;
  double best = 1e9;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto rows = w->state->store->query_clips(q);
    best = std::min(best, seconds_since(start));
    if (!rows) return state.SkipWithError(rows.error().text().c_str());
    benchmark::DoNotOptimize(rows->size());
  }
  w->floors[query] = best;
  state.SetLabel(query);
  state.counters["best_ms"] = best * 1000;
}

void query_changed(benchmark::State& state) {
  World* w = world(state);
  if (!w) return;
  const std::string query = query_of(*w, state.range(0));
  const qm::app::FieldSearchEvent news{qm::platform::capture_event::QueryText{query, kToken}, 0};
  double best = 1e9;
  std::size_t hits = 0;
  for (auto _ : state) {
    {
      qm::app::FieldSearchSession session;
      session.token = kToken;
      session.box_placement = qm::app::kBoxBelow;
      session.box = {100, 100, 400, 280};
      std::lock_guard lock(w->searches.lock);
      w->searches.session = std::move(session);
    }
    const auto start = std::chrono::steady_clock::now();
    qm::app::handle_field_search_event(w->searches, *w->record, *w->state, news);
    best = std::min(best, seconds_since(start));
    state.PauseTiming();
    {
      std::lock_guard lock(w->searches.lock);
      hits = w->searches.session ? w->searches.session->hits.size() : 0;
    }
    w->shell.run_posted();  // the box's job finds no page and shows nothing
    state.ResumeTiming();
  }
  state.SetLabel(query);
  state.counters["best_ms"] = best * 1000;
  state.counters["hits"] = static_cast<double>(hits);
  if (const auto floor = w->floors.find(query); floor != w->floors.end() && floor->second > 0)
    state.counters["over_floor"] = best / floor->second;
}

BENCHMARK(select_floor)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(query_changed)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

int main(int argc, char** argv) {
  return qm::bench::run_benchmarks_then(argc, argv, [] {
    if (!made) return;
    const fs::path folder = made->folder;
    made.reset();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  });
}
