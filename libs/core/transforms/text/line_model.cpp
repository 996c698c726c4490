#include "core/transforms/text/line_model.h"

#include <cstring>

namespace qm {

std::size_t find_line_break(std::string_view text, std::size_t from) {
  if (from >= text.size()) return std::string_view::npos;
  // Two library searches beat one loop over both characters.
  const char* start = text.data() + from;
  const char* end = text.data() + text.size();
  const auto* lf = static_cast<const char*>(std::memchr(start, '\n', static_cast<std::size_t>(end - start)));
  const char* limit = lf ? lf : end;
  const auto* cr = static_cast<const char*>(std::memchr(start, '\r', static_cast<std::size_t>(limit - start)));
  const char* found = cr ? cr : lf;
  return found ? static_cast<std::size_t>(found - text.data()) : std::string_view::npos;
}

std::size_t line_break_at(std::string_view text, std::size_t i) {
  if (text[i] == '\n') return 1;
  if (text[i] != '\r') return 0;
  return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
}

Lines split_lines(std::string_view text) {
  Lines model;
  bool separator_found = false;
  std::size_t start = 0;
  for (std::size_t i = find_line_break(text); i != std::string_view::npos; i = find_line_break(text, start)) {
    std::size_t length = line_break_at(text, i);
    if (!separator_found) {
      model.separator = text.substr(i, length);
      separator_found = true;
    }
    model.lines.push_back(text.substr(start, i - start));
    start = i + length;
  }
  if (start < text.size()) model.lines.push_back(text.substr(start));
  model.trailing_break = !text.empty() && start == text.size();
  return model;
}

namespace {

template <typename Line>
std::string join(const std::vector<Line>& lines, const Lines& model) {
  std::size_t size = 0;
  for (const auto& line : lines) size += line.size() + model.separator.size();
  std::string out;
  out.reserve(size);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += model.separator;
    out += lines[i];
  }
  if (model.trailing_break) out += model.separator;
  return out;
}

}  // namespace

std::string join_lines(const std::vector<std::string_view>& lines, const Lines& model) { return join(lines, model); }
std::string join_lines(const std::vector<std::string>& lines, const Lines& model) { return join(lines, model); }

}  // namespace qm
