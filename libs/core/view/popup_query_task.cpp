#include "core/view/popup_query_task.h"

#include <utility>

#include "core/placeholders/local_moment.h"
#include "core/placeholders/placeholder_context.h"
#include "core/store/search/clip_query.h"
#include "core/store/sqlite_clip_store.h"
#include "core/view/clip_placeholder_info.h"

namespace qm {

ClipQuery query_without_place(ClipQuery query) {
  if (!query.place) return query;
  if (!query.assigned_to) query.assigned_to = std::move(query.place);
  query.place.reset();
  return query;
}

std::expected<std::vector<ClipListItem>, std::string> popup_query_task(const PopupQuerySources& sources,
                                                                       ClipQuery query,
                                                                       std::optional<std::uint64_t> text_limit) {
  if (sources.assignments_disabled) query = query_without_place(std::move(query));
  auto clips = select_clips(sources.store, query);
  if (!clips) return std::unexpected(clips.error().text());

  const LocalMoment moment = local_moment(sources.clock.now_ms());
  PlaceholderContext page(sources.clipboard);
  std::vector<ClipListItem> items;
  items.reserve(clips->size());
  for (const Clip& clip : *clips) {
    items.push_back(clip_placeholder_info(clip, moment.date, moment.seconds_of_day, page));
    if (text_limit) apply_text_limit(items.back(), static_cast<std::size_t>(*text_limit));
  }
  return items;
}

}  // namespace qm
