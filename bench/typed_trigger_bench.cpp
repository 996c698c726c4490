// A typed trigger seen by the typing watch up to its preview being asked for, beside its floor,
// the bare trigger check through the urgent reader that the offer makes on its way (goal: at
// most 1.5x the floor). Notepad is in front with "addr" before the caret; the clip is stored in
// a real database.

#include <stdlib.h>

#include <filesystem>

#include <benchmark/benchmark.h>

#include "app/field_assist/field_assist_record.h"
#include "app/field_assist/typed_trigger/typed_trigger.h"
#include "app/state/app_state.h"
#include "app/state/platform_services.h"
#include "core/crypto/content_cipher.h"
#include "core/settings/settings_store.h"
#include "core/store/clips/capture.h"
#include "core/store/sqlite_clip_store.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_automation.h"
#include "os/simulated/simulated_com.h"
#include "os/simulated/simulated_monitors.h"
#include "os/simulated/simulated_input.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_win_events.h"
#include "os/simulated/simulated_windows.h"
#include "platform/field_reader/field_requests.h"
#include "platform/foreground/foreground_apps.h"
#include "platform/key_capture/key_capture.h"
#include "platform/screen/screen_monitors.h"

namespace {

using namespace qm;

constexpr const char* kTrigger = "addr";

struct Bench {
  Bench() : root(make_root()), desktop(root / "os", os::ClockMode::kRealTime) {
    os::ProgramStart start;
    start.image_path = "C:\\Windows\\notepad.exe";
    const std::uint32_t pid = desktop.processes().start_program(start);
    notepad = desktop.windows().create_foreign_window(
        {.process_id = pid, .class_name = "Notepad", .title = "", .rect = {100, 100, 900, 700}});
    os::AutomationNode edit;
    edit.control_type = os::kUiaEditControlType;
    edit.name = "Text editor";
    edit.value = std::string("Regards ") + kTrigger;
    edit.text = edit.value;
    edit.caret = edit.text->size();
    edit.rect = os::Rect{300, 200, 500, 230};
    edit.character_box = os::Rect{310, 205, 317, 221};
    os::AutomationNode window;
    window.control_type = os::kUiaWindowControlType;
    window.children = {edit};
    desktop.automation().set_window_tree(notepad, window);
    desktop.windows().user_activates(notepad);
    (void)desktop.automation().focus_element(notepad, "Text editor");

    auto store = open_store(root / "quillmere.db", std::make_shared<ContentCipher>(MasterKey::random()),
                            std::make_shared<SystemClock>());
    state.store = *store;
    (void)state.store->migrate_and_index();
    CapturedClip clip;
    clip.content = Bytes{'1', '2', ' ', 'M', 'a', 'i', 'n', ' ', 'S', 't'};
    clip_id = state.store->insert_captured(std::move(clip))->clip.id;
    state.platform = std::make_shared<app::PlatformServices>();
    apps = std::make_shared<platform::ForegroundApps>(desktop.processes(), desktop.windows());
    state.platform->foreground_apps = apps;

    record->parts.window_facts = [](std::uint64_t) {
      app::WindowFacts facts;
      facts.process_name = "notepad";
      facts.elevated = false;
      return std::optional(facts);
    };
    record->parts.keyboard_language = [](std::uint64_t) -> std::uint16_t { return 0x09; };
    keys = std::make_shared<platform::KeyCapture>(
        platform::KeyCaptureSystem{desktop.threads(), desktop.windows(), desktop.input(), desktop.win_events(),
                                   desktop.processes()},
        std::make_shared<const std::function<void(const platform::KeyCaptureEvent&)>>(
            [](const platform::KeyCaptureEvent&) {}));
    keys->set_typing_watch(true, false, {{kTrigger, false}}, std::nullopt);
    triggers->parts.keys = keys;
    triggers->parts.clip_triggers = [this] { return std::vector<app::OfferableTrigger>{{kTrigger, false, clip_id}}; };
    triggers->parts.trigger_check = [this](std::uint64_t window, const platform::TriggerCandidate& candidate,
                                           const std::function<void()>& meanwhile) {
      return platform::request_trigger_check(reader, window, candidate, meanwhile);
    };
    triggers->parts.monitor_of_rect = [this](const core::ScreenRect& rect) -> std::optional<core::MonitorContext> {
      auto monitor = screen.monitor_of_rect(rect);
      return monitor ? std::optional(*monitor) : std::nullopt;
    };
  }
  ~Bench() {
    keys.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  static std::filesystem::path make_root() {
    char name[] = "/tmp/quillmere-typed-trigger-bench-XXXXXX";
    return ::mkdtemp(name);
  }
  platform::AutomationSystem system() {
    return {desktop.automation(), desktop.com(),     desktop.windows(),
            desktop.processes(),  desktop.threads(), desktop.clock()};
  }

  std::filesystem::path root;
  os::Desktop desktop;
  os::Hwnd notepad = 0;
  app::AppState state;
  Id clip_id;
  std::shared_ptr<platform::ForegroundApps> apps;
  platform::UrgentReader reader{system()};
  platform::ScreenMonitors screen{desktop.monitors()};
  std::shared_ptr<app::FieldAssistRecord> record = std::make_shared<app::FieldAssistRecord>();
  std::shared_ptr<app::TypedTriggers> triggers = std::make_shared<app::TypedTriggers>();
  std::shared_ptr<platform::KeyCapture> keys;
};

// The floor: the trigger check the offer asks of the urgent reader.
void bare_trigger_check(benchmark::State& state) {
  Bench bench;
  for (auto _ : state) {
    auto answer = platform::request_trigger_check(bench.reader, bench.notepad, {kTrigger, false});
    if (!std::holds_alternative<platform::trigger_check::Stands>(answer)) state.SkipWithError("no trigger found");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(bare_trigger_check)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The typing watch's hold, then the offer from its first test to the preview asked for.
void trigger_seen_to_preview(benchmark::State& state) {
  Bench bench;
  for (auto _ : state) {
    const platform::HeldOffer held = bench.keys->hold_trigger_offer(bench.notepad, false);
    if (!app::offer_typed_trigger(*bench.triggers, *bench.record, bench.state, kTrigger, bench.notepad, held.id, true))
      state.SkipWithError("not offered");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(trigger_seen_to_preview)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
