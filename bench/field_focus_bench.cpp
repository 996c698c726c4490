// Two figures of the field watch and the urgent field reader, each beside its floor:
// - a focus event in a program nobody watches, from the event's raising to the watch's hook
//   procedure returning, beside the same event delivered to a hook that does nothing (goal: at
//   most 2x the floor);
// - the trigger check of a six-character trigger through the urgent reader, beside the same job
//   run directly on the reader's thread (goal: at most 1.5x).

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <future>

#include <benchmark/benchmark.h>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_automation.h"
#include "os/simulated/simulated_com.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_win_events.h"
#include "os/simulated/simulated_windows.h"
#include "platform/field_reader/field_requests.h"
#include "platform/field_watch/field_watch.h"
#include "platform/foreground/foreground_apps.h"
#include "platform/message_thread/message_thread.h"

namespace {

using namespace qm;

constexpr const char* kTrigger = "!sig42";

// A desktop of its own under /tmp, gone with the run, with Notepad in front, the caret in its
// edit box after a typed trigger.
struct BenchDesktop {
  BenchDesktop() : root(make_root()), desktop(root, os::ClockMode::kRealTime) {
    os::ProgramStart start;
    start.image_path = "C:\\Windows\\notepad.exe";
    const std::uint32_t pid = desktop.processes().start_program(start);
    notepad = desktop.windows().create_foreign_window({.process_id = pid, .class_name = "Notepad", .title = ""});
    os::AutomationNode edit;
    edit.control_type = os::kUiaEditControlType;
    edit.class_name = "Edit";
    edit.name = "Text editor";
    edit.value = std::string("Regards ") + kTrigger;
    edit.text = edit.value;
    edit.caret = edit.text->size();
    edit.rect = os::Rect{300, 200, 500, 230};
    edit.character_box = os::Rect{310, 205, 317, 221};
    os::AutomationNode root_node;
    root_node.control_type = os::kUiaWindowControlType;
    root_node.children = {edit};
    desktop.automation().set_window_tree(notepad, root_node);
    desktop.windows().user_activates(notepad);
    (void)desktop.automation().focus_element(notepad, "Text editor");
  }
  ~BenchDesktop() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  static std::filesystem::path make_root() {
    char name[] = "/tmp/quillmere-field-focus-bench-XXXXXX";
    return ::mkdtemp(name);
  }
  platform::AutomationSystem system() {
    return {desktop.automation(), desktop.com(),     desktop.windows(),
            desktop.processes(),  desktop.threads(), desktop.clock()};
  }
  std::filesystem::path root;
  os::Desktop desktop;
  os::Hwnd notepad = 0;
};

// One focus hook on a message thread of its own, whose procedure runs `work` and then reports.
// Each iteration raises the event and waits for the report.
void time_focus_delivery(benchmark::State& state, BenchDesktop& bench, std::function<void(os::Hwnd)> work) {
  auto thread = platform::spawn_message_thread(bench.desktop.threads(), bench.desktop.windows(), "bench-hooks", false);
  if (!thread) {
    state.SkipWithError("no message thread");
    return;
  }
  std::promise<void>* done = nullptr;
  auto hook = platform::call_and_wait(*thread, [&] {
    return bench.desktop.win_events().set_win_event_hook(
        os::kEventObjectFocus, os::kEventObjectFocus,
        [&](os::Hwineventhook, std::uint32_t, os::Hwnd window, std::int32_t, std::int32_t, std::uint32_t,
            std::uint32_t) {
          work(window);
          done->set_value();
        },
        0, 0, os::kWinEventSkipOwnProcess);
  });
  if (!hook || !*hook) {
    state.SkipWithError("no hook");
    return;
  }
  for (auto _ : state) {
    std::promise<void> delivered;
    done = &delivered;
    bench.desktop.win_events().raise(os::kEventObjectFocus, bench.notepad, os::kObjidClient);
    delivered.get_future().wait();
  }
  (void)platform::call_and_wait(*thread, [&] { return bench.desktop.win_events().unhook_win_event(**hook); });
  platform::stop_message_thread(*thread);
  state.SetItemsProcessed(state.iterations());
}

// The floor: the event reaches a hook that does nothing.
void bare_focus_event(benchmark::State& state) {
  BenchDesktop bench;
  time_focus_delivery(state, bench, [](os::Hwnd) {});
}
BENCHMARK(bare_focus_event)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The watch's procedure for a focus in Notepad while only WordPad is watched (the process facts
// cached after the first event, as they are in the program).
void focus_event_in_an_unwatched_program(benchmark::State& state) {
  BenchDesktop bench;
  auto apps = std::make_shared<platform::ForegroundApps>(bench.desktop.processes(), bench.desktop.windows());
  auto watch = std::make_shared<platform::FieldWatch>(
      platform::FieldWatchSystem{bench.system(), bench.desktop.win_events(), nullptr}, apps);
  watch->allowed = [] { return true; };
  watch->deliver = [](platform::FieldWatchEvent) {};
  watch->watched_apps = {"wordpad"};
  platform::set_field_watch_slot(watch);
  time_focus_delivery(state, bench, [](os::Hwnd window) {
    platform::field_focus_event(0, os::kEventObjectFocus, window, os::kObjidClient, 0, 0, 0);
  });
  platform::set_field_watch_slot(nullptr);
}
BENCHMARK(focus_event_in_an_unwatched_program)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The trigger check as field assist asks it.
void trigger_check_round_trip(benchmark::State& state) {
  BenchDesktop bench;
  platform::UrgentReader reader(bench.system());
  for (auto _ : state) {
    auto answer = platform::request_trigger_check(reader, bench.notepad, {kTrigger, false});
    if (!std::holds_alternative<platform::trigger_check::Stands>(answer)) state.SkipWithError("no trigger found");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(trigger_check_round_trip)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The floor: the same job timed on the reader's thread.
void trigger_check_on_the_reader_thread(benchmark::State& state) {
  BenchDesktop bench;
  platform::UrgentReader reader(bench.system());
  auto sender = reader.urgent_reader();
  if (!sender) state.SkipWithError("no reader thread");
  for (auto _ : state) {
    std::promise<double> took;
    auto seconds = took.get_future();
    (void)sender->send([&](platform::AutomationContext& context) {
      const auto start = std::chrono::steady_clock::now();
      auto answer = platform::read_field_for_assist(context, bench.notepad, {kTrigger, false});
      benchmark::DoNotOptimize(answer);
      took.set_value(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    });
    state.SetIterationTime(seconds.get());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(trigger_check_on_the_reader_thread)->Unit(benchmark::kMicrosecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
