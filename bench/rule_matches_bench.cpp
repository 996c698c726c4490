// What the privacy page's "clips this rule hits" costs at 100,000 stored text clips (synthetic
// texts, one in fifty of them edited so that they carry their earlier text too), beside its floor,
// one pass that decrypts every text clip's content and searches it once with the same compiled
// pattern. The goal is at most 1.5x the floor.
//   BM_DecryptAndSearch     the floor: every text clip's content decrypted and searched once
//   BM_RuleMatchesExisting  the command's work: rule_matches_in_store with the rule's pattern
//   BM_OverFloorInTurns     both in turns; "over_floor" is the median ratio of the two
// Each for a pattern that hits a few clips (a card number) and one that hits many (a word).
//   BM_UnicodeOverAscii     the rule's Unicode \w, \d, \s and \b beside the compiler's ASCII ones,
//                           searched in turns in the same texts (the clips', as the source makes
//                           them); "over_ascii" is the median ratio (goal: at most 1.5x)
// cmake --build build/release --target rule_matches_bench && build/release/bench/rule_matches_bench

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <re2/re2.h>

#include "base/clock.h"
#include "core/capture/rule_cache.h"
#include "core/capture/rule_matches.h"
#include "core/crypto/content_cipher.h"
#include "core/crypto/master_key.h"
#include "core/store/clips/capture.h"
#include "core/store/clips/edit_clip.h"
#include "core/store/db/query.h"
#include "core/store/sqlite_clip_store.h"
#include "bench/in_turns.h"
#include "bench/run_benchmarks.h"
#include "bench/synthetic_clips.h"

namespace {

namespace fs = std::filesystem;
using namespace qm;

constexpr int kClips = 100'000;
constexpr std::uint64_t kSeed = 0x5eed'0000'0000'0060;
constexpr const char* kPatterns[] = {"\\b\\d{4}[ -]?\\d{4}[ -]?\\d{4}[ -]?\\d{4}\\b", "(?i)\\bthe\\b"};

struct World {
  fs::path root;
  std::shared_ptr<SqliteClipStore> store;
  std::shared_ptr<ContentCipher> cipher;
};

World& world() {
  static World* made = [] {
    auto* w = new World;
    char root_template[] = "/tmp/quillmere-rule-matches-bench-XXXXXX";
    w->root = ::mkdtemp(root_template);
    w->cipher = std::make_shared<ContentCipher>(MasterKey::random());
    auto store = open_store(w->root / "quillmere.db", w->cipher, std::make_shared<SystemClock>());
    if (!store || !(*store)->migrate_and_index()) {
      std::fprintf(stderr, "the store could not be opened\n");
      std::exit(1);
    }
    w->store = *store;
    bench::ClipSource source(kSeed);
    int texts = 0;
    TimeMs at = 1'700'000'000'000;
    while (texts < kClips) {
      CapturedClip clip = source.next();
      if (clip.kind != ClipKind::Text) continue;
      // Some carry a card number, so the rarer pattern hits something.
      if (texts % 97 == 0) {
        const std::string card = " 4111 1111 1111 " + std::to_string(1000 + texts % 9000);
        clip.content.insert(clip.content.end(), card.begin(), card.end());
      }
      auto stored = insert_captured_clip(*w->store, clip, at++);
      if (!stored) {
        std::fprintf(stderr, "a clip could not be stored\n");
        std::exit(1);
      }
      if (texts % 50 == 0)
        (void)merge_clip_into(*w->store, stored->clip.id, "edited: " + std::to_string(texts), false, std::nullopt, false);
      ++texts;
    }
    return w;
  }();
  return *made;
}

// The floor's pass: every text clip's content decrypted and searched once; the clips found.
std::size_t decrypt_and_search(World& w, const re2::RE2& pattern) {
  const SqlValues text_kind{SqlValue::integer(static_cast<std::int64_t>(ClipKind::Text))};
  std::size_t found = 0;
  auto locked = w.store->lock();
  auto walked = for_each_row(locked.db(), "SELECT content FROM clips NOT INDEXED WHERE type = ?1 ORDER BY rowid",
                             text_kind, [&](const Statement& row) -> std::expected<void, StoreError> {
                               QM_ASSIGN_OR_RETURN(auto sealed, row.blob(0));
                               auto text = locked.cipher().decrypt_text(sealed);
                               if (text && re2::RE2::PartialMatch(re2::StringPiece(*text), pattern)) ++found;
                               return {};
                             });
  return walked ? found : 0;
}

void BM_DecryptAndSearch(benchmark::State& s) {
  World& w = world();
  const auto pattern = compile_rule_pattern(kPatterns[s.range(0)]);
  for (auto _ : s) {
    const std::size_t found = decrypt_and_search(w, *pattern);
    if (found == 0) s.SkipWithError("the pass found nothing");
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_DecryptAndSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RuleMatchesExisting(benchmark::State& s) {
  World& w = world();
  for (auto _ : s) {
    auto matches = rule_matches_in_store(*w.store, kPatterns[s.range(0)]);
    if (!matches || matches->unsaved.empty()) s.SkipWithError("the rule found nothing");
    benchmark::DoNotOptimize(matches);
  }
}
BENCHMARK(BM_RuleMatchesExisting)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Both passes in turns, each first every other time, so that a busy machine's drift falls on
// both alike; the counter "over_floor" is the median of the command's time over the floor's.
void BM_OverFloorInTurns(benchmark::State& s) {
  World& w = world();
  const auto pattern = compile_rule_pattern(kPatterns[s.range(0)]);
  std::vector<double> ratios;
  bool floor_first = true;
  for (auto _ : s) {
    double floor_ms = 0, command_ms = 0;
    for (int part = 0; part < 2; ++part) {
      const auto start = std::chrono::steady_clock::now();
      if ((part == 0) == floor_first) {
        benchmark::DoNotOptimize(decrypt_and_search(w, *pattern));
        floor_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      } else {
        benchmark::DoNotOptimize(rule_matches_in_store(*w.store, kPatterns[s.range(0)]));
        command_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      }
    }
    floor_first = !floor_first;
    ratios.push_back(command_ms / floor_ms);
  }
  s.counters["over_floor"] = bench::median_of(std::move(ratios));
}
BENCHMARK(BM_OverFloorInTurns)->Arg(0)->Arg(1)->Iterations(15)->Unit(benchmark::kMillisecond);

// The texts of the store's clips as the synthetic source makes them, card numbers included,
// without the store.
const std::vector<std::string>& clip_texts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> out;
    bench::ClipSource source(kSeed);
    while (out.size() < static_cast<std::size_t>(kClips)) {
      CapturedClip clip = source.next();
      if (clip.kind != ClipKind::Text) continue;
      if (out.size() % 97 == 0) {
        const std::string card = " 4111 1111 1111 " + std::to_string(1000 + out.size() % 9000);
        clip.content.insert(clip.content.end(), card.begin(), card.end());
      }
      out.emplace_back(clip.content.begin(), clip.content.end());
    }
    return out;
  }();
  return texts;
}

constexpr const char* kClassPatterns[] = {kPatterns[0], kPatterns[1], "\\w+@\\w+\\.\\w+", "(?i)key[:=]\\s*\\S+"};

std::size_t search_all(const std::vector<std::string>& texts, const re2::RE2& pattern) {
  std::size_t found = 0;
  for (const std::string& text : texts) found += re2::RE2::PartialMatch(text, pattern) ? 1 : 0;
  return found;
}

void BM_UnicodeOverAscii(benchmark::State& s) {
  const auto& texts = clip_texts();
  const char* text = kClassPatterns[s.range(0)];
  const auto unicode = compile_rule_pattern(text);
  const re2::RE2 ascii(text);
  std::vector<double> ratios;
  bool ascii_first = true;
  for (auto _ : s) {
    double ascii_ms = 0, unicode_ms = 0;
    for (int part = 0; part < 2; ++part) {
      const bool ascii_part = (part == 0) == ascii_first;
      const auto start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(search_all(texts, ascii_part ? ascii : *unicode));
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      (ascii_part ? ascii_ms : unicode_ms) = ms;
    }
    ascii_first = !ascii_first;
    ratios.push_back(unicode_ms / ascii_ms);
  }
  s.counters["over_ascii"] = bench::median_of(std::move(ratios));
}
BENCHMARK(BM_UnicodeOverAscii)->DenseRange(0, 3)->Iterations(15)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return qm::bench::run_benchmarks_then(argc, argv, [] {
    World& w = world();
    w.store.reset();
    std::error_code ignored;
    fs::remove_all(w.root, ignored);
  });
}
