#include "core/store/clips/imported_clip_origin.h"

#include "base/utf8.h"

namespace qm {

ClipOrigin imported_clip_origin(ClipOrigin origin, const std::optional<std::string>& source_app,
                                const std::optional<std::string>& source_process) {
  if (origin == ClipOrigin::Written) return ClipOrigin::Written;
  auto named = [](const std::optional<std::string>& text) { return text && !trim_unicode(*text).empty(); };
  if (named(source_app) || named(source_process)) return ClipOrigin::Copied;
  return ClipOrigin::Imported;
}

ClipOrigin imported_clip_origin(const Clip& clip) {
  return imported_clip_origin(clip.origin, clip.source_app, clip.source_process);
}

}  // namespace qm
