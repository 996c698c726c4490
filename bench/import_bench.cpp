// The import of a large export beside its floor, each on a fresh store, 100,000 saved text clips
// of 1 KB in the bundle:
//   floor    the same restore_clip calls on ready records (new ids, no collections)
//   import   transfer_import_task of the saved clips: each clip through this installation's
//            privacy rules, built into its record and stored, the triggers refreshed
// and the opening of its export file (the default costs: 64 MiB, 3 passes, 1 lane):
//   floor    one key derivation, one AES-256-GCM pass over the sealed bundle and its JSON read
//   unlock   transfer_unlock_task of the picked file: header first, then the rest, then the same
// Each measurement runs in a child process. Goals: the import at most 1.3 times its floor's time;
// the unlock close to its floor.
// cmake --build build/release --target import_bench && build/release/bench/import_bench

#include <unistd.h>

#include <chrono>
#include <filesystem>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "app/capture/capture_record.h"
#include "app/commands/transfer/transfer_import.h"
#include "app/commands/transfer/transfer_open.h"
#include "app/transfer/transfer_record.h"
#include "base/atomic_file.h"
#include "core/bundle/bundle_json.h"
#include "core/bundle/export_file.h"
#include "app/shell/headless_shell.h"
#include "app/state/app_state.h"
#include "bench/child_process.h"
#include "bench/run_benchmarks.h"
#include "core/capture/capture_host.h"
#include "core/capture/privacy_filter.h"
#include "core/crypto/blob_files.h"
#include "core/crypto/content_cipher.h"
#include "core/crypto/master_key.h"
#include "core/settings/settings_store.h"
#include "core/store/sqlite_clip_store.h"

namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;
using namespace qm;

constexpr std::size_t kClips = 100'000;

fs::path root() {
  static const fs::path folder = fs::temp_directory_path() / fmt::format("quillmere-import-bench-{}", ::getpid());
  return folder;
}

Bundle big_bundle() {
  Bundle bundle;
  const TimeMs start = 1'714'514'400'000;
  bundle.clips.reserve(kClips);
  for (std::size_t n = 0; n < kClips; ++n) {
    BundleClip clip;
    clip.content = fmt::format("Clip {:06} ", n);
    clip.content.resize(1024, 'x');
    clip.saved = true;
    clip.created_at = start + static_cast<TimeMs>(n);
    clip.source_app = "Notepad";
    bundle.clips.push_back(std::move(clip));
  }
  return bundle;
}

// A fresh data folder with its store, settings of two privacy rules, and the capture host.
struct Installation {
  explicit Installation(const fs::path& dir) {
    fs::remove_all(dir);
    fs::create_directories(dir / "blobs");
    auto cipher = std::make_shared<const ContentCipher>(MasterKey::random());
    state->clock = std::make_shared<SystemClock>();
    auto store = open_store(dir / "quillmere.db", cipher, state->clock);
    if (!store || !(*store)->migrate_and_index()) std::_Exit(2);
    state->store = *store;
    state->blob_files = std::make_shared<BlobFiles>(dir / "blobs", cipher);
    AppSettings settings;
    settings.rules = {{"secret-\\d+", "a secret", PrivacyAction::Mask}, {"drop-me", "", PrivacyAction::Discard}};
    state->settings = std::make_shared<JsonSettingsStore>(dir / "settings.json", settings);
    capture->data_dir = dir;
    capture->host = std::make_shared<CaptureHost>(CaptureHost::Parts{std::make_shared<PrivacyFilter>(), state->store,
                                                                     state->blob_files, state->settings, nullptr,
                                                                     state->clock});
  }
  std::shared_ptr<app::AppState> state = std::make_shared<app::AppState>();
  std::shared_ptr<app::CaptureRecord> capture = std::make_shared<app::CaptureRecord>();
};

struct Measured {
  double ms = 0;
};

Measured floor() {
  return bench::in_child([] {
    Installation at(root() / "floor");
    const Bundle bundle = big_bundle();
    std::vector<RemovedClip> records;
    records.reserve(kClips);
    for (const BundleClip& from : bundle.clips) {
      RemovedClip record;
      record.clip.id = Id::random_v4();
      record.clip.content = from.content;
      record.clip.size_bytes = from.content.size();
      record.clip.source_app = from.source_app;
      record.clip.created_at = from.created_at;
      record.clip.saved = true;
      record.clip.origin = ClipOrigin::Copied;
      records.push_back(std::move(record));
    }
    const auto t0 = Steady::now();
    for (const RemovedClip& record : records)
      if (!at.state->store->restore_clip(record).value_or(false)) std::_Exit(3);
    return Measured{std::chrono::duration<double, std::milli>(Steady::now() - t0).count()};
  });
}

Measured full_import() {
  return bench::in_child([] {
    Installation at(root() / "import");
    const Bundle bundle = big_bundle();
    app::HeadlessShell shell;
    app::ImportChoice choice;
    choice.saved = true;
    const auto t0 = Steady::now();
    auto done = app::transfer_import_task(*at.state, *at.capture, shell, bundle, choice);
    if (!done || done->imported != kClips) std::_Exit(4);
    return Measured{std::chrono::duration<double, std::milli>(Steady::now() - t0).count()};
  });
}

constexpr std::string_view kPassword = "correct horse";

fs::path export_file() { return root() / "big.quillmere"; }

void write_export_file() {
  fs::create_directories(root());
  auto sealed = export_bundle_write(big_bundle(), kPassword);
  if (!sealed || !write_file_atomic(export_file(), *sealed)) std::exit(5);
}

Measured unlock_floor() {
  return bench::in_child([] {
    const auto t0 = Steady::now();
    auto content = read_file(export_file());
    if (!content) std::_Exit(6);
    const ByteView all(*content);
    auto costs = read_export_header(all);
    if (!costs) std::_Exit(6);
    auto key = derive_export_key(kPassword, all.subspan(23, kExportSaltSize), *costs);
    if (!key) std::_Exit(6);
    auto plain = export_bundle_decrypt(*key, all.subspan(39, kExportNonceSize), all.subspan(kExportHeaderSize),
                                       all.first(kExportHeaderSize));
    if (!plain) std::_Exit(6);
    auto bundle = export_bundle_read(*plain);
    if (!bundle || bundle->clips.size() != kClips) std::_Exit(6);
    return Measured{std::chrono::duration<double, std::milli>(Steady::now() - t0).count()};
  });
}

Measured unlock() {
  return bench::in_child([] {
    app::PendingImport pending;
    pending.pick(export_file());
    const auto t0 = Steady::now();
    auto done = app::transfer_unlock_task(pending, kPassword);
    if (!done || done->status != app::UnlockStatus::Opened) std::_Exit(7);
    return Measured{std::chrono::duration<double, std::milli>(Steady::now() - t0).count()};
  });
}

Measured g_floor, g_unlock_floor;

void BM_ImportFloor(benchmark::State& state) {
  for (auto _ : state) {
    g_floor = floor();
    state.SetIterationTime(g_floor.ms / 1000.0);
  }
}
void BM_Import(benchmark::State& state) {
  for (auto _ : state) {
    const Measured m = full_import();
    state.SetIterationTime(m.ms / 1000.0);
    state.counters["time_vs_floor"] = g_floor.ms > 0 ? m.ms / g_floor.ms : 0;
  }
}

void BM_UnlockFloor(benchmark::State& state) {
  write_export_file();
  for (auto _ : state) {
    g_unlock_floor = unlock_floor();
    state.SetIterationTime(g_unlock_floor.ms / 1000.0);
  }
}
void BM_Unlock(benchmark::State& state) {
  for (auto _ : state) {
    const Measured m = unlock();
    state.SetIterationTime(m.ms / 1000.0);
    state.counters["time_vs_floor"] = g_unlock_floor.ms > 0 ? m.ms / g_unlock_floor.ms : 0;
  }
}

BENCHMARK(BM_ImportFloor)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Import)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnlockFloor)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unlock)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return qm::bench::run_benchmarks_then(argc, argv, [] { fs::remove_all(root()); });
}
