// A click on a native edit box during a field pick, from the click's event on the field-assist
// thread's side to "field-pick:done" (the reading through the urgent reader, the target, the
// kept result and the payload), beside the floor: a bare pick reading job on the same reader.
// Goal: at most 1.5 times the floor. The pick is begun again, untimed, before each click; both
// are timed by the wall clock around the step alone.

#include <atomic>
#include <chrono>
#include <filesystem>

#include <benchmark/benchmark.h>

#include "app/field_assist/field_pick.h"
#include "app/shell/headless_shell.h"
#include "app/state/app_state.h"
#include "bench/run_benchmarks.h"
#include "core/crypto/content_cipher.h"
#include "core/settings/settings_store.h"
#include "core/store/clips/save_new_clip.h"
#include "core/store/sqlite_clip_store.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_automation.h"
#include "os/simulated/simulated_com.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_windows.h"
#include "platform/field_reader/field_pick.h"
#include "platform/foreground/foreground_apps.h"
#include <stdlib.h>

namespace {

using namespace qm;
using namespace qm::app;

class FixedClock final : public Clock {
 public:
  TimeMs now_ms() const override { return 1'714'514'400'000; }
};

// A desktop with an order form in front, its edit box focused, and the field pick over it.
// A folder of its own under /tmp, gone with the run.
struct Folder {
  Folder() {
    char name[] = "/tmp/quillmere-field-pick-bench-XXXXXX";
    root = ::mkdtemp(name);
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  std::filesystem::path data_dir() const { return root / "data"; }
  std::filesystem::path os_root() const { return root / "os"; }
  std::filesystem::path root;
};

struct World {
  Folder env;
  os::Desktop desktop{env.os_root(), os::ClockMode::kRealTime};
  HeadlessShell shell;
  std::shared_ptr<AppState> state = std::make_shared<AppState>();
  std::shared_ptr<FieldAssistRecord> record = std::make_shared<FieldAssistRecord>();
  std::shared_ptr<AssignmentsRecord> assignments = std::make_shared<AssignmentsRecord>();
  std::shared_ptr<platform::ForegroundApps> apps =
      std::make_shared<platform::ForegroundApps>(desktop.processes(), desktop.windows());
  platform::UrgentReader reader{platform::AutomationSystem{desktop.automation(), desktop.com(), desktop.windows(),
                                                           desktop.processes(), desktop.threads(), desktop.clock()}};
  std::shared_ptr<FieldPick> pick;
  os::Hwnd window = 0;
  Id clip;

  World() {
    std::filesystem::create_directories(env.data_dir());
    state->clock = std::make_shared<FixedClock>();
    state->store = *open_store(env.data_dir() / "quillmere.db", std::make_shared<ContentCipher>(MasterKey::random()),
                               state->clock);
    (void)state->store->migrate_and_index();
    state->settings = std::make_shared<JsonSettingsStore>(env.data_dir() / "settings.json", AppSettings{});
    clip = (*save_new_clip(*state->store, "me@example.com", std::nullopt, {}, false, std::nullopt, false))->id;
    shell.open_window("settings");
    record->steady_now = [this] { return desktop.clock().steady_now(); };
    record->parts.window_facts = [this](std::uint64_t w) -> std::optional<WindowFacts> {
      const auto app = apps->app_of_window(w);
      if (!app) return std::nullopt;
      return WindowFacts{app->name, app->display_name, false, false, false};
    };
    FieldPickParts parts;
    parts.begin_pick_capture = [] { return true; };
    parts.pick_capture_state = [] { return std::uint8_t{1}; };
    parts.read_pick = [this](platform::PickRequest request, const std::function<void()>& meanwhile) {
      return platform::request_field_pick(reader, request, meanwhile);
    };
    pick = std::make_shared<FieldPick>(shell, [this] { return state; }, record, assignments, std::move(parts));

    os::ProgramStart program;
    program.image_path = "C:\\Program Files\\Forms\\forms.exe";
    const std::uint32_t pid = desktop.processes().start_program(program);
    window = desktop.windows().create_foreign_window(
        {.process_id = pid, .class_name = "FormsWindow", .title = "Order - Forms", .rect = {100, 100, 900, 700}});
    os::AutomationNode email;
    email.control_type = os::kUiaEditControlType;
    email.name = "Email";
    email.value = "";
    email.text = "";
    email.rect = os::Rect{300, 200, 500, 230};
    email.framework_id = "Win32";
    os::AutomationNode root;
    root.control_type = os::kUiaWindowControlType;
    root.name = "Forms";
    root.rect = os::Rect{100, 100, 900, 700};
    root.children = {email};
    desktop.automation().set_window_tree(window, std::move(root));
    desktop.windows().user_activates(window);
    (void)desktop.automation().focus_element(window, "Email");
  }
};

World* world = nullptr;

void click_on_an_edit_box_to_field_pick_done(benchmark::State& state) {
  const std::size_t before = world->shell.delivered().size();
  for (auto _ : state) {
    FieldAssistEvent begin = assist_event::BeginPick{[](bool) { return true; },
                                                     std::make_shared<std::atomic<std::uint8_t>>(0), world->clip};
    world->pick->handle(begin);
    FieldAssistEvent click = assist_event::PickKey{350, 210, world->window};
    const auto start = std::chrono::steady_clock::now();
    world->pick->handle(click);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  const std::size_t done = world->shell.delivered().size() - before;
  if (done != static_cast<std::size_t>(state.iterations())) state.SkipWithError("a click did not end in \"field-pick:done\"");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(click_on_an_edit_box_to_field_pick_done)->UseManualTime();

// The floor: the pick reading alone, through the same urgent reader.
void bare_read_field_pick_job(benchmark::State& state) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto reading = platform::request_field_pick(world->reader, {world->window, platform::PickPoint{350, 210}, true});
    if (!reading || reading->code != platform::PickCode::Picked) state.SkipWithError("the field was not read");
    benchmark::DoNotOptimize(reading);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(bare_read_field_pick_job)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  World the_world;
  world = &the_world;
  return qm::bench::run_benchmarks_then(argc, argv, [] { world = nullptr; });
}
