#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "base/bytes.h"

namespace qm {

// Replaces `target` by writing "<name>.tmp" beside it and renaming that over the target, so
// readers see the old or the new content, never a mix. On failure the target is unchanged.
std::expected<void, std::error_code> write_file_atomic(const std::filesystem::path& target,
                                                       ByteView content);
std::expected<void, std::error_code> write_file_atomic(const std::filesystem::path& target,
                                                       std::string_view content);

// Reads a whole file. A missing file is the error std::errc::no_such_file_or_directory.
std::expected<Bytes, std::error_code> read_file(const std::filesystem::path& path);

// `wanted` when nothing exists there, else the first of "<wanted>-2", "<wanted>-3", ... that is
// free. Used for set-aside names stamped to the second, so a second set-aside in the same second
// never replaces the first.
std::filesystem::path unused_path(const std::filesystem::path& wanted);

}  // namespace qm
