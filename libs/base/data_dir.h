#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace qm {

// The program's data folder, "Quillmere" inside the folder LOCALAPPDATA names. Without
// LOCALAPPDATA (or with it empty) it is "Quillmere" in $XDG_DATA_HOME, else in ~/.local/share;
// never the working folder. Only computes the path. Without any of these and without a home
// folder there is no safe place for the data: the error kNoDataDirMessage, which ends the start.
std::expected<std::filesystem::path, std::string> data_dir();

inline constexpr std::string_view kNoDataDirMessage =
    "there is no folder for the program's data: LOCALAPPDATA, XDG_DATA_HOME and HOME are not set and the user "
    "has no home folder; set one of them and start again";

}  // namespace qm
