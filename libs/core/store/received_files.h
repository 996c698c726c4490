#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qm {

// Whether a folder name is one of the received folder's own: 32 lower-case hexadecimal digits.
bool is_received_folder_name(std::string_view name);

// Whether `listed` names a file of one of the received folder's own sub-folders (resolved as
// the removal below resolves it): such a file goes when its clip is deleted.
bool lies_in_received_folder(const std::filesystem::path& received_dir, const std::string& listed);

// Removes the received files among `paths`: for each path whose own folder is a direct sub-folder
// of `received_dir` named by 32 lower-case hexadecimal digits, that sub-folder goes with
// everything in it. Paths come from other programs and peers, so each is resolved first (".."
// and links in the folders above it), and a sub-folder that is itself a symbolic link is left
// alone: nothing outside the received folder is ever removed. A failure logs a warning and the
// next path follows.
void remove_received_files(const std::filesystem::path& received_dir, const std::vector<std::string>& paths);

}  // namespace qm
