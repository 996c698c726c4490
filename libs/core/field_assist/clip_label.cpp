#include "core/field_assist/clip_label.h"

#include <filesystem>

#include "base/utf8.h"
#include "core/placeholders/clip_placeholders.h"
#include "core/store/clips/clip.h"
#include "core/store/db/file_paths.h"
#include "core/store/db/image_info.h"
#include "core/view/clip_placeholder_info.h"

namespace qm {

namespace {

std::string clipboard_stand_in(std::string_view language) {
  return language.starts_with("de") ? "[Zwischenablage]" : "[Clipboard]";
}

std::string first_line_with_content(std::string_view text) {
  while (true) {
    const std::size_t end = text.find('\n');
    const std::string_view line = trim_unicode(text.substr(0, end));
    if (!line.empty() || end == std::string_view::npos) return std::string(line);
    text.remove_prefix(end + 1);
  }
}

}  // namespace

std::string shorten_label(std::string_view text) {
  const std::u32string points = code_points(text);
  std::string out;
  if (points.size() <= kLabelCharacters) {
    for (char32_t cp : points) append_utf8(out, cp);
    return out;
  }
  for (std::size_t i = 0; i + 1 < kLabelCharacters; ++i) append_utf8(out, points[i]);
  out += "\u2026";
  return out;
}

std::string clip_summary_text(const Clip& clip) {
  if (clip.kind == ClipKind::Image) {
    auto info = parse_image_info(clip.content);
    return info ? image_label(*info) : std::string();
  }
  std::string out;
  for (const std::string& path : file_clip_paths(clip.content)) {
    if (!out.empty()) out += ", ";
    std::string_view name = path;
    if (auto slash = name.find_last_of("/\\"); slash != std::string_view::npos) name.remove_prefix(slash + 1);
    out += name;
  }
  return out;
}

ClipLabel clip_search_label(const Clip& clip, const LocalDate& date, std::uint32_t seconds_of_day,
                            std::string_view language) {
  if (clip.masked) return {ClipLabel::Kind::Masked, {}, clip.masked_by};
  if (clip.title) {
    if (const std::string_view title = trim_unicode(*clip.title); !title.empty())
      return {ClipLabel::Kind::Title, shorten_label(title), {}};
  }
  if (clip.kind != ClipKind::Text) return {ClipLabel::Kind::Text, shorten_label(clip_summary_text(clip)), {}};
  const std::string stand_in = clipboard_stand_in(language);
  auto expanded = expand_clip_placeholders(placeholder_facts(clip), date, seconds_of_day,
                                           [&]() -> std::optional<std::string> { return stand_in; });
  const std::string_view text = expanded ? std::string_view(expanded->text) : std::string_view(clip.content);
  return {ClipLabel::Kind::Text, shorten_label(first_line_with_content(text)), {}};
}

}  // namespace qm
