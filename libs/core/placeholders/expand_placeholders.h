#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/placeholders/local_moment.h"
#include "core/placeholders/placeholder_kind.h"

namespace qm {

// Answers the clipboard's text, or nothing. Called on the expanding thread, at most once per
// expansion and only when a clipboard placeholder is filled. An empty function answers nothing.
using ClipboardReader = std::function<std::optional<std::string>()>;

struct PlaceholderExpansion {
  std::string text;                      // every filled placeholder replaced
  std::vector<PlaceholderKind> used;     // each kind once, in order of first appearance
  std::vector<PlaceholderKind> unfilled; // each kind once, in order of first failure
  bool left_unfilled = false;            // some placeholder stayed as written
  bool operator==(const PlaceholderExpansion&) const = default;
};

// Fills the placeholders of the text for the moment given. Never fails: a placeholder that cannot
// be filled stays exactly as written. Replacement texts are not scanned again.
PlaceholderExpansion expand_placeholders(std::string_view text, const LocalDate& date,
                                         std::uint32_t seconds_of_day,
                                         const ClipboardReader& clipboard);

// The kinds the text uses, exactly as `used` of an expansion, without filling anything.
std::vector<PlaceholderKind> list_placeholders(std::string_view text);

}  // namespace qm
