#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "base/bytes.h"

namespace qm {

struct AtomicWriteOptions {
  // Also syncs the folder after the rename, so that a power cut cannot undo the rename itself.
  // For the few files a start cannot do without (settings, master key); payload files written
  // on every capture skip the cost.
  bool sync_folder = false;
  // Fails with EEXIST when the target exists (or comes to exist meanwhile) instead of replacing
  // it: a new file beside the user's own, never over one.
  bool keep_existing = false;
};

// Replaces `target` by writing "<name>.tmp" beside it (never through a symbolic link of that
// name) and renaming that over the target, so readers see the old or the new content, never a
// mix. On failure the target is unchanged and the ".tmp" file this call wrote is removed again.
std::expected<void, std::error_code> write_file_atomic(const std::filesystem::path& target, ByteView content,
                                                       AtomicWriteOptions options = {});
std::expected<void, std::error_code> write_file_atomic(const std::filesystem::path& target,
                                                       std::string_view content, AtomicWriteOptions options = {});

enum class Links { follow, refuse };

// Reads a whole file. A missing file is the error std::errc::no_such_file_or_directory; with
// Links::refuse, a symbolic link in place of the file is an error (ELOOP) instead of being read.
std::expected<Bytes, std::error_code> read_file(const std::filesystem::path& path, Links links = Links::follow);

// `wanted` when nothing exists there, else the first of "<wanted>-2", "<wanted>-3", ... that is
// free. Used for set-aside names stamped to the second, so a second set-aside in the same second
// never replaces the first.
std::filesystem::path unused_path(const std::filesystem::path& wanted);

}  // namespace qm
