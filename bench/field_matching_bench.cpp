// Matching the focused field against 100,000 watched fields, as field assist does when the focus
// settles: 50 programs, a fifth of the fields in web pages of 200 sites; the focused field is one
// program's e-mail box, which 1 in 100 of that program's fields were assigned to.
//   BM_AppMatchesFloor        the floor: a bare loop of app_matches over the list
//   BM_MatchFieldAssignments  match_field_assignments over the same list
//   BM_OverFloorInTurns       both in turns; "over_floor" is the median ratio (goal: at most 3)
// cmake --build build/release --target field_matching_bench && build/release/bench/field_matching_bench

#include <chrono>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/in_turns.h"
#include "bench/watched_fields.h"
#include "core/field_matching/field_matching.h"

namespace {

using namespace qm;
using namespace std::chrono;

constexpr std::size_t kWatched = 100'000;
constexpr year_month_day kToday{year{2026}, December, day{14}};
constexpr std::uint32_t kNoon = 12 * 3600;

const std::vector<WatchedField>& watched() {
  static const std::vector<WatchedField> list = bench::synthetic_watched_fields(kWatched);
  return list;
}

std::size_t floor_pass(const FocusedField& field) {
  std::size_t hits = 0;
  for (const WatchedField& w : watched())
    hits += app_matches(w.target.process, w.target.domain.has_value(), field.process_name) ? 1 : 0;
  return hits;
}

std::size_t match_pass(const FocusedField& field) {
  return match_field_assignments(field, watched(), kToday, kNoon).size();
}

void BM_AppMatchesFloor(benchmark::State& state) {
  const FocusedField field = bench::focused_email_field();
  for (auto _ : state) benchmark::DoNotOptimize(floor_pass(field));
}

void BM_MatchFieldAssignments(benchmark::State& state) {
  const FocusedField field = bench::focused_email_field();
  std::size_t found = 0;
  for (auto _ : state) benchmark::DoNotOptimize(found = match_pass(field));
  state.counters["matches"] = static_cast<double>(found);
}

void BM_OverFloorInTurns(benchmark::State& state) {
  const FocusedField field = bench::focused_email_field();
  std::vector<double> ratios;
  for (auto _ : state) {
    const double floor = bench::seconds_of([&] { return floor_pass(field); });
    const double matched = bench::seconds_of([&] { return match_pass(field); });
    ratios.push_back(matched / floor);
  }
  state.counters["over_floor"] = bench::median_of(std::move(ratios));
}

BENCHMARK(BM_AppMatchesFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatchFieldAssignments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverFloorInTurns)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
