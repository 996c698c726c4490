#include "core/store/search/title_order.h"

#include <algorithm>
#include <tuple>

#include "base/utf8.h"
#include "core/assignments/target_key.h"
#include "core/store/clips/truncate_with_ellipsis.h"
#include "core/store/db/file_paths.h"
#include "core/store/db/image_info.h"

namespace qm {

std::optional<std::string> sort_text(const Clip& clip) {
  std::string text;
  if (clip.title) {
    text = *clip.title;
  } else if (clip.masked) {
    return std::nullopt;
  } else {
    std::string derived;
    switch (clip.kind) {
      case ClipKind::Files:
        derived = file_names_text(file_clip_paths(clip.content));
        break;
      case ClipKind::Image: {
        auto info = parse_image_info(clip.content);
        derived = info ? image_label(*info) : clip.content;
        break;
      }
      case ClipKind::Text:
        derived = std::string(trim_unicode(clip.content));
        break;
    }
    text = truncate_with_ellipsis(derived, 200);
  }
  return unicode_lower(trim_unicode(text));
}

void sort_by_title(std::vector<Clip>& clips, const std::optional<std::string_view>& priority_key,
                   const PlaceGroups& groups) {
  if (clips.size() < 2) return;
  struct Keyed {
    std::uint64_t priority;
    bool no_text;
    std::string text;
    std::size_t position;
  };
  std::vector<Keyed> keys;
  keys.reserve(clips.size());
  for (std::size_t p = 0; p < clips.size(); ++p) {
    const Clip& clip = clips[p];
    std::uint64_t priority = 0;
    if (priority_key) {
      bool own = std::any_of(clip.assignments.begin(), clip.assignments.end(), [&](const StoredAssignment& a) {
        return assignment_target_key(a.target) == *priority_key;
      });
      if (own) {
        priority = 1;
      } else {
        std::string id = id_text(clip.id);
        for (std::size_t i = 0; i < groups.size(); ++i) {
          if (std::find(groups[i].begin(), groups[i].end(), id) != groups[i].end()) {
            priority = i + 2;
            break;
          }
        }
      }
    }
    auto text = sort_text(clip);
    keys.push_back({priority, !text, text.value_or(std::string()), p});
  }
  std::stable_sort(keys.begin(), keys.end(), [](const Keyed& a, const Keyed& b) {
    return std::tie(a.priority, a.no_text, a.text, a.position) < std::tie(b.priority, b.no_text, b.text, b.position);
  });
  std::vector<Clip> sorted;
  sorted.reserve(clips.size());
  for (const auto& k : keys) sorted.push_back(std::move(clips[k.position]));
  clips = std::move(sorted);
}

}  // namespace qm
