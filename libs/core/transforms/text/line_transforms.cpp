#include "core/transforms/text/line_transforms.h"

#include <algorithm>
#include <numeric>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "base/utf8.h"
#include "core/transforms/text/code_points.h"
#include "core/transforms/text/letter_case.h"
#include "core/transforms/text/line_model.h"

namespace qm {
namespace {

std::string_view without_trailing_white_space(std::string_view line) {
  while (!line.empty()) {
    CodePoint last = code_point_before(line, line.size());
    if (!is_white_space(last.value)) break;
    line.remove_suffix(last.length);
  }
  return line;
}

struct Folding {
  std::string_view from;
  std::string_view to;
};

// After lowercasing, these sort as the plain letters they are written with.
constexpr Folding kSortFoldings[] = {{"\xC3\x9F", "ss"}, {"\xC3\xA4", "a"}, {"\xC3\xB6", "o"}, {"\xC3\xBC", "u"}};

std::string sort_key(std::string_view line) {
  std::string lower = lower_text(without_trailing_white_space(line));
  if (lower.find('\xC3') == std::string::npos) return lower;
  std::string key;
  key.reserve(lower.size());
  for (std::size_t i = 0; i < lower.size();) {
    auto folding = std::ranges::find_if(kSortFoldings, [&](const Folding& f) {
      return std::string_view(lower).substr(i).starts_with(f.from);
    });
    if (folding != std::end(kSortFoldings)) {
      key += folding->to;
      i += folding->from.size();
      continue;
    }
    key += lower[i++];
  }
  return key;
}

}  // namespace

std::string line_endings_text(std::string_view text, std::string_view line_break) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  std::size_t start = 0;
  for (std::size_t i = find_line_break(text); i != std::string_view::npos; i = find_line_break(text, start)) {
    out += text.substr(start, i - start);
    out += line_break;
    start = i + line_break_at(text, i);
  }
  out += text.substr(start);
  return out;
}

std::string trim_lines_text(std::string_view text) {
  Lines model = split_lines(text);
  std::vector<std::string_view> trimmed;
  trimmed.reserve(model.lines.size());
  for (std::string_view line : model.lines) trimmed.push_back(trim_unicode(line));
  return join_lines(trimmed, model);
}

std::string dedupe_lines_text(std::string_view text) {
  Lines model = split_lines(text);
  std::unordered_set<std::string_view> seen;
  std::vector<std::string_view> kept;
  kept.reserve(model.lines.size());
  for (std::string_view line : model.lines) {
    std::string_view key = without_trailing_white_space(line);
    if (key.empty() || seen.insert(key).second) kept.push_back(line);
  }
  return join_lines(kept, model);
}

std::string sort_lines_text(std::string_view text) {
  Lines model = split_lines(text);
  std::vector<std::string> keys;
  keys.reserve(model.lines.size());
  for (std::string_view line : model.lines) keys.push_back(sort_key(line));
  std::vector<std::size_t> order(model.lines.size());
  std::iota(order.begin(), order.end(), 0);
  // UTF-8 bytes compare in code point order.
  std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  std::vector<std::string_view> sorted;
  sorted.reserve(order.size());
  for (std::size_t index : order) sorted.push_back(model.lines[index]);
  return join_lines(sorted, model);
}

std::string number_lines_text(std::string_view text) {
  Lines model = split_lines(text);
  std::size_t width = std::to_string(model.lines.size()).size();
  std::vector<std::string> numbered;
  numbered.reserve(model.lines.size());
  for (std::size_t i = 0; i < model.lines.size(); ++i)
    numbered.push_back(fmt::format("{:>{}}. {}", i + 1, width, model.lines[i]));
  return join_lines(numbered, model);
}

}  // namespace qm
