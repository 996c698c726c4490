// The field watch list read from a real encrypted store of 100,000 clips, 10,000 of them assigned
// to an input field (a third of those in a web page), with programs and sites excluded.
// Figures, each with best_ms, its fastest run:
//   list_assignments_floor  the store's listing of the field assignments, bare
//   reload_field_assignments the whole reload: listing, the privacy rules, the swap and the
//                            hand-over to the field watch; over_floor is its fastest run over the
//                            floor's (goal: at most 1.5)
// cmake --build build/release --target field_watch_reload_bench && build/release/bench/field_watch_reload_bench

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "app/field_assist/field_assist_record.h"
#include "app/field_assist/watch_list_reload.h"
#include "app/state/app_state.h"
#include "bench/step_clock.h"
#include "core/crypto/content_cipher.h"
#include "core/crypto/master_key.h"
#include "core/settings/settings_store.h"
#include "core/store/assignments/assignment_edits.h"
#include "core/store/assignments/assignment_listings.h"
#include "core/store/clips/captured_clip.h"
#include "core/store/sqlite_clip_store.h"

namespace {

namespace fs = std::filesystem;
using Seconds = std::chrono::duration<double>;

constexpr std::size_t kClips = 100'000;
constexpr std::size_t kAssignedEvery = 10;
constexpr std::size_t kPrograms = 30;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return Seconds(std::chrono::steady_clock::now() - start).count();
}

struct Watched {
  fs::path folder;
  std::shared_ptr<qm::app::AppState> state = std::make_shared<qm::app::AppState>();
  qm::app::FieldAssistRecord record;
  std::size_t handed = 0;
  double floor = 0;
};

std::unique_ptr<Watched> made;
std::string failure;

qm::StoredAssignment field_assignment(std::size_t i) {
  qm::AssignmentTarget::Field field;
  field.app = fmt::format("Program {}", i % kPrograms);
  field.process = fmt::format("program{}", i % kPrograms);
  if (i % 3 == 0) field.domain = fmt::format("site{}.example.org", i % 100);
  field.fingerprint.name = fmt::format("Field {}", i);
  qm::StoredAssignment assignment;
  assignment.id = qm::Id::random_v4();
  assignment.target.value = std::move(field);
  return assignment;
}

Watched* watched(benchmark::State& state) {
  if (made || !failure.empty()) {
    if (!failure.empty()) state.SkipWithError(failure.c_str());
    return made.get();
  }
  char name[] = "/tmp/qm-field-watch-bench-XXXXXX";
  if (!mkdtemp(name)) {
    failure = "no temporary folder";
    state.SkipWithError(failure.c_str());
    return nullptr;
  }
  auto w = std::make_unique<Watched>();
  w->folder = name;
  fs::create_directories(w->folder / "blobs");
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
    qm::CapturedClip clip;
    const std::string text = fmt::format("clip number {} of the field watch bench", i);
    clip.content = qm::Bytes(text.begin(), text.end());
    clip.size_bytes = text.size();
    auto stored = w->state->store->insert_captured(std::move(clip));
    if (!stored) {
      failure = stored.error().text();
      state.SkipWithError(failure.c_str());
      return nullptr;
    }
    if (i % kAssignedEvery != 0) continue;
    const qm::StoredAssignment entries[] = {field_assignment(i)};
    if (!qm::set_clip_assignments(*w->state->store, stored->clip.id, entries, std::chrono::year_month_day{}, 0)) {
      failure = "an assignment was not stored";
      state.SkipWithError(failure.c_str());
      return nullptr;
    }
  }
  qm::AppSettings settings;
  settings.excluded_apps = {qm::ExcludedApp{"Program 7"}, qm::ExcludedApp{"program11"}};
  settings.excluded_sites = {"site5.example.org", "site50.example.org"};
  w->state->settings = std::make_shared<qm::JsonSettingsStore>(w->folder / "settings.json", settings);
  w->record.parts.watch_processes = [raw = w.get()](std::vector<std::string> processes) { raw->handed = processes.size(); };
  made = std::move(w);
  return made.get();
}

void list_assignments_floor(benchmark::State& state) {
  Watched* w = watched(state);
  if (!w) return;
  double best = 1e9;
  std::size_t rows = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto listed = qm::list_assignments(*w->state->store);
    best = std::min(best, seconds_since(start));
    if (!listed) return state.SkipWithError(listed.error().text().c_str());
    rows = listed->size();
  }
  w->floor = best;
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["best_ms"] = best * 1000;
}

void reload(benchmark::State& state) {
  Watched* w = watched(state);
  if (!w) return;
  double best = 1e9;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    qm::app::reload_field_assignments(w->record, *w->state);
    best = std::min(best, seconds_since(start));
  }
  state.counters["watched"] = static_cast<double>(qm::app::watched_fields(w->record)->size());
  state.counters["processes"] = static_cast<double>(w->handed);
  state.counters["best_ms"] = best * 1000;
  if (w->floor > 0) state.counters["over_floor"] = best / w->floor;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("list_assignments_floor", list_assignments_floor)->Unit(benchmark::kMillisecond)->Iterations(10);
  benchmark::RegisterBenchmark("reload_field_assignments", reload)->Unit(benchmark::kMillisecond)->Iterations(10);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (made) {
    const fs::path folder = made->folder;
    made.reset();
    fs::remove_all(folder);
  }
  return 0;
}
