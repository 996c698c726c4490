#pragma once

#include "core/bundle/bundle.h"
#include "core/store/db/clip_kind.h"

namespace qm {

// The origin an imported bundle clip is stored with: written stays written; one that names a
// source process or program (not blank) counts as copied; any other is imported.
ClipOrigin bundle_clip_origin(const BundleClip& clip);

}  // namespace qm
