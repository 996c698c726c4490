// The capture of one copied text at 10,000 and 100,000 stored clips: from the clipboard's change
// notice, once the debounce has run out, to the committed row. A real encrypted store in a
// temporary data folder, filled with synthetic texts; `maxClips` above the count, so retention
// finds nothing to prune (its query still runs), and the two default privacy rules in place. Each
// run hands run_capture_pipeline a snapshot as the clipboard reader makes it (a text with its
// formats and source program) and times it until the row is committed and announced. Prints the
// median and the fastest run in milliseconds per size; the goal is under 1 ms at 10,000 clips and
// under 2 ms at 100,000. Release build:
//   cmake --build build/release --target capture_bench && build/release/bench/capture_bench

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "app/queue/install_queue.h"
#include "app/queue/queue_window_data.h"
#include "app/shell/headless_shell.h"
#include "app/state/app_state.h"
#include "app/windows/queue/queue_window_record.h"
#include "core/capture/capture_host.h"
#include "core/capture/privacy_filter.h"
#include "core/capture/rule_templates.h"
#include "core/crypto/blob_files.h"
#include "core/crypto/content_cipher.h"
#include "core/settings/settings_store.h"
#include "core/store/clips/captured_clip.h"
#include "core/queue/paste_queue.h"
#include "core/store/sqlite_clip_store.h"
#include "runtime/runtime.h"

namespace {

using namespace qm;
using Ms = std::chrono::duration<double, std::milli>;

constexpr int kRuns = 400;

std::string filler_text(std::size_t n) {
  return fmt::format("note {} about the meeting with team {} on floor {} and the budget line {}", n, n % 97, n % 13,
                     n * 7919 % 100'003);
}

// A fresh folder for one size's data and system state, removed afterwards.
struct BenchFolder {
  BenchFolder() : path(std::filesystem::temp_directory_path() / ("quillmere-capture-bench-" + id_text(Id::random_v4()))) {
    std::filesystem::create_directories(path);
  }
  ~BenchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
};

struct Figures {
  double median = 0;
  double fastest = 0;
};

Figures figures(std::vector<double> runs) {
  std::sort(runs.begin(), runs.end());
  return {runs[runs.size() / 2], runs.front()};
}

ClipboardSnapshot copied_text(std::string text, std::uint32_t sequence) {
  ClipboardSnapshot snapshot;
  snapshot.text = std::move(text);
  snapshot.formats = {"CF_UNICODETEXT", "CF_LOCALE", "CF_TEXT", "CF_OEMTEXT"};
  AppFacts editor;
  editor.display_name = "Text Editor";
  editor.process_name = "editor";
  editor.image_path = "C:\\Program Files\\Editor\\editor.exe";
  editor.process_id = 4242;
  snapshot.source_app = std::move(editor);
  snapshot.sequence = sequence;
  return snapshot;
}

// A store of `clips` synthetic texts with retention that finds nothing to prune, the two default
// privacy rules, and the capture host over them; `stored` hears of each clip filled in.
struct CaptureWorld {
  std::shared_ptr<SystemClock> clock = std::make_shared<SystemClock>();
  std::shared_ptr<SqliteClipStore> store;
  std::shared_ptr<JsonSettingsStore> settings;
  std::shared_ptr<CaptureHost> host;
};

CaptureWorld capture_world(const std::filesystem::path& data, std::size_t clips,
                           const std::function<void(const Id&, std::size_t)>& stored = {}) {
  CaptureWorld w;
  std::filesystem::create_directories(data / "blobs");
  auto cipher = std::make_shared<ContentCipher>(MasterKey::random());
  w.store = open_store(data / "quillmere.db", cipher, w.clock).value();
  (void)w.store->migrate_and_index();
  for (std::size_t n = 0; n < clips; ++n) {
    CapturedClip clip;
    const std::string text = filler_text(n);
    clip.content = to_bytes(text);
    clip.size_bytes = text.size();
    clip.source_app = "Editor";
    clip.source_process = "editor";
    auto made = w.store->insert_captured(std::move(clip));
    if (made && stored) stored(made->clip.id, n);
  }
  w.settings = std::make_shared<JsonSettingsStore>(data / "settings.json", AppSettings{});
  (void)w.settings->update_settings([&](AppSettings& s) {
    s.max_clips = static_cast<std::uint32_t>(clips * 2);
    s.rules = default_privacy_rules();
  });
  w.host = std::make_shared<CaptureHost>(CaptureHost::Parts{std::make_shared<PrivacyFilter>(), w.store,
                                                            std::make_shared<BlobFiles>(data / "blobs", cipher),
                                                            w.settings, nullptr, w.clock});
  return w;
}

void run_size(std::size_t clips) {
  BenchFolder folder;
  CaptureWorld w = capture_world(folder.path / "Quillmere", clips);
  std::vector<double> pipeline;
  for (int run = 0; run < kRuns; ++run) {
    ClipboardSnapshot snapshot = copied_text(fmt::format("direct copy {} of {}", run, clips), static_cast<std::uint32_t>(run + 2));
    const auto start = std::chrono::steady_clock::now();
    w.host->run_capture_pipeline(std::move(snapshot));
    pipeline.push_back(Ms(std::chrono::steady_clock::now() - start).count());
  }
  const std::uint64_t stored = w.store->count_clips().value_or(0);
  const Figures f = figures(pipeline);
  fmt::print("capture_text/{}: median {:.3f} ms, fastest {:.3f} ms ({} runs, {} clips stored)\n", clips, f.median,
             f.fastest, pipeline.size(), stored);
}

// A capture world whose queue window's rows listen to "clips:changed", with `queued` entries.
struct QueueWorld {
  QueueWorld(std::size_t clips, std::size_t queued) : queued(queued) {
    state->paste_queue = std::make_shared<PasteQueue>();
    world = capture_world(folder.path / "Quillmere", clips, [&](const Id& id, std::size_t n) {
      if (n % 97 == 0 && state->paste_queue->queue_len() < queued) state->paste_queue->queue_append(id);
    });
    state->store = world.store;
    state->clock = world.clock;
    state->settings = world.settings;
    world.host->add_clip_listener(
        [this](const Clip&) { (void)shell.emit(app::EventTarget::all(), "clips:changed", nullptr); });
    window->post_refresh = [this] { ++rebuilds; };
    app::install_queue_window_rows(shell, state, window, jobs);
    wait_rebuilds(1);
  }
  ~QueueWorld() { jobs.shutdown(); }
  void wait_rebuilds(int at_least) const {
    while (rebuilds.load() < at_least) std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  // One copy, timed until the capture returns; then its rebuild is waited for and the rest of
  // 3 ms rested, so the rebuild of one copy never falls on the next.
  double capture(int run) {
    const int before = rebuilds.load();
    const auto start = std::chrono::steady_clock::now();
    world.host->run_capture_pipeline(
        copied_text(fmt::format("queued copy {} of {}", run, queued), static_cast<std::uint32_t>(run + 2)));
    const double took = Ms(std::chrono::steady_clock::now() - start).count();
    wait_rebuilds(before + 1);
    std::this_thread::sleep_until(start + std::chrono::milliseconds(3));
    return took;
  }
  std::size_t listed() {
    std::lock_guard lock(window->rows_lock);
    return window->rows.size();
  }

  std::size_t queued;
  BenchFolder folder;
  std::shared_ptr<app::AppState> state = std::make_shared<app::AppState>();
  CaptureWorld world;
  app::HeadlessShell shell;
  std::shared_ptr<app::QueueWindowRecord> window = std::make_shared<app::QueueWindowRecord>();
  std::atomic<int> rebuilds{0};
  runtime::Runtime jobs{{.worker_threads = 2}};
};

// The two worlds take turns, so the machine's load falls on both alike.
void run_with_queue(std::size_t clips) {
  QueueWorld empty(clips, 0), full(clips, 50);
  std::vector<double> floor, with_queue;
  for (int run = 0; run < kRuns; ++run) {
    floor.push_back(empty.capture(run));
    with_queue.push_back(full.capture(run));
  }
  const Figures e = figures(floor), f = figures(with_queue);
  fmt::print("capture_text/{} with an empty queue (the floor): median {:.3f} ms, fastest {:.3f} ms\n", clips, e.median,
             e.fastest);
  fmt::print("capture_text/{} with 50 queued ({} rows listed): median {:.3f} ms, fastest {:.3f} ms, {:.2f}x the floor\n",
             clips, full.listed(), f.median, f.fastest, f.median / e.median);
  std::vector<double> rebuild;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = std::chrono::steady_clock::now();
    app::refresh_queue_window_rows(*full.window, *full.state);
    rebuild.push_back(Ms(std::chrono::steady_clock::now() - start).count());
  }
  const Figures r = figures(rebuild);
  fmt::print("queue_window_rows/50: median {:.3f} ms, fastest {:.3f} ms\n", r.median, r.fastest);
}

}  // namespace

int main() {
  spdlog::set_level(spdlog::level::warn);
  for (std::size_t clips : {std::size_t{10'000}, std::size_t{100'000}}) run_size(clips);
  run_with_queue(10'000);
  return 0;
}
