// The export of a large library beside its floor, on one seeded database of 100,000 unsaved
// text clips of 1 KB and 1,000 pictures of 64 KB:
//   floor    the same store queries and picture reads, one Argon2id derivation of the export's
//            costs and one AES-256-GCM pass over as many bytes as the bundle's JSON
//   export   transfer_export_task of the history, the save dialog answered with a path: the
//            bundle built, written as JSON, sealed and written to the file
// Each measurement runs in a child process on its own copy of the database; its counters are the
// time, the resident high-water mark above the memory the step started with (growth_MiB) and,
// for the export, the file's size (file_MiB). Goals: the export at most 1.5 times the floor's
// time, its growth at most 3 times the file.
// cmake --build build/release --target export_bench && build/release/bench/export_bench

#include <openssl/evp.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string_view>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "app/commands/transfer/transfer_export.h"
#include "app/shell/headless_shell.h"
#include "app/state/app_state.h"
#include "base/random.h"
#include "bench/child_process.h"
#include "bench/run_benchmarks.h"
#include "core/bundle/export_file.h"
#include "core/crypto/blob_files.h"
#include "core/crypto/content_cipher.h"
#include "core/crypto/master_key.h"
#include "core/store/clips/capture.h"
#include "core/store/sqlite_clip_store.h"

namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;
using namespace qm;

constexpr std::size_t kTexts = 100'000;
constexpr std::size_t kPictures = 1'000;
constexpr std::size_t kPictureBytes = 64 * 1024;

struct Measured {
  double ms = 0;
  double growth_mib = 0;
  double file_mib = 0;
};

template <class Step>
Measured measured_step(Step step) {
  bench::reset_peak_memory();
  Measured out;
  const double before = bench::status_mib("VmRSS");
  const auto t0 = Steady::now();
  out.file_mib = step();
  out.ms = std::chrono::duration<double, std::milli>(Steady::now() - t0).count();
  out.growth_mib = bench::status_mib("VmHWM") - before;
  return out;
}

struct World {
  fs::path root = fs::temp_directory_path() / fmt::format("quillmere-export-bench-{}", ::getpid());
  std::shared_ptr<const ContentCipher> cipher = std::make_shared<const ContentCipher>(MasterKey::random());
  std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>();
  bool seeded = false;
};

World& world() {
  static World w;
  return w;
}

// The seeded folder, filled once in a child process.
const fs::path& seeded() {
  World& w = world();
  static const fs::path folder = w.root / "seeded";
  if (w.seeded) return folder;
  (void)bench::in_child([&] {
    fs::create_directories(folder / "blobs");
    auto store = open_store(folder / "quillmere.db", w.cipher, w.clock);
    if (!store || !(*store)->migrate_and_index()) std::_Exit(1);
    BlobFiles blobs(folder / "blobs", w.cipher);
    const TimeMs start = w.clock->now_ms() - 86'400'000;
    for (std::size_t n = 0; n < kTexts + kPictures; ++n) {
      CapturedClip clip;
      if (n % ((kTexts + kPictures) / kPictures) == 0) {
        Bytes png(kPictureBytes);
        fill_random(png);
        auto blob = blobs.write_blob(Id::random_v4(), png);
        if (!blob) std::_Exit(1);
        clip.kind = ClipKind::Image;
        clip.blob_path = *blob;
        clip.content = to_bytes(fmt::format(R"({{"width":128,"height":128,"format":"png","n":{}}})", n));
        clip.size_bytes = png.size();
      } else {
        std::string text = fmt::format("Clip {:06} ", n);
        text.resize(1024, 'x');
        clip.content = to_bytes(text);
        clip.size_bytes = text.size();
      }
      clip.source_app = "Notepad";
      if (!insert_captured_clip(**store, std::move(clip), start + static_cast<TimeMs>(n))) std::_Exit(1);
    }
    return Measured{};
  });
  w.seeded = true;
  return folder;
}

// A copy of the seeded folder to work on.
app::AppState open_copy(const fs::path& dir) {
  World& w = world();
  fs::remove_all(dir);
  fs::copy(seeded(), dir, fs::copy_options::recursive);
  app::AppState state;
  auto store = open_store(dir / "quillmere.db", w.cipher, w.clock);
  if (!store || !(*store)->migrate_and_index()) std::_Exit(2);
  state.store = *store;
  state.clock = w.clock;
  state.blob_files = std::make_shared<BlobFiles>(dir / "blobs", w.cipher);
  return state;
}

Measured floor() {
  return bench::in_child([] {
    app::AppState state = open_copy(world().root / "floor");
    return measured_step([&] {
      ClipQuery query;
      query.limit = std::numeric_limits<std::uint64_t>::max();
      query.order = ClipOrder::Oldest;
      query.saved = false;
      auto clips = state.store->query_clips(query);
      if (!clips) std::_Exit(3);
      std::size_t bytes = 0;
      for (const Clip& clip : *clips) {
        bytes += clip.content.size();
        if (clip.kind == ClipKind::Image) bytes += state.blob_files->read_blob(*clip.blob_path)->value_or(Bytes{}).size() * 4 / 3;
        if (clip.kind == ClipKind::Text && !state.store->rich_formats(clip.id)) std::_Exit(3);
      }
      const Bytes salt(16, 7);
      auto key = derive_export_key("correct horse", salt, {});
      if (!key) std::_Exit(3);
      Bytes plain(bytes), sealed(bytes + 16);
      EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
      int n = 0;
      const std::uint8_t nonce[12] = {};
      EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key->data(), nonce);
      EVP_EncryptUpdate(ctx, sealed.data(), &n, plain.data(), static_cast<int>(plain.size()));
      EVP_EncryptFinal_ex(ctx, sealed.data() + plain.size(), &n);
      EVP_CIPHER_CTX_free(ctx);
      benchmark::DoNotOptimize(sealed.data());
      return static_cast<double>(sealed.size()) / (1024.0 * 1024.0);
    });
  });
}

Measured full_export() {
  return bench::in_child([] {
    const fs::path dir = world().root / "export";
    app::AppState state = open_copy(dir);
    app::HeadlessShell shell;
    const fs::path target = dir / "backup.quillmere";
    shell.answer_save_dialog([&](const app::SaveFileDialog&) { return std::optional<fs::path>(target); });
    app::ExportChoice choice;
    choice.history = true;
    return measured_step([&] {
      auto done = app::transfer_export_task(state, shell, choice, "correct horse", std::nullopt);
      if (!done || done->clips != kTexts + kPictures) std::_Exit(4);
      return static_cast<double>(fs::file_size(target)) / (1024.0 * 1024.0);
    });
  });
}

void report(benchmark::State& state, const Measured& m) {
  state.SetIterationTime(m.ms / 1000.0);
  state.counters["growth_MiB"] = m.growth_mib;
  state.counters["file_MiB"] = m.file_mib;
}

Measured g_floor, g_export;

void BM_ExportFloor(benchmark::State& state) {
  for (auto _ : state) report(state, g_floor = floor());
}
void BM_Export(benchmark::State& state) {
  for (auto _ : state) {
    g_export = full_export();
    report(state, g_export);
    state.counters["time_vs_floor"] = g_floor.ms > 0 ? g_export.ms / g_floor.ms : 0;
    state.counters["growth_vs_file"] = g_export.file_mib > 0 ? g_export.growth_mib / g_export.file_mib : 0;
  }
}

BENCHMARK(BM_ExportFloor)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Export)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return qm::bench::run_benchmarks_then(argc, argv, [] { fs::remove_all(world().root); });
}
