#include "core/view/clip_list_item.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "base/json/write.h"
#include "base/utf8.h"
#include "core/assignments/normalize_target.h"
#include "core/assignments/target_key.h"
#include "core/store/clips/clip.h"
#include "core/store/clips/truncate_with_ellipsis.h"
#include "core/store/db/file_paths.h"
#include "core/store/db/image_info.h"
#include "core/view/list_time_text.h"
#include "core/view/looks_like_code.h"

namespace qm {

namespace {

// The key of the clip's own source while none of its assignments covers it (a site's parent
// domains count); only saved clips that came from outside the program have one.
std::optional<std::string> unassigned_source_of(const Clip& clip) {
  if (!(clip.saved || clip.pinned) || clip.origin == ClipOrigin::Written) return std::nullopt;
  auto target = target_from_context(clip.source_app, clip.source_process, clip.source_exe, clip.source_site);
  if (!target) return std::nullopt;
  std::string key = assignment_target_key(*target);
  const auto covered = parse_target_key(key);
  for (const auto& assignment : clip.assignments) {
    const std::string host = assignment_target_key_of_input(assignment.target);
    for (const auto& k : covered)
      if (host == k) return std::nullopt;
  }
  return key;
}

void cut_to(std::optional<std::string>& text, std::size_t limit, bool& cut) {
  if (!text || code_point_count(*text) <= limit) return;
  *text = truncate_with_ellipsis(*text, limit);
  cut = true;
}

void fill_content(ClipListItem& item, const Clip& clip) {
  switch (clip.kind) {
    case ClipKind::Image:
      if (auto info = parse_image_info(clip.content)) {
        item.image_label = image_label(*info);
        item.preview = *item.image_label;
        item.image_size = std::pair{info->width, info->height};
      } else {
        item.preview = clip.content;
      }
      return;
    case ClipKind::Files: {
      auto paths = file_clip_paths(clip.content);
      item.preview = file_names_text(paths);
      item.text = fmt::format("{}", fmt::join(paths, "\n"));
      item.file_count = paths.size();
      return;
    }
    case ClipKind::Text:
      item.preview = text_preview(clip.content);
      item.is_code = looks_like_code(clip.content);
      item.text = clip.content;
      return;
  }
}

nlohmann::ordered_json kind_names(const std::vector<PlaceholderKind>& kinds) {
  auto names = nlohmann::ordered_json::array();
  for (auto kind : kinds) names.push_back(std::string(placeholder_kind_text(kind)));
  return names;
}

}  // namespace

std::string text_preview(std::string_view text) { return truncate_with_ellipsis(trim_unicode(text), kPreviewChars); }

ClipListItem clip_list_item_base(const Clip& clip) {
  ClipListItem item;
  item.id = clip.id;
  item.kind = clip.kind;
  item.created_at = clip.created_at;
  item.pinned = clip.pinned;
  item.title = clip.title;
  item.collections = clip.collections;
  item.edited = clip.has_original;
  item.last_pasted_at = clip.last_pasted_at;
  item.trigger = clip.text_trigger;
  item.trigger_ignores_case = clip.trigger_ignore_case;
  item.quick_transform = clip.quick_transform;
  // A stored program name wins even when empty; the process name stands in only when it is absent.
  item.source_app = clip.source_app ? *clip.source_app : clip.source_process.value_or("");
  std::string icon = unicode_lower(trim_unicode(item.source_app));
  if (!icon.empty()) item.source_icon_id = std::move(icon);
  item.source_site = clip.source_site;
  item.saved = clip.saved || clip.pinned;
  item.written = clip.origin == ClipOrigin::Written;
  item.windows_history = clip.origin == ClipOrigin::WindowsHistory;
  item.unassigned_source = unassigned_source_of(clip);
  item.assignments.reserve(clip.assignments.size());
  for (const auto& assignment : clip.assignments) item.assignments.push_back(assignment_view(assignment));
  return item;
}

ClipListItem clip_list_item(const Clip& clip) {
  ClipListItem item = clip_list_item_base(clip);
  if (clip.masked) {
    item.masked = true;
    item.masked_by = clip.masked_by;
    return item;
  }
  fill_content(item, clip);
  return item;
}

void apply_text_limit(ClipListItem& item, std::size_t limit) {
  bool cut = false;
  cut_to(item.text, limit, cut);
  cut_to(item.resolved, limit, cut);
  if (cut) item.text_truncated = true;
}

nlohmann::ordered_json serialize_clip_list_item(const ClipListItem& item) {
  using json::Json;
  Json out = Json::object();
  out["id"] = id_text(item.id);
  out["kind"] = std::string(clip_kind_name(item.kind));
  out["preview"] = item.preview;
  out["isCode"] = item.is_code;
  out["sourceApp"] = item.source_app;
  out["sourceIconId"] = json::text_or_null(item.source_icon_id);
  out["sourceSite"] = json::text_or_null(item.source_site);
  out["unassignedSource"] = json::text_or_null(item.unassigned_source);
  out["createdAt"] = list_time_text(item.created_at);
  out["pinned"] = item.pinned;
  out["fileCount"] = item.file_count;
  out["imageLabel"] = json::text_or_null(item.image_label);
  out["imageSize"] = item.image_size ? Json::array({item.image_size->first, item.image_size->second}) : Json(nullptr);
  out["text"] = json::text_or_null(item.text);
  out["resolved"] = json::text_or_null(item.resolved);
  out["textTruncated"] = item.text_truncated;
  out["placeholders"] = kind_names(item.placeholders);
  out["unfilled"] = kind_names(item.unfilled);
  out["masked"] = item.masked;
  masked_by_json(out, item.masked_by);
  out["saved"] = item.saved;
  out["title"] = json::text_or_null(item.title);
  Json collections = Json::array();
  for (const auto& id : item.collections) collections.push_back(id_text(id));
  out["collections"] = std::move(collections);
  out["written"] = item.written;
  out["windowsHistory"] = item.windows_history;
  out["edited"] = item.edited;
  out["lastPastedAt"] = item.last_pasted_at ? Json(list_time_text(*item.last_pasted_at)) : Json(nullptr);
  out["trigger"] = json::text_or_null(item.trigger);
  out["triggerIgnoresCase"] = item.trigger_ignores_case;
  Json assignments = Json::array();
  for (const auto& view : item.assignments) assignments.push_back(assignment_view_json(view));
  out["assignments"] = std::move(assignments);
  out["quickTransform"] = item.quick_transform ? Json(std::string(transform_name(*item.quick_transform))) : Json(nullptr);
  return out;
}

}  // namespace qm
