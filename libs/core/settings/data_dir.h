#pragma once

#include <filesystem>

namespace qm {

// The program's data folder, "Quillmere" inside the folder LOCALAPPDATA names. Without
// LOCALAPPDATA (or with it empty) it is "Quillmere" in $XDG_DATA_HOME, else in ~/.local/share;
// never the working folder. Only computes the path.
std::filesystem::path data_dir();

}  // namespace qm
