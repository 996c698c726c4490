#pragma once

#include <optional>
#include <string>

#include "core/store/clips/clip.h"
#include "core/store/db/clip_kind.h"

namespace qm {

// The origin an imported clip is stored with: written stays written; a clip that names its source
// program counts as copied; any other is imported.
ClipOrigin imported_clip_origin(ClipOrigin origin, const std::optional<std::string>& source_app,
                                const std::optional<std::string>& source_process);
ClipOrigin imported_clip_origin(const Clip& clip);

}  // namespace qm
