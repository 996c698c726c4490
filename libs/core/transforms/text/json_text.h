#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/transforms/text/text_result.h"

namespace qm {

// Arrays and objects together may nest this deep in a text the JSON transforms take.
inline constexpr std::size_t kJsonTextMaxDepth = 127;

// The JSON check: the text holds exactly one JSON value with only JSON white space around it,
// nested at most kJsonTextMaxDepth deep. Answers the value's own text, from its first to its
// last character.
std::optional<std::string_view> json_value_text(std::string_view text);

// A checked value without the white space outside its strings.
std::string json_minified(std::string_view value_text);
// A minified value indented by two spaces per level, members and items on lines of their own,
// empty containers kept as {} and [].
std::string json_prettified(std::string_view minified);

// jsonMinify and jsonPretty; both fail with invalidJson.
TextResult json_minify_text(std::string_view text);
TextResult json_pretty_text(std::string_view text);

}  // namespace qm
