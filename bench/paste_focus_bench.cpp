// The paste's focus question on a plain edit box: from the caller's post to the urgent reader to
// its verdict, beside the floor, the bare focus snapshot on the reader's own thread (the one call
// into the other program the question needs), and the whole job on that thread, which tells the
// hop between the threads from the verdict's own work. Goal: at most 2x the floor.

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <future>

#include <benchmark/benchmark.h>

#include "os/simulated/desktop.h"
#include "os/desktop_clock.h"
#include "os/simulated/simulated_automation.h"
#include "os/simulated/simulated_com.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_windows.h"
#include "platform/automation/urgent_reader.h"

namespace {

using namespace qm;

// A desktop of its own under /tmp, gone with the run, with Notepad in front and the focus in its
// edit box.
struct BenchDesktop {
  BenchDesktop() : root(make_root()), desktop(root) {
    const os::Hwnd notepad =
        desktop.windows().create_foreign_window({.process_id = 4100, .class_name = "Notepad", .title = "notes.txt"});
    os::AutomationNode edit;
    edit.control_type = os::kUiaEditControlType;
    edit.class_name = "Edit";
    edit.name = "Text editor";
    edit.value = "";
    edit.text = "";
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
    char name[] = "/tmp/quillmere-paste-focus-bench-XXXXXX";
    return ::mkdtemp(name);
  }
  platform::AutomationSystem system() {
    return {desktop.automation(), desktop.com(),     desktop.windows(),
            desktop.processes(),  desktop.threads(), desktop.clock()};
  }
  std::filesystem::path root;
  os::Desktop desktop;
};

void paste_focus_round_trip(benchmark::State& state) {
  BenchDesktop bench;
  platform::UrgentReader reader(bench.system());
  for (auto _ : state) {
    auto verdict = platform::ask_paste_focus(reader, std::chrono::milliseconds(500));
    if (verdict != PasteFocus::TextOnly) state.SkipWithError("the edit box was not read");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(paste_focus_round_trip)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Runs `work` on the reader's thread and answers how long it took there.
double seconds_on_reader_thread(const platform::UrgentSender& sender,
                                std::move_only_function<void(platform::AutomationContext&)> work) {
  std::promise<double> took;
  auto seconds = took.get_future();
  (void)sender.send([&took, work = std::move(work)](platform::AutomationContext& context) mutable {
    const auto start = std::chrono::steady_clock::now();
    work(context);
    took.set_value(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  });
  return seconds.get();
}

// The floor: the snapshot alone, timed on the reader's thread.
void focus_snapshot_on_the_reader_thread(benchmark::State& state) {
  BenchDesktop bench;
  platform::UrgentReader reader(bench.system());
  auto sender = reader.urgent_reader();
  if (!sender) state.SkipWithError("no reader thread");
  for (auto _ : state)
    state.SetIterationTime(seconds_on_reader_thread(*sender, [](platform::AutomationContext& context) {
      auto snapshot = platform::read_focus_snapshot(*context.automation, context.focus_request);
      benchmark::DoNotOptimize(snapshot);
    }));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(focus_snapshot_on_the_reader_thread)->Unit(benchmark::kMicrosecond)->UseManualTime();

// What the hop to the reader's thread costs beside the verdict's own work: the whole job, timed
// on the reader's thread.
void paste_focus_on_the_reader_thread(benchmark::State& state) {
  BenchDesktop bench;
  platform::UrgentReader reader(bench.system());
  auto sender = reader.urgent_reader();
  if (!sender) state.SkipWithError("no reader thread");
  for (auto _ : state) {
    auto reply = reader.reply<PasteFocus>();
    state.SetIterationTime(seconds_on_reader_thread(
        *sender, [answer = reply.sender()](platform::AutomationContext& context) mutable {
          platform::read_paste_focus(context, std::move(answer));
        }));
    if (reply.wait(std::chrono::milliseconds(500)) != PasteFocus::TextOnly) state.SkipWithError("not read");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(paste_focus_on_the_reader_thread)->Unit(benchmark::kMicrosecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
