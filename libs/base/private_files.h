#pragma once

#include <expected>
#include <filesystem>
#include <system_error>

namespace qm {

// The program's folders and files hold program names, paths, times and sizes: only the user may
// open them. Folders are 0700, files 0600; rights wider than that, left by an earlier version,
// are narrowed again.

// Creates `folder` (missing parents with the usual rights) and gives it 0700.
std::expected<void, std::error_code> create_private_folder(const std::filesystem::path& folder);

// Creates `file` empty with 0600 when it is missing, else gives it 0600. Never through a
// symbolic link.
std::expected<void, std::error_code> create_private_file(const std::filesystem::path& file);

// Gives `file` 0600 when it exists; a missing file is no failure.
std::expected<void, std::error_code> make_private_if_present(const std::filesystem::path& file);

}  // namespace qm
