#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/placeholders/expand_placeholders.h"
#include "core/placeholders/local_moment.h"
#include "core/placeholders/placeholder_context.h"

namespace qm {

// The facts of a stored clip that decide whether its placeholders are filled.
struct PlaceholderClip {
  std::string_view text;  // the clip's content text
  bool is_text = false;
  bool masked = false;
  bool saved = false;
  bool pinned = false;
  bool written = false;  // made by the user inside the program
  bool edited = false;   // the store keeps its content from before the first edit
};

// A clip's placeholders are filled only for a text clip that is saved or pinned, that the user
// wrote or edited, and that is not masked: copies from other programs keep their braces.
bool clip_fills_placeholders(const PlaceholderClip& clip);

// The expansion of the clip's text when its placeholders are filled and it uses at least one;
// otherwise nothing.
std::optional<PlaceholderExpansion> expand_clip_placeholders(const PlaceholderClip& clip,
                                                             const LocalDate& date,
                                                             std::uint32_t seconds_of_day,
                                                             const ClipboardReader& clipboard);

// The placeholder fields of a clip's list item.
struct ClipPlaceholderFields {
  std::optional<std::string> resolved;        // the expanded text, when the clip was filled
  std::vector<PlaceholderKind> placeholders;  // kinds used (listed unfilled for unfilled clips)
  std::vector<PlaceholderKind> unfilled;      // kinds whose fill failed
  bool operator==(const ClipPlaceholderFields&) const = default;
};

// For an unmasked text clip that is saved or pinned: the expansion's fields when the clip is
// filled, else the kinds its raw text uses. Any other clip gets no placeholder fields.
ClipPlaceholderFields clip_placeholder_fields(const PlaceholderClip& clip, const LocalDate& date,
                                              std::uint32_t seconds_of_day,
                                              PlaceholderContext& page);

}  // namespace qm
