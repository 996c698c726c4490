#pragma once

#include <cstdint>

#include "core/placeholders/clip_placeholders.h"
#include "core/placeholders/local_moment.h"
#include "core/placeholders/placeholder_context.h"
#include "core/view/clip_list_item.h"

namespace qm {

struct Clip;

// The facts of a stored clip that decide whether its placeholders are filled, for the list and
// the paste alike. The text is the clip's own, so the clip must outlive the facts.
PlaceholderClip placeholder_facts(const Clip& clip);

// The clip's list item with its placeholder fields: for a text clip that is not masked and is
// saved or pinned, the kinds its text uses and, when its placeholders are filled, the filled text,
// from which the preview and the code guess are then taken. `page` is shared by the items of one
// answer, so the clipboard is read at most once for them. Never fails.
ClipListItem clip_placeholder_info(const Clip& clip, const LocalDate& date, std::uint32_t seconds_of_day,
                                   PlaceholderContext& page);

}  // namespace qm
