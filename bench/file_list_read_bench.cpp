// A file list of 200,000 entries ("/t/0" to "/t/199999", 4 MB as a wide DROPFILES block) copied
// by another program, read by the clipboard service on its message thread as the listener does:
// the count, then each name's length and copy, up to the 100,000 entries a clip takes. Beside it
// the floor:
// one pass over the same block's bytes, turning all of it from UTF-16 into UTF-8. The read stays
// linear: it is expected within a small multiple of the pass (it once decoded the whole block
// for every question, and a list this long never finished). Release build:
//   cmake --build build/release --target file_list_read_bench && build/release/bench/file_list_read_bench

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/id.h"
#include "base/utf16.h"
#include "os/simulated/clipboard_content.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_clipboard.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_windows.h"
#include "platform/app_facts/foreground_app_facts.h"
#include "platform/clipboard/clipboard_reading.h"
#include "platform/clipboard/clipboard_service.h"
#include "platform/foreground/foreground_apps.h"
#include "platform/message_thread/message_thread.h"

namespace {

using namespace qm;

constexpr std::size_t kEntries = 200'000;

std::vector<std::string> listed_paths() {
  std::vector<std::string> paths;
  paths.reserve(kEntries);
  for (std::size_t i = 0; i < kEntries; ++i) paths.push_back("/t/" + std::to_string(i));
  return paths;
}

void BM_FileListReadOnTheMessageThread(benchmark::State& state) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("quillmere-file-list-bench-" + id_text(Id::random_v4()));
  std::optional<os::Desktop> desktop_held(std::in_place, folder / "os");
  os::Desktop& desktop = *desktop_held;
  auto thread = platform::spawn_message_thread(desktop.threads(), desktop.windows(), "quillmere-message-thread", false);
  if (!thread) return state.SkipWithError("no message thread");
  {
    auto apps = std::make_shared<platform::ForegroundAppFacts>(
        std::make_shared<platform::ForegroundApps>(desktop.processes(), desktop.windows()), desktop.windows());
    auto service = platform::ClipboardService::create(
        *thread, apps, {desktop.clipboard(), desktop.windows(), desktop.threads(), desktop.clock()});
    const os::Hwnd window = desktop.windows().create_foreign_window({.process_id = 4242, .class_name = "Files", .title = "f"});
    const os::ClipboardData list = os::files_data(listed_paths());
    for (auto _ : state) {
      // A fresh copy each time, so nothing of the last read is kept.
      state.PauseTiming();
      if (!desktop.clipboard().copy({window, {list}})) state.SkipWithError("the copy failed");
      state.ResumeTiming();
      auto read = service->read_clipboard_on_thread();
      if (!read || !*read || !(*read)->files || (*read)->files->size() != platform::kFileListLimit)
        state.SkipWithError("the list was not read");
    }
    state.counters["block_bytes"] = static_cast<double>(list.bytes.size());
  }
  platform::stop_message_thread(*thread);
  desktop_held.reset();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_FileListReadOnTheMessageThread)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_OnePassOverTheListsBytes(benchmark::State& state) {
  const Bytes block = os::files_data(listed_paths()).bytes;
  for (auto _ : state) benchmark::DoNotOptimize(utf8_from_utf16(utf16_from_le_bytes(block)));
  state.counters["block_bytes"] = static_cast<double>(block.size());
}
BENCHMARK(BM_OnePassOverTheListsBytes)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
