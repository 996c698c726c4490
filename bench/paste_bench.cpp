// A paste's own work at 100,000 stored clips: resolving the clip, the clipboard saved, written
// and put back, the target checked and one batch of keys, on the simulated desktop. Its clock is
// manual, so the paste's fixed waits (30 ms before the keys, the 500 ms restore delay, the
// activation checks) cost no time here: what is timed is the work around them. The floor is one
// get_clip and one clipboard write. Goal: the paste within a small multiple of the floor (it reads
// and writes the clipboard three times). Release build:
//   cmake --build build/release --target paste_bench && build/release/bench/paste_bench

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "app/paste/clip_resolution.h"
#include "app/paste/paste_record.h"
#include "app/paste/paste_road.h"
#include "app/state/app_state.h"
#include "core/crypto/content_cipher.h"
#include "core/store/clips/captured_clip.h"
#include "core/store/sqlite_clip_store.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_clipboard.h"
#include "os/simulated/simulated_input.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_windows.h"
#include "platform/app_facts/foreground_app_facts.h"
#include "platform/clipboard/clipboard_service.h"
#include "platform/foreground/foreground_apps.h"
#include "platform/message_thread/message_thread.h"
#include "platform/paste/paste_service.h"

namespace {

using namespace qm;
using namespace qm::app;

constexpr std::size_t kClips = 100'000;

// A store of 100,000 texts, a desktop with an editor in front, and the program's clipboard and
// paste services over it; built once for both benchmarks.
struct PasteBench {
  PasteBench() {
    std::filesystem::create_directories(folder / "os");
    clock = std::make_shared<SystemClock>();
    store = open_store(folder / "quillmere.db", std::make_shared<ContentCipher>(MasterKey::random()), clock).value();
    (void)store->migrate_and_index();
    for (std::size_t n = 0; n < kClips; ++n) {
      CapturedClip clip;
      const std::string text = fmt::format("note {} about the meeting with team {} on floor {}", n, n % 97, n % 13);
      clip.content = to_bytes(text);
      clip.size_bytes = text.size();
      clip.source_app = "Editor";
      clip.source_process = "editor";
      chosen = store->insert_captured(std::move(clip)).value().clip.id;
    }
    thread.emplace(platform::spawn_message_thread(desktop.threads(), desktop.windows(), "quillmere-message-thread",
                                                  false)
                       .value());
    auto apps = std::make_shared<platform::ForegroundAppFacts>(
        std::make_shared<platform::ForegroundApps>(desktop.processes(), desktop.windows()), desktop.windows());
    auto services = std::make_shared<PlatformServices>();
    services->clipboard = platform::ClipboardService::create(
        *thread, apps, {desktop.clipboard(), desktop.windows(), desktop.threads(), desktop.clock()});
    services->paste = std::make_shared<platform::PasteService>(
        services->clipboard, platform::PasteSystem{desktop.windows(), desktop.input(), desktop.threads(),
                                                   desktop.processes(), desktop.clipboard(), desktop.clock()});
    os::ProgramStart editor;
    editor.image_path = "C:\\Program Files\\Editor\\editor.exe";
    const std::uint32_t pid = desktop.processes().start_program(editor);
    target = desktop.windows().create_foreign_window({.process_id = pid, .class_name = "Editor", .title = "notes"});
    desktop.windows().user_activates(target);

    auto state = std::make_shared<AppState>();
    state->store = store;
    state->clock = clock;
    state->platform = services;
    paste.state = state;
  }
  ~PasteBench() {
    paste.state->platform.reset();
    if (thread) platform::stop_message_thread(*thread);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("quillmere-paste-bench-" + id_text(Id::random_v4()));
  os::Desktop desktop{folder / "os"};
  std::shared_ptr<SystemClock> clock;
  std::shared_ptr<SqliteClipStore> store;
  std::optional<platform::MessageThread> thread;
  PasteRecord paste;
  Id chosen;
  std::uint64_t target = 0;
};

PasteBench& bench() {
  static PasteBench instance;
  return instance;
}

// The popup's paste of a stored clip, as `paste_clip` runs it: resolved, then pasted into the
// target in front with the earlier clipboard saved and put back.
void paste_of_a_stored_clip(benchmark::State& state) {
  PasteBench& b = bench();
  for (auto _ : state) {
    auto resolved = resolve_clip_text(b.paste, b.chosen, true);
    const PasteOptions options{.restore_delay_ms = 500, .restore_previous = true};
    auto result = put_clip_on_clipboard(b.paste, (*resolved)->content, b.target, options);
    benchmark::DoNotOptimize(result);
  }
  b.desktop.input().clear_observations();
}
BENCHMARK(paste_of_a_stored_clip)->Unit(benchmark::kMicrosecond);

// The floor: one read of the clip and one clipboard write of its text.
void one_get_clip_and_one_write(benchmark::State& state) {
  PasteBench& b = bench();
  for (auto _ : state) {
    auto clip = b.store->get_clip(b.chosen);
    auto written = b.paste.state->platform->clipboard->write_clipboard_text((*clip)->content, OptOutMode::None);
    benchmark::DoNotOptimize(written);
  }
}
BENCHMARK(one_get_clip_and_one_write)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  spdlog::set_level(spdlog::level::warn);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
