// The clip store at 10,000 and 100,000 clips: a real encrypted database file in a temporary
// folder, filled through insert_captured with synthetic clips (texts of mixed lengths and
// kinds, some pictures and file lists). Per size, one line per figure:
//   capture_new         captures per second while the store is filled (and over its last tenth),
//                       the synthetic clips made before the clock starts
//   open_and_rebuild    opening the store and rebuilding the in-memory search table
//   fts_floor           a bare in-memory FTS5 trigram table filled with the same texts, each run
//                       just before a run of open_and_rebuild
//   capture_repeated    captures of a copy already stored (the clip moves to the top), per
//                       second of wall-clock time
//   first_page          the first page: limit 200, pinned first
//   ..._table_part      a search's floor: every candidate of its words in the indexes (the
//                       trigram table for phrases, the short-word index for short words), unsorted;
//                       a short word's candidates also read and tested against their texts, newest
//                       first, until a page holds them; each run just before the search's own
//   search_3_words      a three-word search (trigram index), first page
//   search_2_chars      a two-character search found in many clips, first page
//   search_2_chars_rare a two-character search found in under 0.1 % of the clips, first page
//   open_rebuild_ratio  open_and_rebuild over fts_floor, fastest run over fastest run
//   database_size       the database file with its write-ahead log
//   peak_memory         ru_maxrss after filling, closing, reopening and rebuilding, and the
//                       short-word index's own share of it
// Timed figures carry best_ms, their fastest run (the machine may be shared, and noise only adds
// time), and over_floor, that run over the fastest run of their floor in the same process.
// Lines without a time of their own carry their figure as a counter. The figures are meant for
// a release build: cmake --build build/release --target store_bench && build/release/bench/store_bench

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include "base/clock.h"
#include "base/id.h"
#include "core/crypto/content_cipher.h"
#include "core/crypto/master_key.h"
#include "core/store/clips/captured_clip.h"
#include "core/store/db/connection.h"
#include "core/store/db/search_table.h"
#include "core/store/db/short_word_index.h"
#include "core/store/db/sql_condition.h"
#include "core/store/search/clip_query.h"
#include "core/store/search/search_text.h"
#include "core/store/sqlite_clip_store.h"
#include "bench/step_clock.h"
#include "bench/synthetic_clips.h"

namespace {

namespace fs = std::filesystem;
using qm::bench::ClipSource;
using Seconds = std::chrono::duration<double>;

constexpr std::uint64_t kSeed = 0x5eed'c11b'0000'0001;
constexpr std::size_t kRepeatSamples = 1000;
constexpr std::size_t kPinned = 25;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return Seconds(std::chrono::steady_clock::now() - start).count();
}

long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// One database of `size` clips and what was measured of it.
struct Corpus {
  std::size_t size = 0;
  fs::path folder;
  fs::path db_path;
  std::shared_ptr<const qm::ContentCipher> cipher;
  std::shared_ptr<const qm::Clock> clock;
  std::shared_ptr<qm::SqliteClipStore> store;
  std::vector<qm::CapturedClip> repeats;  // copies of stored clips, spread over the whole store
  double fill_seconds = 0, last_tenth_seconds = 0;
  // Fastest runs: the machine may be shared, and noise only ever adds time.
  double open_rebuild_seconds = 1e9, floor_seconds = 1e9;
  std::map<std::string, double> search_floor_seconds;  // per search text
  long peak_kib = 0;
  double short_word_index_mib = 0;

  ~Corpus() {
    store.reset();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

std::expected<std::shared_ptr<qm::SqliteClipStore>, std::string> open_migrated(const Corpus& c) {
  auto store = qm::open_store(c.db_path, c.cipher, c.clock);
  if (!store) return std::unexpected("open: " + store.error().text());
  if (auto ready = (*store)->migrate_and_index(); !ready) return std::unexpected("migrate: " + ready.error().text());
  return *store;
}

std::expected<void, std::string> fill(Corpus& c) {
  ClipSource source(kSeed);
  std::vector<qm::Id> ids;
  const std::size_t tenth = c.size - c.size / 10, every = std::max<std::size_t>(1, c.size / kRepeatSamples);
  // The clips are made before the clock starts: the generator's time is no capture's.
  std::vector<qm::CapturedClip> clips;
  clips.reserve(c.size);
  for (std::size_t i = 0; i < c.size; ++i) {
    clips.push_back(source.next());
    if (i % every == 0) c.repeats.push_back(clips.back());
  }
  auto start = std::chrono::steady_clock::now();
  auto tenth_start = start;
  for (std::size_t i = 0; i < c.size; ++i) {
    if (i == tenth) tenth_start = std::chrono::steady_clock::now();
    auto stored = c.store->insert_captured(std::move(clips[i]));
    if (!stored) return std::unexpected("capture: " + stored.error().text());
    if (stored->existed) return std::unexpected("the synthetic clips repeat themselves");
    if (ids.size() < kPinned * 40) ids.push_back(stored->clip.id);
  }
  c.fill_seconds = seconds_since(start);
  c.last_tenth_seconds = seconds_since(tenth_start);
  // A few pinned clips among the older ones, so that "pinned first" has something to lift.
  for (std::size_t i = 0; i < kPinned && i * 40 < ids.size(); ++i)
    if (auto pinned = c.store->set_pinned(ids[i * 40], true); !pinned) return std::unexpected(pinned.error().text());
  return {};
}

std::map<std::size_t, std::unique_ptr<Corpus>>& corpora() {
  static std::map<std::size_t, std::unique_ptr<Corpus>> all;
  return all;
}

std::expected<std::unique_ptr<Corpus>, std::string> make_corpus(std::size_t size) {
  auto made = std::make_unique<Corpus>();
  Corpus& c = *made;
  c.size = size;
  c.folder = fs::temp_directory_path() / fmt::format("qm-store-bench-{}", qm::id_text(qm::Id::random_v4()));
  std::error_code made_folder;
  if (fs::create_directories(c.folder / "blobs", made_folder); made_folder)
    return std::unexpected("temporary folder: " + made_folder.message());
  c.db_path = c.folder / "quillmere.db";
  c.cipher = std::make_shared<qm::ContentCipher>(qm::MasterKey::random());
  c.clock = std::make_shared<qm::bench::StepClock>();
  auto store = open_migrated(c);
  if (!store) return std::unexpected(store.error());
  c.store = std::move(*store);
  if (auto filled = fill(c); !filled) return std::unexpected(filled.error());
  return made;
}

// The corpus of that size, filled on first use; none (the benchmark skipped) when that failed.
Corpus* corpus(benchmark::State& state, std::size_t size) {
  auto& slot = corpora()[size];
  if (!slot) {
    auto made = make_corpus(size);
    if (!made) {
      corpora().erase(size);
      state.SkipWithError(made.error().c_str());
      return nullptr;
    }
    slot = std::move(*made);
  }
  return slot.get();
}

void fail(benchmark::State& state, const qm::StoreError& error) { state.SkipWithError(error.text().c_str()); }

// Filling the store is the measurement: one capture after another, from empty to `size`.
void capture_new(benchmark::State& state, std::size_t size) {
  for (auto _ : state) {
    Corpus* c = corpus(state, size);
    if (!c) return;
    state.SetIterationTime(c->fill_seconds / static_cast<double>(size));
    state.counters["captures_per_s"] = static_cast<double>(size) / c->fill_seconds;
    state.counters["last_tenth_per_s"] = static_cast<double>(size / 10) / c->last_tenth_seconds;
  }
}

void capture_repeated(benchmark::State& state, std::size_t size) {
  Corpus* found = corpus(state, size);
  if (!found) return;
  Corpus& c = *found;
  std::size_t next = 0;
  for (auto _ : state) {
    qm::CapturedClip again = c.repeats[next++ % c.repeats.size()];
    auto stored = c.store->insert_captured(std::move(again));
    if (!stored || !stored->existed) return state.SkipWithError("a repeated copy was not recognised");
  }
  state.SetItemsProcessed(state.iterations());
}

void page(benchmark::State& state, std::size_t size, std::optional<std::string> search) {
  Corpus* found = corpus(state, size);
  if (!found) return;
  Corpus& c = *found;
  qm::ClipQuery query;
  query.search = search;
  std::size_t rows = 0;
  double best = 1e9;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto clips = qm::select_clips(*c.store, query);
    best = std::min(best, seconds_since(start));
    if (!clips) return fail(state, clips.error());
    rows = clips->size();
    benchmark::DoNotOptimize(clips->data());
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["best_ms"] = best * 1000;
  if (auto floor = c.search_floor_seconds.find(search.value_or("")); floor != c.search_floor_seconds.end())
    state.counters["over_floor"] = best / floor->second;
}

// Reads the candidates' texts, newest rowid first, and tests them for every word, until `page`
// of them hold them all.
std::expected<std::size_t, qm::StoreError> read_and_test(qm::Connection& db, const qm::ContentCipher& cipher,
                                                         const std::vector<std::int64_t>& candidates,
                                                         const std::vector<std::string>& words, std::size_t page) {
  auto select = db.prepare("SELECT content FROM clips WHERE rowid = ?");
  if (!select) return std::unexpected(select.error());
  std::size_t held = 0;
  for (auto it = candidates.rbegin(); it != candidates.rend() && held < page; ++it) {
    select->reset();
    if (auto bound = select->bind({qm::SqlValue::integer(*it)}); !bound) return std::unexpected(bound.error());
    auto row = select->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) continue;
    auto sealed = select->blob(0);
    if (!sealed) return std::unexpected(sealed.error());
    auto text = cipher.decrypt_text(*sealed);
    if (!text) continue;
    if (std::ranges::all_of(words, [&](const std::string& w) { return text->find(w) != std::string::npos; })) ++held;
  }
  return held;
}

// The indexes' own part of a search: every candidate of the words (the trigram table for the
// phrases, the short-word index for short words), nothing tested, joined or sorted.
void search_table_part(benchmark::State& state, std::size_t size, std::string search) {
  Corpus* c = corpus(state, size);
  if (!c) return;
  auto terms = qm::parse_search_text(search);
  auto trigrams = qm::trigram_query(*terms);
  auto locked = c->store->lock();
  std::size_t rows = 0;
  double& best = c->search_floor_seconds.try_emplace(search, 1e9).first->second;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    rows = 0;
    if (trigrams) {
      auto select = locked.db().prepare("SELECT f.rowid FROM temp.clips_fts f WHERE f.clips_fts MATCH ?");
      if (!select) return fail(state, select.error());
      if (auto bound = select->bind({qm::SqlValue::text(*trigrams)}); !bound) return fail(state, bound.error());
      for (;; ++rows) {
        auto row = select->step();
        if (!row) return fail(state, row.error());
        if (!*row) break;
      }
    }
    if (!terms->short_words.empty()) {
      auto found = locked.db().short_words().rows_with(terms->short_words);
      rows = found ? found->size() : 0;
      // A short word's candidates are clips that may hold it: the page needs each read and
      // tested, newest first, until the page is full.
      if (found) {
        auto tested = read_and_test(locked.db(), c->store->cipher(), *found, terms->short_words, 200);
        if (!tested) return fail(state, tested.error());
      }
    }
    best = std::min(best, seconds_since(start));
  }
  state.counters["matches"] = static_cast<double>(rows);
  state.counters["best_ms"] = best * 1000;
}

// The texts the store indexes, in the order it stores them.
std::vector<std::string> plain_texts(std::size_t size) {
  ClipSource source(kSeed);
  std::vector<std::string> texts;
  texts.reserve(size);
  for (std::size_t i = 0; i < size; ++i) {
    qm::CapturedClip clip = source.next();
    std::string_view content(reinterpret_cast<const char*>(clip.content.data()), clip.content.size());
    texts.push_back(qm::fts_text_of(clip.kind, false, content, std::nullopt).value_or(std::string()));
  }
  return texts;
}

// What SQLite itself needs: an in-memory FTS5 trigram table, one prepared insert, one transaction.
bool fill_bare_table(const std::vector<std::string>& texts, const std::vector<std::string>& ids) {
  sqlite3* db = nullptr;
  bool ok = sqlite3_open(":memory:", &db) == SQLITE_OK &&
            sqlite3_exec(db,
                         "CREATE VIRTUAL TABLE clips_fts USING fts5(id UNINDEXED, content, "
                         "tokenize='trigram case_sensitive 1'); BEGIN",
                         nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_stmt* insert = nullptr;
  ok = ok && sqlite3_prepare_v2(db, "INSERT INTO clips_fts (rowid, id, content) VALUES (?, ?, ?)", -1, &insert,
                                nullptr) == SQLITE_OK;
  for (std::size_t i = 0; ok && i < texts.size(); ++i) {
    sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(i + 1));
    sqlite3_bind_text(insert, 2, ids[i].data(), static_cast<int>(ids[i].size()), SQLITE_STATIC);
    sqlite3_bind_text(insert, 3, texts[i].data(), static_cast<int>(texts[i].size()), SQLITE_STATIC);
    ok = sqlite3_step(insert) == SQLITE_DONE;
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

// Closes the store and opens it again; the time of the opening.
std::expected<double, std::string> timed_open(Corpus& c) {
  c.store.reset();
  auto start = std::chrono::steady_clock::now();
  auto store = open_migrated(c);
  double took = seconds_since(start);
  if (!store) return std::unexpected(store.error());
  c.store = std::move(*store);
  c.open_rebuild_seconds = std::min(c.open_rebuild_seconds, took);
  return took;
}

// Opening the store again and rebuilding its search table, each run right after a run of the
// bare table, so that both see the same load on the machine. The store is closed before each
// opening, so that one search table is in memory at a time, as in the program; the memory
// figure is taken after the first run, before the bare table's texts exist.
void open_and_rebuild(benchmark::State& state, std::size_t size) {
  Corpus* found = corpus(state, size);
  if (!found) return;
  Corpus& c = *found;
  if (auto first = timed_open(c); !first) return state.SkipWithError(first.error().c_str());
  c.peak_kib = peak_rss_kib();
  c.short_word_index_mib = static_cast<double>(c.store->lock().db().short_words().memory_bytes()) / (1024.0 * 1024.0);
  std::vector<std::string> texts = plain_texts(size), ids;
  for (std::size_t i = 0; i < size; ++i) ids.push_back(qm::id_text(qm::Id::random_v4()));
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    if (!fill_bare_table(texts, ids)) return state.SkipWithError("the bare FTS5 table could not be filled");
    c.floor_seconds = std::min(c.floor_seconds, seconds_since(start));
    auto took = timed_open(c);
    if (!took) return state.SkipWithError(took.error().c_str());
    state.SetIterationTime(*took);
  }
  state.counters["best_ms"] = c.open_rebuild_seconds * 1000;
  state.counters["over_floor"] = c.open_rebuild_seconds / c.floor_seconds;
}

// Figures measured above, reported on lines of their own.
void figure(benchmark::State& state, std::size_t size, const char* name, double (*value)(const Corpus&)) {
  Corpus* c = corpus(state, size);
  if (!c) return;
  for (auto _ : state) state.SetIterationTime(0);
  state.counters[name] = value(*c);
}

void fts_floor(benchmark::State& state, std::size_t size) {
  Corpus* c = corpus(state, size);
  if (!c) return;
  for (auto _ : state) state.SetIterationTime(c->floor_seconds);
  state.counters["best_ms"] = c->floor_seconds * 1000;
}

// The last figure of a size; its database goes with it.
void peak_memory(benchmark::State& state, std::size_t size) {
  figure(state, size, "peak_rss_MiB", [](const Corpus& c) { return static_cast<double>(c.peak_kib) / 1024.0; });
  if (Corpus* c = corpus(state, size)) state.counters["short_word_index_MiB"] = c->short_word_index_mib;
  corpora().erase(size);
}

double file_mib(const fs::path& path) {
  std::error_code error;
  auto bytes = fs::file_size(path, error);
  return error ? 0.0 : static_cast<double>(bytes) / (1024.0 * 1024.0);
}

void register_size(std::size_t size, int runs) {
  auto name = [size](const char* what) { return fmt::format("store/{}/{}", size, what); };
  const ClipSource words(kSeed);
  benchmark::RegisterBenchmark(name("capture_new").c_str(), capture_new, size)->Iterations(1)->UseManualTime();
  benchmark::RegisterBenchmark(name("open_and_rebuild").c_str(), open_and_rebuild, size)
      ->Iterations(runs)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(name("fts_floor").c_str(), fts_floor, size)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(name("capture_repeated").c_str(), capture_repeated, size)
      ->UseRealTime()
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark(name("first_page").c_str(), page, size, std::nullopt)->Unit(benchmark::kMillisecond);
  // Found in about 0.09 % of the clips ("xu") and in about half of them ("re").
  const std::string three_words = words.words({100, 400, 1500}), two_chars = "re", rare_two_chars = "xu";
  const std::pair<const char*, std::string> searches[] = {
      {"search_3_words", three_words}, {"search_2_chars", two_chars}, {"search_2_chars_rare", rare_two_chars}};
  for (const auto& [what, text] : searches) {
    benchmark::RegisterBenchmark(name(what).append("_table_part").c_str(), search_table_part, size, text)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(name(what).c_str(), page, size, text)->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark(name("open_rebuild_ratio").c_str(), figure, size, "open_rebuild_over_floor",
                               +[](const Corpus& c) { return c.open_rebuild_seconds / c.floor_seconds; })
      ->Iterations(1)
      ->UseManualTime();
  benchmark::RegisterBenchmark(name("database_size").c_str(), figure, size, "MiB",
                               +[](const Corpus& c) {
                                 return file_mib(c.db_path) + file_mib(c.db_path.string() + "-wal");
                               })
      ->Iterations(1)
      ->UseManualTime();
  benchmark::RegisterBenchmark(name("peak_memory").c_str(), peak_memory, size)->Iterations(1)->UseManualTime();
}

}  // namespace

int main(int argc, char** argv) {
  register_size(10'000, 7);
  register_size(100'000, 3);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
