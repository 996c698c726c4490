// A watched field described (the field watch's Found) up to the offer's preview being posted to
// the notice window, at 10,000 watched fields, beside its floor, match_field_assignments alone on
// the same list (goal: at most 1.5x the floor). Program 1's empty e-mail box is focused; 100 of
// the watched fields are assigned to it, each with a clip stored in a real database; the offer
// closes, untimed, between two descriptions.
//   BM_MatchFloor            the floor: match_field_assignments over the 10,000 fields
//   BM_FoundToPostedPreview  the offer's handling of Found, to the preview posted
//   BM_OverFloorInTurns      both in turns; "over_floor" is the median ratio
// cmake --build build/release --target field_offer_bench && build/release/bench/field_offer_bench

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>

#include <benchmark/benchmark.h>

#include "app/field_assist/field_assist_loop.h"
#include "app/field_assist/field_assist_record.h"
#include "app/field_assist/field_offer/field_offer.h"
#include "app/shell/shell.h"
#include "app/state/app_state.h"
#include "app/windows/notice/notice_record.h"
#include "bench/in_turns.h"
#include "bench/watched_fields.h"
#include "core/crypto/content_cipher.h"
#include "core/field_matching/field_matching.h"
#include "core/settings/settings_store.h"
#include "core/store/clips/capture.h"
#include "core/store/sqlite_clip_store.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_input.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_win_events.h"
#include "os/simulated/simulated_windows.h"
#include "platform/key_capture/key_capture.h"
#include "platform/window/caret_rect.h"

namespace {

using namespace qm;
using namespace std::chrono;

constexpr std::size_t kWatched = 10'000;
constexpr year_month_day kToday{year{2026}, December, day{14}};
constexpr std::uint32_t kNoon = 12 * 3600;

// The notice window's side of the shell: a posted job is counted and dropped, as the preview's
// drawing is not the offer's work.
class PostCounter final : public app::Shell {
 public:
  std::expected<void, std::string> emit(const app::EventTarget&, std::string_view, const json::Json&) override {
    return {};
  }
  std::expected<void, std::string> request_exit(int) override { return {}; }
  std::expected<void, std::string> post(std::function<void()>) override {
    posts.fetch_add(1);
    return {};
  }
  std::atomic<std::uint64_t> posts{0};
};

struct Bench {
  Bench() : root(make_root()), desktop(root / "os", os::ClockMode::kRealTime) {
    os::ProgramStart start;
    start.image_path = "C:\\Program Files\\Program 1\\program1.exe";
    const std::uint32_t pid = desktop.processes().start_program(start);
    window = desktop.windows().create_foreign_window(
        {.process_id = pid, .class_name = "Main1", .title = "Inbox - Program 1", .rect = {100, 100, 900, 700}});
    desktop.windows().user_activates(window);
    desktop.windows().set_caret(window, os::Rect{200, 100, 201, 118});

    state = std::make_shared<app::AppState>();
    state->store = *open_store(root / "quillmere.db", std::make_shared<ContentCipher>(MasterKey::random()),
                               std::make_shared<SystemClock>());
    (void)state->store->migrate_and_index();
    state->settings = std::make_shared<JsonSettingsStore>(root / "settings.json", AppSettings{});
    std::vector<WatchedField> list = bench::synthetic_watched_fields(kWatched);
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (!bench::is_email_entry(i)) continue;
      CapturedClip clip;
      const std::string text = "me" + std::to_string(i) + "@example.org";
      clip.content = Bytes(text.begin(), text.end());
      list[i].clip_id = state->store->insert_captured(std::move(clip))->clip.id;
    }
    record->watched_fields = std::make_shared<const std::vector<WatchedField>>(std::move(list));
    record->parts.window_facts = [](std::uint64_t) {
      app::WindowFacts facts;
      facts.process_name = "program1";
      facts.elevated = false;
      return std::optional(facts);
    };
    notice->app = &shell;
    shell.state().manage(state);
    shell.state().manage(notice);
    shell.state().manage(record);

    keys = std::make_shared<platform::KeyCapture>(
        platform::KeyCaptureSystem{desktop.threads(), desktop.windows(), desktop.input(), desktop.win_events(),
                                   desktop.processes()},
        std::make_shared<const std::function<void(const platform::KeyCaptureEvent&)>>(
            [](const platform::KeyCaptureEvent&) {}));
    parts.keys = keys;
    parts.app = &shell;
    parts.notice = notice;
    parts.process_of_window = [pid](std::uint64_t) { return std::optional(pid); };
    parts.runs_elevated = [](std::uint64_t) { return false; };
    parts.caret_rect = [this](std::uint64_t w) { return platform::caret_rect_of_window(desktop.windows(), nullptr, w); };
    parts.local_now = [] { return std::pair{kToday, kNoon}; };
  }
  ~Bench() {
    app::end_field_offer(*record);
    keys.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  static std::filesystem::path make_root() {
    char name[] = "/tmp/quillmere-field-offer-bench-XXXXXX";
    return ::mkdtemp(name);
  }

  // The field watch's news, made before the clock starts: the watch hands it over whole.
  app::FieldAssistEvent found() {
    platform::FieldWatchEvent news{platform::FieldWatchEvent::Found{
        ++serial, window, std::make_unique<FocusedField>(bench::focused_email_field())}};
    return app::assist_event::FieldNews{std::move(news)};
  }
  // Found, handled as the field-assist thread handles it; whether the preview was posted.
  bool offer(app::FieldAssistEvent& event) {
    const std::uint64_t before = shell.posts.load();
    app::handle_field_offer_news(*record, parts, *state, event);
    return shell.posts.load() > before;
  }
  void close_offer() {
    app::end_field_offer(*record);
    keys->end_field_capture(serial);
  }

  std::filesystem::path root;
  os::Desktop desktop;
  os::Hwnd window = 0;
  std::shared_ptr<app::AppState> state;
  std::shared_ptr<app::FieldAssistRecord> record = std::make_shared<app::FieldAssistRecord>();
  std::shared_ptr<app::NoticeRecord> notice = std::make_shared<app::NoticeRecord>();
  PostCounter shell;
  std::shared_ptr<platform::KeyCapture> keys;
  app::FieldOfferParts parts;
  std::uint64_t serial = 0;
};

std::size_t floor_pass(Bench& bench, const FocusedField& field) {
  return match_field_assignments(field, *bench.record->watched_fields, kToday, kNoon).size();
}

void BM_MatchFloor(benchmark::State& state) {
  Bench bench;
  const FocusedField field = bench::focused_email_field();
  for (auto _ : state) benchmark::DoNotOptimize(floor_pass(bench, field));
}

void BM_FoundToPostedPreview(benchmark::State& state) {
  Bench bench;
  for (auto _ : state) {
    state.PauseTiming();
    bench.close_offer();
    app::FieldAssistEvent event = bench.found();
    state.ResumeTiming();
    if (!bench.offer(event)) state.SkipWithError("no preview was posted");
  }
}

void BM_OverFloorInTurns(benchmark::State& state) {
  Bench bench;
  const FocusedField field = bench::focused_email_field();
  std::vector<double> ratios;
  for (auto _ : state) {
    bench.close_offer();
    app::FieldAssistEvent event = bench.found();
    const double floor = bench::seconds_of([&] { return floor_pass(bench, field); });
    bool posted = false;
    const double offered = bench::seconds_of([&] { return posted = bench.offer(event); });
    if (!posted) state.SkipWithError("no preview was posted");
    ratios.push_back(offered / floor);
  }
  state.counters["over_floor"] = bench::median_of(std::move(ratios));
}

BENCHMARK(BM_MatchFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FoundToPostedPreview)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OverFloorInTurns)->Unit(benchmark::kMicrosecond)->Iterations(100);

}  // namespace

BENCHMARK_MAIN();
