#pragma once

#include "core/view/clip_list_item.h"

namespace qm {
struct Clip;
}

namespace qm::app {

struct AppState;

// The clip as the library lists it now: its placeholders previewed for the local time of the
// state's clock, the clipboard placeholder with the clipboard's text.
ClipListItem listed_clip(const AppState& state, const Clip& clip);

}  // namespace qm::app
