#pragma once

#include <string>
#include <string_view>

namespace qm {

// Every line break (line feed, carriage return plus line feed, lone carriage return) written as
// `line_break`; everything else copied.
std::string line_endings_text(std::string_view text, std::string_view line_break);

// The line transforms keep the text's first line break as separator and its trailing break.
// trimLines: each line without white space at either end.
std::string trim_lines_text(std::string_view text);
// dedupeLines: a line is dropped when an earlier one is the same without trailing white space;
// lines that are blank that way are always kept.
std::string dedupe_lines_text(std::string_view text);
// sortLines: stable, by the line without trailing white space in lowercase with ß as ss and
// ä, ö, ü as a, o, u, compared by code point.
std::string sort_lines_text(std::string_view text);
// numberLines: "n. " before each line, n right-aligned to the width of the largest number.
std::string number_lines_text(std::string_view text);

}  // namespace qm
