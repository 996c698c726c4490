#pragma once

#include <filesystem>
#include <optional>

namespace qm {

// The user's home folder: HOME when it is set (and not empty), else the folder of the user's
// password entry; none when neither exists. Never a shared folder such as the system's
// temporary folder, where another local user could have made the folders first.
std::optional<std::filesystem::path> home_dir();

}  // namespace qm
