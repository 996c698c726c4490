#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/id.h"
#include "base/json/json_fwd.h"
#include "core/placeholders/placeholder_kind.h"
#include "core/store/clips/masked_by.h"
#include "core/store/db/clip_kind.h"
#include "core/transforms/transform_names.h"
#include "core/view/assignment_view.h"

namespace qm {

struct Clip;

// One listed clip as the windows show it. The members are written in this order.
struct ClipListItem {
  Id id;
  ClipKind kind = ClipKind::Text;
  std::string preview;
  bool is_code = false;
  std::string source_app;
  std::optional<std::string> source_icon_id;
  std::optional<std::string> source_site;
  std::optional<std::string> unassigned_source;  // the source's target key, while not assigned there
  TimeMs created_at = 0;
  bool pinned = false;
  std::uint64_t file_count = 0;
  std::optional<std::string> image_label;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> image_size;
  std::optional<std::string> text;
  std::optional<std::string> resolved;
  bool text_truncated = false;
  std::vector<PlaceholderKind> placeholders;
  std::vector<PlaceholderKind> unfilled;
  bool masked = false;
  std::optional<MaskedBy> masked_by;
  bool saved = false;
  std::optional<std::string> title;
  std::vector<Id> collections;
  bool written = false;
  bool windows_history = false;
  bool edited = false;
  std::optional<TimeMs> last_pasted_at;
  std::optional<std::string> trigger;
  bool trigger_ignores_case = false;
  std::vector<AssignmentView> assignments;
  std::optional<TransformId> quick_transform;

  bool operator==(const ClipListItem&) const = default;
};

// A row's preview holds at most this many characters, then "…".
inline constexpr std::size_t kPreviewChars = 320;

// The preview of a text: trimmed, cut to kPreviewChars.
std::string text_preview(std::string_view text);

// The item of a clip: the kind-independent fields, then preview, text, picture or file fields
// by kind. A masked clip shows nothing of its content. Never fails.
ClipListItem clip_list_item(const Clip& clip);
// Only the fields that do not depend on the clip's kind; the others start empty.
ClipListItem clip_list_item_base(const Clip& clip);

// Cuts `text` and `resolved`, each when longer than `limit` characters, to `limit` characters
// and "…", and marks the item truncated when either was cut.
void apply_text_limit(ClipListItem& item, std::size_t limit);

// The JSON object the page receives: every key always, in the member order above; absent
// values as null.
json::Json serialize_clip_list_item(const ClipListItem& item);

}  // namespace qm
