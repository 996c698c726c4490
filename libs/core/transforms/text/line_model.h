#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qm {

// A text cut into lines at every line feed, carriage return plus line feed, or lone carriage
// return. The breaks are not part of the lines; a break at the end makes no empty last line.
struct Lines {
  std::vector<std::string_view> lines;
  std::string_view separator = "\r\n";  // the first break in the text, "\r\n" when there is none
  bool trailing_break = false;
};

Lines split_lines(std::string_view text);

// The lines joined by the separator, and the separator once more after a trailing break.
std::string join_lines(const std::vector<std::string_view>& lines, const Lines& model);
std::string join_lines(const std::vector<std::string>& lines, const Lines& model);

// The first carriage return or line feed at or after `from`, or npos.
std::size_t find_line_break(std::string_view text, std::size_t from = 0);

// The length of the line break starting at `i`: 2 for "\r\n", 1 for a lone "\n" or "\r", 0 for
// no break.
std::size_t line_break_at(std::string_view text, std::size_t i);

}  // namespace qm
