#pragma once

// Synthetic clipboard contents for the benchmarks: texts of mixed lengths and kinds (prose with
// Zipf-distributed words, code, links, some pictures and file lists), the same sequence for the
// same seed.

#include <array>
#include <cctype>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "core/store/clips/captured_clip.h"

namespace qm::bench {

// Synthetic clipboard contents, the same sequence for the same seed, every content distinct.
class ClipSource {
 public:
  explicit ClipSource(std::uint64_t seed) : rng_(seed) { make_vocabulary(); }

  qm::CapturedClip next() {
    for (;;) {
      qm::CapturedClip clip = draw();
      std::string_view text(reinterpret_cast<const char*>(clip.content.data()), clip.content.size());
      std::uint64_t key = std::hash<std::string_view>{}(text) ^ static_cast<std::uint64_t>(clip.kind);
      if (seen_.insert(key).second) return clip;
    }
  }

  // The words of ranks a, b, c, as a search text.
  std::string words(std::initializer_list<std::size_t> ranks) const {
    std::string out;
    for (std::size_t r : ranks) out += (out.empty() ? "" : " ") + vocabulary_.at(r);
    return out;
  }

 private:
  // English function words take the top ranks; the rest are made of syllables varied enough
  // that their trigrams spread as in real text.
  static constexpr std::array kCommon{"the", "of",  "and",  "to",  "a",    "in",   "is",   "it",   "you", "that",
                                      "he",  "was", "for",  "on",  "are",  "with", "as",   "I",    "his", "they",
                                      "be",  "at",  "one",  "have", "this", "from", "or",  "had",  "by",  "not",
                                      "but", "what", "all", "were", "we",  "when", "your", "can", "said", "there"};
  static constexpr std::array kOnsets{"",   "b",  "c",  "d",  "f",  "g",  "h",  "j",  "k",  "l",  "m",
                                      "n",  "p",  "qu", "r",  "s",  "t",  "v",  "w",  "y",  "z",  "br",
                                      "ch", "cl", "cr", "dr", "fl", "fr", "gl", "gr", "pl", "pr", "sc",
                                      "sh", "sk", "sl", "sp", "st", "str", "th", "tr", "wh"};
  static constexpr std::array kNuclei{"a", "e", "i", "o", "u", "ai", "ea", "ee", "ie", "oo", "ou", "y"};
  static constexpr std::array kCodas{"", "", "", "n", "r", "s", "t", "l", "m", "nd", "ng", "nt", "rd", "rs", "st", "ck", "x"};
  static constexpr std::array kAccented{"é", "ö", "ï", "ñ", "à", "ç", "ü", "è"};
  static constexpr std::array kApps{"chrome", "Code", "Notepad", "WINWORD", "Teams", "EXCEL",
                                    "firefox", "Slack", "explorer", "OUTLOOK", "msedge", "WindowsTerminal"};

  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }

  void make_vocabulary() {
    vocabulary_.assign(kCommon.begin(), kCommon.end());
    std::unordered_set<std::string> taken(vocabulary_.begin(), vocabulary_.end());
    while (vocabulary_.size() < 6000) {
      std::string word;
      for (std::size_t n = 1 + below(3); n > 0; --n)
        word += std::string(kOnsets[below(kOnsets.size())]) + kNuclei[below(kNuclei.size())] + kCodas[below(kCodas.size())];
      if (chance(0.03)) word.insert(below(word.size() + 1), kAccented[below(kAccented.size())]);
      if (word.size() >= 2 && taken.insert(word).second) vocabulary_.push_back(std::move(word));
    }
    std::vector<double> weights;
    for (std::size_t rank = 0; rank < vocabulary_.size(); ++rank) weights.push_back(1.0 / static_cast<double>(rank + 1));
    zipf_ = std::discrete_distribution<std::size_t>(weights.begin(), weights.end());
  }

  // Word frequencies fall with rank as in real text (Zipf's law).
  const std::string& word() { return vocabulary_[zipf_(rng_)]; }

  std::size_t text_length() {
    double u = std::uniform_real_distribution<double>(0, 1)(rng_);
    if (u < 0.55) return 5 + below(75);
    if (u < 0.88) return 80 + below(520);
    if (u < 0.98) return 600 + below(2400);
    return 3000 + below(9000);
  }

  std::string prose(std::size_t length) {
    std::string out;
    bool start = true;
    while (out.size() < length) {
      std::string w = word();
      if (start && !w.empty()) w[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(w[0])));
      out += w;
      start = chance(0.1);
      out += start ? ". " : (chance(0.08) ? ", " : " ");
      if (start && chance(0.15)) out += "\n";
    }
    return out;
  }

  std::string code(std::size_t length) {
    std::string out;
    while (out.size() < length)
      out += fmt::format("  auto {} = {}({}, {});\n", word(), word(), word(), below(1000));
    return out;
  }

  qm::CapturedClip draw() {
    qm::CapturedClip clip;
    clip.source_app = kApps[below(kApps.size())];
    clip.source_process = *clip.source_app + ".exe";
    double u = std::uniform_real_distribution<double>(0, 1)(rng_);
    std::string content;
    if (u < 0.07) {
      clip.kind = qm::ClipKind::Image;
      content = fmt::format(R"({{"width":{},"height":{},"format":"png","hash":"{:016x}"}})", 16 + below(3000),
                            16 + below(2000), static_cast<std::uint64_t>(rng_()));
      clip.size_bytes = 4096 + below(4'000'000);
    } else if (u < 0.13) {
      clip.kind = qm::ClipKind::Files;
      std::string list;
      for (std::size_t n = 1 + below(4); n > 0; --n)
        list += fmt::format(R"({}"C:\\Users\\ana\\Documents\\{}_{}.docx")", list.empty() ? "" : ",", word(), word());
      content = "[" + list + "]";
    } else if (u < 0.21) {
      clip.source_site = fmt::format("{}.com", vocabulary_[100 + below(30)]);
      content = fmt::format("https://www.{}/{}/{}?id={}", *clip.source_site, word(), word(), below(100000));
    } else if (u < 0.28) {
      content = code(text_length());
    } else {
      content = prose(text_length());
    }
    if (!clip.source_site && chance(0.12)) clip.source_site = fmt::format("{}.org", vocabulary_[100 + below(30)]);
    clip.content.assign(content.begin(), content.end());
    if (clip.kind == qm::ClipKind::Text) clip.size_bytes = content.size();
    return clip;
  }

  std::mt19937_64 rng_;
  std::vector<std::string> vocabulary_;
  std::discrete_distribution<std::size_t> zipf_;
  std::unordered_set<std::uint64_t> seen_;
};

}  // namespace qm::bench
