#include "app/commands/library/listed_clip.h"

#include "app/state/app_state.h"
#include "core/placeholders/local_moment.h"
#include "core/placeholders/placeholder_context.h"
#include "core/view/clip_placeholder_info.h"

namespace qm::app {

ClipListItem listed_clip(const AppState& state, const Clip& clip) {
  const LocalMoment moment = local_moment(state.clock->now_ms());
  PlaceholderContext page(state.clipboard_text);
  return clip_placeholder_info(clip, moment.date, moment.seconds_of_day, page);
}

}  // namespace qm::app
