#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qm {

// The paths of a file clip, whose content is a JSON array of texts; a content that is no such
// array holds no paths.
std::vector<std::string> file_clip_paths(std::string_view content);

// The part of a path after its last "\" or "/"; the whole path when it has neither, empty when
// it ends with one.
std::string_view path_file_name(std::string_view path);

// The file names of the paths joined by ", ", as lists show a file clip.
std::string file_names_text(const std::vector<std::string>& paths);

}  // namespace qm
