// The library's assignment commands over a real encrypted store of 100,000 clips copied from 500
// programs and 1,000 sites, 2,000 of them assigned (programs, sites and input fields). Figures,
// each with best_ms, its fastest run:
//   set_floor              the store's part of one replacement: get_clip of the clip and
//                          set_clip_assignments of 50 assignments
//   recent_programs        recent_source_apps(30), which the command reads for programs' paths
//   clip_set_assignments   the command through the dispatcher with the same 50 inputs;
//                          over_floor is its fastest run over the floor's (goal: at most 1.3)
//   places_floor           list_assignment_sources alone
//   library_places         the command through the dispatcher; over_floor (goal: at most 1.2)
// cmake --build build/release --target assignment_commands_bench && build/release/bench/assignment_commands_bench

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/assignments/assignments_record.h"
#include "app/commands/program_commands.h"
#include "app/dispatch/dispatch.h"
#include "app/shell/headless_shell.h"
#include "app/state/app_state.h"
#include "core/crypto/content_cipher.h"
#include "core/crypto/master_key.h"
#include "core/placeholders/local_moment.h"
#include "core/store/assignments/assignment_edits.h"
#include "core/store/assignments/assignment_places.h"
#include "core/store/clips/captured_clip.h"
#include "core/store/sqlite_clip_store.h"
#include "runtime/runtime.h"
#include "bench/run_benchmarks.h"
#include "bench/step_clock.h"

namespace {

namespace fs = std::filesystem;
using qm::app::Answer;
using Seconds = std::chrono::duration<double>;

constexpr std::size_t kClips = 100'000;
constexpr std::size_t kAssigned = 2'000;
constexpr std::size_t kListLength = 50;

const std::chrono::year_month_day kDay{std::chrono::year{2024}, std::chrono::May, std::chrono::day{1}};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return Seconds(std::chrono::steady_clock::now() - start).count();
}

qm::AssignmentTarget field_target(std::size_t n) {
  qm::AssignmentTarget::Field field;
  field.app = fmt::format("Program {}", n % 500);
  field.process = fmt::format("program{}", n % 500);
  field.label = fmt::format("Field {}", n % 7);
  field.fingerprint.automation_id = fmt::format("field{}", n % 7);
  return qm::AssignmentTarget{std::move(field)};
}

struct Bench {
  fs::path folder;
  std::shared_ptr<qm::app::AppState> state = std::make_shared<qm::app::AppState>();
  qm::runtime::Runtime runtime{{.worker_threads = 2}};
  qm::app::RuntimeSource source = [this]() -> qm::runtime::Runtime& { return runtime; };
  qm::app::HeadlessShell shell;
  std::vector<qm::Id> ids;
  double set_floor = 0;
  double places_floor = 0;

  Answer invoke(const std::string& command, const nlohmann::ordered_json& args) {
    auto call = shell.invoke("settings", command, args);
    return call.wait().value_or(Answer::failure("<no answer>"));
  }
};

std::unique_ptr<Bench> made;
std::string failure;

std::string fill(Bench& bench) {
  for (std::size_t i = 0; i < kClips; ++i) {
    qm::CapturedClip clip;
    const std::string text = fmt::format("clip number {} of the assignments bench", i);
    clip.content = qm::Bytes(text.begin(), text.end());
    clip.size_bytes = text.size();
    clip.source_app = fmt::format("Program {}", (i / 2) % 500);
    clip.source_exe = fmt::format("C:\\Programs\\program{}.exe", (i / 2) % 500);
    if (i % 2 == 0) clip.source_site = fmt::format("site{}.example.org", (i / 2) % 1000);
    auto stored = bench.state->store->insert_captured(std::move(clip));
    if (!stored) return stored.error().text();
    bench.ids.push_back(stored->clip.id);
  }
  // Every 50th clip gets one assignment: a program, a site or a field, in turn.
  for (std::size_t n = 0; n < kAssigned; ++n) {
    qm::AssignmentTarget target =
        n % 3 == 0   ? qm::AssignmentTarget{qm::AssignmentTarget::App{fmt::format("Program {}", n % 500), {}, {}}}
        : n % 3 == 1 ? qm::AssignmentTarget{qm::AssignmentTarget::Site{fmt::format("site{}.example.org", n % 1000)}}
                     : field_target(n);
    const qm::StoredAssignment entry{qm::Id::random_v4(), std::move(target), std::nullopt, std::nullopt};
    if (!qm::set_clip_assignments(*bench.state->store, bench.ids[n * 50], {&entry, 1}, kDay, 0))
      return "an assignment was not stored";
  }
  return {};
}

Bench* bench(benchmark::State& state) {
  if (made || !failure.empty()) {
    if (!failure.empty()) state.SkipWithError(failure.c_str());
    return made.get();
  }
  auto b = std::make_unique<Bench>();
  char name[] = "/tmp/qm-assignment-bench-XXXXXX";
  if (!mkdtemp(name)) {
    failure = "no temporary folder";
    state.SkipWithError(failure.c_str());
    return nullptr;
  }
  b->folder = name;
  fs::create_directories(b->folder / "blobs");
  b->state->clock = std::make_shared<qm::bench::StepClock>();
  auto opened = qm::open_store(b->folder / "quillmere.db", std::make_shared<qm::ContentCipher>(qm::MasterKey::random()),
                               b->state->clock);
  if (!opened || !(*opened)->migrate_and_index()) {
    failure = "the store does not open";
  } else {
    b->state->store = *opened;
    failure = fill(*b);
  }
  if (!failure.empty()) {
    state.SkipWithError(failure.c_str());
    return nullptr;
  }
  b->shell.set_invoke_handler([raw = b.get()](qm::app::Invoke invoke) {
    return qm::app::dispatch_command(std::move(invoke), qm::app::program_command_table(), raw->source);
  });
  b->shell.state().manage(b->state);
  b->shell.state().manage(std::make_shared<qm::app::AssignmentsRecord>());
  b->shell.open_window("settings");
  made = std::move(b);
  return made.get();
}

// The clip the replacements go to, with 50 assignments of the program's and sites' kinds.
const qm::Id& edited(Bench& b) { return b.ids[1]; }

std::vector<qm::StoredAssignment> fifty() {
  std::vector<qm::StoredAssignment> list;
  for (std::size_t n = 0; n < kListLength; ++n)
    list.push_back({qm::Id::random_v4(),
                    n % 2 ? qm::AssignmentTarget{qm::AssignmentTarget::App{fmt::format("Program {}", n), {}, {}}}
                          : qm::AssignmentTarget{qm::AssignmentTarget::Site{fmt::format("site{}.example.org", n)}},
                    std::nullopt, std::nullopt});
  return list;
}

void set_floor(benchmark::State& state) {
  Bench* b = bench(state);
  if (!b) return;
  const std::vector<qm::StoredAssignment> list = fifty();
  double best = 1e9;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto clip = b->state->store->get_clip(edited(*b));
    const qm::LocalMoment moment = qm::local_moment(b->state->clock->now_ms());
    const std::chrono::year_month_day today{std::chrono::year{moment.date.year}, std::chrono::month{moment.date.month},
                                            std::chrono::day{moment.date.day}};
    auto stored = qm::set_clip_assignments(*b->state->store, edited(*b), list, today, moment.seconds_of_day);
    best = std::min(best, seconds_since(start));
    if (!clip || !stored || !*stored) return state.SkipWithError("the replacement failed");
  }
  b->set_floor = best;
  state.counters["best_ms"] = best * 1000;
}

// What the command reads besides the floor: the programs clips came from lately, for their paths.
void recent_programs(benchmark::State& state) {
  Bench* b = bench(state);
  if (!b) return;
  double best = 1e9;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto recent = b->state->store->recent_source_apps(30);
    best = std::min(best, seconds_since(start));
    if (!recent) return state.SkipWithError(recent.error().text().c_str());
  }
  state.counters["best_ms"] = best * 1000;
}

void clip_set_assignments(benchmark::State& state) {
  Bench* b = bench(state);
  if (!b) return;
  nlohmann::ordered_json inputs = nlohmann::ordered_json::array();
  for (const qm::StoredAssignment& a : fifty()) {
    if (const auto* app = a.target.app()) inputs.push_back({{"target", {{"kind", "app"}, {"name", app->name}}}});
    else inputs.push_back({{"target", {{"kind", "site"}, {"domain", a.target.site()->domain}}}});
  }
  const nlohmann::ordered_json args = {{"id", qm::id_text(edited(*b))}, {"assignments", inputs}};
  double best = 1e9;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    Answer answer = b->invoke("clip_set_assignments", args);
    best = std::min(best, seconds_since(start));
    if (!answer.ok || answer.text != "true") return state.SkipWithError(answer.text.c_str());
  }
  state.counters["best_ms"] = best * 1000;
  if (b->set_floor > 0) state.counters["over_floor"] = best / b->set_floor;
}

void places_floor(benchmark::State& state) {
  Bench* b = bench(state);
  if (!b) return;
  double best = 1e9;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto places = qm::list_assignment_sources(*b->state->store);
    best = std::min(best, seconds_since(start));
    if (!places) return state.SkipWithError(places.error().text().c_str());
    benchmark::DoNotOptimize(places->places.size());
  }
  b->places_floor = best;
  state.counters["best_ms"] = best * 1000;
}

void library_places(benchmark::State& state) {
  Bench* b = bench(state);
  if (!b) return;
  double best = 1e9;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    Answer answer = b->invoke("library_places", nlohmann::ordered_json::object());
    best = std::min(best, seconds_since(start));
    if (!answer.ok) return state.SkipWithError(answer.text.c_str());
  }
  state.counters["best_ms"] = best * 1000;
  if (b->places_floor > 0) state.counters["over_floor"] = best / b->places_floor;
}

BENCHMARK(set_floor)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(recent_programs)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(clip_set_assignments)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(places_floor)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(library_places)->Unit(benchmark::kMillisecond)->Iterations(10);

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
