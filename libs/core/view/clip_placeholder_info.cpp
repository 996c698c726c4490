#include "core/view/clip_placeholder_info.h"

#include "core/placeholders/clip_placeholders.h"
#include "core/store/clips/clip.h"
#include "core/view/looks_like_code.h"

namespace qm {

PlaceholderClip placeholder_facts(const Clip& clip) {
  return {.text = clip.content,
          .is_text = clip.kind == ClipKind::Text,
          .masked = clip.masked,
          .saved = clip.saved,
          .pinned = clip.pinned,
          .written = clip.origin == ClipOrigin::Written,
          .edited = clip.has_original};
}

ClipListItem clip_placeholder_info(const Clip& clip, const LocalDate& date, std::uint32_t seconds_of_day,
                                   PlaceholderContext& page) {
  ClipListItem item = clip_list_item(clip);
  auto fields = clip_placeholder_fields(placeholder_facts(clip), date, seconds_of_day, page);
  item.placeholders = std::move(fields.placeholders);
  item.unfilled = std::move(fields.unfilled);
  if (fields.resolved) {
    item.preview = text_preview(*fields.resolved);
    item.is_code = looks_like_code(*fields.resolved);
    item.resolved = std::move(fields.resolved);
  }
  return item;
}

}  // namespace qm
