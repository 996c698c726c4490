#include "core/transforms/text/word_case.h"

#include "core/transforms/text/code_points.h"
#include "core/transforms/text/letter_case.h"

namespace qm {
namespace {

struct RunChar {
  std::size_t at;
  std::size_t length;
  bool upper;
  bool lower;
};

// Cuts one run of word characters into words.
void cut_run(std::string_view text, const std::vector<RunChar>& run, std::vector<std::string_view>& words) {
  std::size_t word_start = run.front().at;
  for (std::size_t k = 1; k < run.size(); ++k) {
    bool cut = run[k].upper && (!run[k - 1].upper || (k + 1 < run.size() && run[k + 1].lower));
    if (!cut) continue;
    words.push_back(text.substr(word_start, run[k].at - word_start));
    word_start = run[k].at;
  }
  const RunChar& last = run.back();
  words.push_back(text.substr(word_start, last.at + last.length - word_start));
}

void append_piece(std::string& out, std::string_view piece, WordCase word_case) {
  auto words = words_of(piece);
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0 && word_case == WordCase::Snake) out += '_';
    if (i > 0 && word_case == WordCase::Kebab) out += '-';
    bool capitalise = word_case == WordCase::Pascal || (word_case == WordCase::Camel && i > 0);
    if (capitalise) append_capitalised(out, words[i]);
    else append_lower(out, words[i]);
  }
}

}  // namespace

std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  std::vector<RunChar> run;
  for (std::size_t i = 0; i < text.size();) {
    CodePoint cp = code_point_at(text, i);
    if (is_word_character(cp.value)) {
      run.push_back({i, cp.length, is_uppercase(cp.value), is_lowercase(cp.value)});
    } else if (!run.empty()) {
      cut_run(text, run, words);
      run.clear();
    }
    i += cp.length;
  }
  if (!run.empty()) cut_run(text, run, words);
  return words;
}

std::string word_case_text(std::string_view text, WordCase word_case) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  for (std::size_t i = text.find_first_of("\r\n"); i != std::string_view::npos;
       i = text.find_first_of("\r\n", start)) {
    append_piece(out, text.substr(start, i - start), word_case);
    out += text[i];
    start = i + 1;
  }
  append_piece(out, text.substr(start), word_case);
  return out;
}

}  // namespace qm
