#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "base/bytes.h"

namespace qm {

// Writes `content` to a new file under an unused name beside `target` and renames it over the
// target, so a failed write leaves the user's file as it was (the new file is removed again). A
// replaced file keeps its permissions.
// The file system's error text on failure.
std::expected<void, std::string> replace_file(const std::filesystem::path& target, ByteView content);

}  // namespace qm
