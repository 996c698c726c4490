#pragma once

#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace qm::os {

// Folders of the desktop's persistent state (registry hives, data-protection secrets): made on
// first use, each folder made here readable by its owner only (0700); the files in them are
// written atomically with mode 0600.
std::expected<void, std::error_code> make_private_folder(const std::filesystem::path& folder);

// One user's state: "users/<name>" under the root. A name that is no plain folder name (empty,
// "." or "..", or holding a slash or a NUL) is written in hexadecimal, so no user name reaches
// outside the root.
std::filesystem::path user_state_folder(const std::filesystem::path& root, std::string_view user);
// The machine's state: "machine" under the root.
std::filesystem::path machine_state_folder(const std::filesystem::path& root);

}  // namespace qm::os
