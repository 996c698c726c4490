#pragma once

#include <span>
#include <string>

#include "core/transforms/transform_names.h"

namespace qm {

// A file list as text, each path on a line of its own ("\r\n" between them, in list order):
// pathsFull as it is, pathsName its last component, pathsQuoted between double quotes,
// pathsSlash with slashes for backslashes. `id` must be one of the four.
std::string path_transform_text(TransformId id, std::span<const std::string> paths);

// True for the four transforms above.
bool is_path_transform(TransformId id);

}  // namespace qm
