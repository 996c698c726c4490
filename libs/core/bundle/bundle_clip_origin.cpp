#include "core/bundle/bundle_clip_origin.h"

#include "core/store/clips/imported_clip_origin.h"

namespace qm {

ClipOrigin bundle_clip_origin(const BundleClip& clip) {
  return imported_clip_origin(clip.origin, clip.source_app, clip.source_process);
}

}  // namespace qm
