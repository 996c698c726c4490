#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/store/assignments/place_groups.h"
#include "core/store/clips/clip.h"

namespace qm {

// The text a title order sorts a clip by: its title, else (unless masked) a text made from its
// content, cut to 200 characters; trimmed and lower-cased. None for a masked clip without title.
std::optional<std::string> sort_text(const Clip& clip);

// Sorts the clips by priority for the place or target `priority_key` (assigned to it, then to
// its fields group by group), then by sort text, clips without one last, stable.
void sort_by_title(std::vector<Clip>& clips, const std::optional<std::string_view>& priority_key,
                   const PlaceGroups& groups);

}  // namespace qm
