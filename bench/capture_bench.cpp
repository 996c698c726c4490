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
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "core/capture/capture_host.h"
#include "core/capture/privacy_filter.h"
#include "core/capture/rule_templates.h"
#include "core/crypto/blob_files.h"
#include "core/crypto/content_cipher.h"
#include "core/settings/settings_store.h"
#include "core/store/clips/captured_clip.h"
#include "core/store/sqlite_clip_store.h"

namespace {

using namespace qm;
using Ms = std::chrono::duration<double, std::milli>;

constexpr int kRuns = 200;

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

void run_size(std::size_t clips) {
  BenchFolder folder;
  const auto data = folder.path / "Quillmere";
  std::filesystem::create_directories(data / "blobs");
  auto clock = std::make_shared<SystemClock>();
  auto cipher = std::make_shared<ContentCipher>(MasterKey::random());
  auto store = open_store(data / "quillmere.db", cipher, clock).value();
  (void)store->migrate_and_index();
  for (std::size_t n = 0; n < clips; ++n) {
    CapturedClip clip;
    const std::string text = filler_text(n);
    clip.content = to_bytes(text);
    clip.size_bytes = text.size();
    clip.source_app = "Editor";
    clip.source_process = "editor";
    (void)store->insert_captured(std::move(clip));
  }
  auto settings = std::make_shared<JsonSettingsStore>(data / "settings.json", AppSettings{});
  (void)settings->update_settings([&](AppSettings& s) {
    s.max_clips = static_cast<std::uint32_t>(clips * 2);
    s.rules = default_privacy_rules();
  });
  auto host = std::make_shared<CaptureHost>(CaptureHost::Parts{std::make_shared<PrivacyFilter>(), store,
                                                               std::make_shared<BlobFiles>(data / "blobs", cipher),
                                                               settings, nullptr, clock});

  std::vector<double> pipeline;
  for (int run = 0; run < kRuns; ++run) {
    ClipboardSnapshot snapshot;
    snapshot.text = fmt::format("direct copy {} of {}", run, clips);
    snapshot.formats = {"CF_UNICODETEXT", "CF_LOCALE", "CF_TEXT", "CF_OEMTEXT"};
    AppFacts editor;
    editor.display_name = "Text Editor";
    editor.process_name = "editor";
    editor.image_path = "C:\\Program Files\\Editor\\editor.exe";
    editor.process_id = 4242;
    snapshot.source_app = std::move(editor);
    snapshot.sequence = static_cast<std::uint32_t>(run + 2);
    const auto start = std::chrono::steady_clock::now();
    host->run_capture_pipeline(std::move(snapshot));
    pipeline.push_back(Ms(std::chrono::steady_clock::now() - start).count());
  }
  const std::uint64_t stored = store->count_clips().value_or(0);
  const Figures f = figures(pipeline);
  fmt::print("capture_text/{}: median {:.3f} ms, fastest {:.3f} ms ({} runs, {} clips stored)\n", clips, f.median,
             f.fastest, pipeline.size(), stored);
}

}  // namespace

int main() {
  spdlog::set_level(spdlog::level::warn);
  for (std::size_t clips : {std::size_t{10'000}, std::size_t{100'000}}) run_size(clips);
  return 0;
}
