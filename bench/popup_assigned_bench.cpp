// The popup's section for the program it opened over, built at every opening, over a real
// encrypted store of 100,000 clips, 5,000 of them assigned (programs, sites and input fields; 50
// to the editor the popup is open over, some on a schedule), 200 forms of five fields and 200
// collections (a tenth of each offered in the editor, a few everywhere). Figures, each with
// best_ms, its fastest run:
//   reads_floor     the store reads the section needs, bare: every assignment, every form, every
//                   collection, each shown clip, each offered form's first missing field and the
//                   single clip of each one-clip folder; with each part's mean time
//   popup_assigned  the command through the dispatcher; over_floor is its fastest run over the
//                   floor's (goal: at most 1.5, and under 30 ms)
//   popup_assigned_after/copy       the same, each run after a clip was copied (untimed)
//   popup_assigned_after/assigning  the same, each run after an assignment was replaced
//                   (untimed): the popup's kept listing of the assignments is read again
// cmake --build build/release --target popup_assigned_bench && build/release/bench/popup_assigned_bench

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/commands/program_commands.h"
#include "app/dispatch/dispatch.h"
#include "app/shell/headless_shell.h"
#include "app/state/app_state.h"
#include "app/windows/popup/popup_record.h"
#include "bench/run_benchmarks.h"
#include "bench/step_clock.h"
#include "core/crypto/content_cipher.h"
#include "core/crypto/master_key.h"
#include "core/store/assignments/assignment_edits.h"
#include "core/store/assignments/assignment_listings.h"
#include "core/store/clips/captured_clip.h"
#include "core/store/library/collections.h"
#include "core/store/library/forms.h"
#include "core/store/search/clip_query.h"
#include "core/store/sqlite_clip_store.h"
#include "runtime/runtime.h"

namespace {

namespace fs = std::filesystem;
using qm::app::Answer;
using Seconds = std::chrono::duration<double>;

constexpr std::size_t kClips = 100'000;
constexpr std::size_t kAssigned = 5'000;
constexpr std::size_t kForms = 200;
constexpr std::size_t kCollections = 200;
constexpr std::size_t kFields = 5;

const std::chrono::year_month_day kDay{std::chrono::year{2024}, std::chrono::May, std::chrono::day{1}};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return Seconds(std::chrono::steady_clock::now() - start).count();
}

qm::AssignmentTarget app_target(std::string name) { return {qm::AssignmentTarget::App{std::move(name), {}, {}}}; }

// The n-th assignment's target: every hundredth the editor, the others a program, a site or a
// field of one, in turn.
qm::AssignmentTarget target_of(std::size_t n) {
  if (n % 100 == 0) return app_target("Text Editor");
  if (n % 3 == 0) return app_target(fmt::format("Program {}", n % 500));
  if (n % 3 == 1) return {qm::AssignmentTarget::Site{fmt::format("site{}.example.org", n % 1000)}};
  qm::AssignmentTarget::Field field;
  field.app = fmt::format("Program {}", n % 500);
  field.process = n % 200 == 2 ? "editor" : fmt::format("program{}", n % 500);
  field.fingerprint.automation_id = fmt::format("field{}", n % 7);
  return {std::move(field)};
}

// The places the n-th form or collection is offered in.
qm::CollectionPlaces places_of(std::size_t n) {
  if (n % 50 == 0) return {true, {}};
  if (n % 10 == 0) return {false, {app_target("Text Editor")}};
  return {false, {app_target(fmt::format("Program {}", n % 500)),
                  {qm::AssignmentTarget::Site{fmt::format("site{}.example.org", n % 1000)}}}};
}

struct Bench {
  fs::path folder;
  std::shared_ptr<qm::app::AppState> state = std::make_shared<qm::app::AppState>();
  std::shared_ptr<qm::app::PopupRecord> popup = std::make_shared<qm::app::PopupRecord>();
  qm::runtime::Runtime runtime{{.worker_threads = 2}};
  qm::app::RuntimeSource source = [this]() -> qm::runtime::Runtime& { return runtime; };
  qm::app::HeadlessShell shell;
  std::vector<qm::Id> ids;
  // What the section shows, read once from the command's answer: the floor reads the same.
  std::vector<qm::Id> shown_clips, offered_forms, single_folders;
  double floor = 0;

  Answer invoke() {
    auto call = shell.invoke("popup", "popup_assigned", nlohmann::ordered_json::object());
    return call.wait().value_or(Answer::failure("<no answer>"));
  }
};

std::unique_ptr<Bench> made;
std::string failure;

std::string fill(Bench& b) {
  qm::SqliteClipStore& store = *b.state->store;
  for (std::size_t i = 0; i < kClips; ++i) {
    qm::CapturedClip clip;
    const std::string text = fmt::format("clip number {} of the popup section bench", i);
    clip.content = qm::Bytes(text.begin(), text.end());
    clip.size_bytes = text.size();
    clip.source_app = fmt::format("Program {}", (i / 2) % 500);
    auto stored = store.insert_captured(std::move(clip));
    if (!stored) return stored.error().text();
    b.ids.push_back(stored->clip.id);
  }
  // Every 20th clip is assigned; a third of the editor's on a schedule of working hours.
  using enum qm::Weekday;
  const qm::Schedule working{{Mon, Tue, Wed, Thu, Fri}, qm::TimeWindow{9 * 60, 17 * 60}, false};
  for (std::size_t n = 0; n < kAssigned; ++n) {
    const std::optional<qm::Schedule> schedule = n % 300 == 0 ? std::optional(working) : std::nullopt;
    const qm::StoredAssignment entry{qm::Id::random_v4(), target_of(n), schedule, std::nullopt};
    if (!qm::set_clip_assignments(store, b.ids[n * 20], {&entry, 1}, kDay, 0)) return "an assignment was not stored";
  }
  for (std::size_t n = 0; n < kForms; ++n) {
    auto form = qm::create_form(store, fmt::format("Form {}", n));
    if (!form || !*form) return "a form was not made";
    std::vector<qm::Id> fields;
    for (std::size_t f = 0; f < kFields; ++f) fields.push_back(b.ids[n * kFields + f + 1]);
    if (!qm::add_clips_to_form(store, (*form)->id, fields) || !qm::set_form_places(store, (*form)->id, places_of(n)))
      return "a form was not filled";
  }
  for (std::size_t n = 0; n < kCollections; ++n) {
    auto collection = qm::create_collection(store, fmt::format("Collection {}", n));
    if (!collection || !*collection) return "a collection was not made";
    std::vector<qm::Id> clips{b.ids[50'000 + n * 3]};
    if (n % 4 != 0) clips.insert(clips.end(), {b.ids[50'001 + n * 3], b.ids[50'002 + n * 3]});
    if (!qm::add_clips_to_collection(store, (*collection)->id, clips) ||
        !qm::set_collection_places(store, (*collection)->id, places_of(n)))
      return "a collection was not filled";
  }
  return {};
}

// The popup open over the editor, its target described as the popup's own read leaves it.
void open_over_editor(qm::app::PopupRecord& popup) {
  qm::app::PopupTargetInfo info;
  info.app.name = "editor";
  info.app.display_name = "Text Editor";
  info.reachable = true;
  std::lock_guard lock(popup.popup_opening.mutex);
  auto& opening = popup.popup_opening;
  opening.generation = 1;
  opening.open = true;
  opening.target = qm::app::PopupOpening::Target::Described;
  opening.target_info = std::move(info);
}

// What the section showed, for the floor to read the same.
std::string note_shown(Bench& b) {
  const Answer answer = b.invoke();
  if (!answer.ok) return answer.text;
  const auto section = nlohmann::ordered_json::parse(answer.text);
  if (!section.is_object()) return "no section";
  auto id_of = [](const nlohmann::ordered_json& text) { return *qm::Id::parse(text.get<std::string>()); };
  for (const auto& c : section["clips"]) b.shown_clips.push_back(id_of(c["clip"]["id"]));
  for (const auto& f : section["forms"]) b.offered_forms.push_back(id_of(f["id"]));
  for (const auto& f : section["folders"])
    if (!f["only"].is_null()) b.single_folders.push_back(id_of(f["id"]));
  if (b.shown_clips.empty() || b.offered_forms.empty() || b.single_folders.empty()) return "the section shows too little";
  return {};
}

Bench* bench(benchmark::State& state) {
  if (made || !failure.empty()) {
    if (!failure.empty()) state.SkipWithError(failure.c_str());
    return made.get();
  }
  auto b = std::make_unique<Bench>();
  char name[] = "/tmp/qm-popup-assigned-bench-XXXXXX";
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
  if (failure.empty()) {
    b->popup->state = b->state;
    open_over_editor(*b->popup);
    b->shell.set_invoke_handler([raw = b.get()](qm::app::Invoke invoke) {
      return qm::app::dispatch_command(std::move(invoke), qm::app::program_command_table(), raw->source);
    });
    b->shell.state().manage(b->state);
    b->shell.state().manage(b->popup);
    b->shell.open_window("popup");
    failure = note_shown(*b);
  }
  if (!failure.empty()) {
    state.SkipWithError(failure.c_str());
    return nullptr;
  }
  made = std::move(b);
  return made.get();
}

// The floor's reads in turn, each one's time added to its part.
struct Parts {
  double assignments = 0, forms = 0, collections = 0, clips = 0, missing = 0, folders = 0;
};

bool read_bare(Bench& b, Parts& parts) {
  qm::SqliteClipStore& store = *b.state->store;
  auto at = std::chrono::steady_clock::now();
  auto lap = [&](double& part) {
    part += seconds_since(at);
    at = std::chrono::steady_clock::now();
  };
  auto assignments = qm::list_stored_assignments(store);
  lap(parts.assignments);
  auto forms = qm::list_forms(store);
  lap(parts.forms);
  auto collections = qm::list_collections(store);
  lap(parts.collections);
  if (!assignments || !forms || !collections) return false;
  for (const qm::Id& id : b.shown_clips)
    if (auto clip = store.get_clip(id); !clip || !*clip) return false;
  lap(parts.clips);
  for (const qm::Form& form : *forms)
    if (std::find(b.offered_forms.begin(), b.offered_forms.end(), form.id) != b.offered_forms.end() &&
        !qm::first_missing_field(store, form.fields))
      return false;
  lap(parts.missing);
  for (const qm::Id& folder : b.single_folders) {
    qm::ClipQuery query;
    query.collection = folder;
    query.limit = 1;
    query.offset = 0;
    if (auto listed = store.query_clips(query); !listed || listed->empty()) return false;
  }
  lap(parts.folders);
  benchmark::DoNotOptimize(assignments->size());
  return true;
}

void reads_floor(benchmark::State& state) {
  Bench* b = bench(state);
  if (!b) return;
  double best = 1e9;
  Parts parts;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const bool ok = read_bare(*b, parts);
    best = std::min(best, seconds_since(start));
    if (!ok) return state.SkipWithError("a read failed");
  }
  b->floor = best;
  state.counters["best_ms"] = best * 1000;
  // Each part's mean, to tell where the time goes.
  const double runs = static_cast<double>(state.iterations());
  for (const auto& [name, part] : {std::pair{"assignments_ms", parts.assignments}, {"forms_ms", parts.forms},
                                   {"collections_ms", parts.collections}, {"clips_ms", parts.clips},
                                   {"missing_ms", parts.missing}, {"folders_ms", parts.folders}})
    state.counters[name] = part * 1000 / runs;
  state.counters["clips"] = static_cast<double>(b->shown_clips.size());
  state.counters["forms"] = static_cast<double>(b->offered_forms.size());
}

// The command through the dispatcher, each run after `change` (untimed).
template <typename Change>
void popup_assigned_after(benchmark::State& state, Change change) {
  Bench* b = bench(state);
  if (!b) return;
  double best = 1e9;
  std::size_t run = 0;
  for (auto _ : state) {
    if (const std::string failed = change(*b, run++); !failed.empty()) return state.SkipWithError(failed.c_str());
    const auto start = std::chrono::steady_clock::now();
    Answer answer = b->invoke();
    best = std::min(best, seconds_since(start));
    if (!answer.ok || answer.text == "null") return state.SkipWithError(answer.text.c_str());
  }
  state.counters["best_ms"] = best * 1000;
  if (b->floor > 0) state.counters["over_floor"] = best / b->floor;
}

void popup_assigned(benchmark::State& state) {
  popup_assigned_after(state, [](Bench&, std::size_t) { return std::string(); });
}

std::string copy_a_clip(Bench& b, std::size_t run) {
  qm::CapturedClip clip;
  const std::string text = fmt::format("a clip copied before opening {}", run);
  clip.content = qm::Bytes(text.begin(), text.end());
  clip.size_bytes = text.size();
  clip.source_app = "Program 1";
  auto stored = b.state->store->insert_captured(std::move(clip));
  return stored ? std::string() : stored.error().text();
}

// The assignment of the 21st clip (a site's) replaced by one of a new id.
std::string replace_an_assignment(Bench& b, std::size_t run) {
  const qm::StoredAssignment entry{qm::Id::random_v4(), target_of(1 + 3 * (run % 100)), std::nullopt, std::nullopt};
  auto stored = qm::set_clip_assignments(*b.state->store, b.ids[20], {&entry, 1}, kDay, 0);
  return stored && *stored ? std::string() : std::string("the assignment was not replaced");
}

BENCHMARK(reads_floor)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(popup_assigned)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK_CAPTURE(popup_assigned_after, copy, copy_a_clip)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK_CAPTURE(popup_assigned_after, assigning, replace_an_assignment)->Unit(benchmark::kMillisecond)->Iterations(30);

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
