#include "core/placeholders/clip_placeholders.h"

namespace qm {

namespace {

bool may_list_placeholders(const PlaceholderClip& clip) {
  return clip.is_text && !clip.masked && (clip.saved || clip.pinned);
}

}  // namespace

bool clip_fills_placeholders(const PlaceholderClip& clip) {
  return may_list_placeholders(clip) && (clip.written || clip.edited);
}

std::optional<PlaceholderExpansion> expand_clip_placeholders(const PlaceholderClip& clip,
                                                             const LocalDate& date,
                                                             std::uint32_t seconds_of_day,
                                                             const ClipboardReader& clipboard) {
  if (!clip_fills_placeholders(clip)) return std::nullopt;
  PlaceholderExpansion expansion = expand_placeholders(clip.text, date, seconds_of_day, clipboard);
  if (expansion.used.empty()) return std::nullopt;
  return expansion;
}

ClipPlaceholderFields clip_placeholder_fields(const PlaceholderClip& clip, const LocalDate& date,
                                              std::uint32_t seconds_of_day,
                                              PlaceholderContext& page) {
  ClipPlaceholderFields fields;
  if (!may_list_placeholders(clip)) return fields;
  auto expansion = expand_clip_placeholders(clip, date, seconds_of_day, page.reader());
  if (!expansion) {
    fields.placeholders = list_placeholders(clip.text);
    return fields;
  }
  fields.resolved = std::move(expansion->text);
  fields.placeholders = std::move(expansion->used);
  fields.unfilled = std::move(expansion->unfilled);
  return fields;
}

}  // namespace qm
