#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"

namespace qm {

// The archive of the log folder never grows beyond this, its end record included.
inline constexpr std::size_t kLogArchiveLimit = 1048576;

// One log file picked for the archive: its name (also its name inside the archive) and its bytes
// up to and including the last line feed, or a tail of them that starts at a log record.
struct LogFileEntry {
  std::string name;
  Bytes content;
  bool operator==(const LogFileEntry&) const = default;
};

// "quillmere.log", or "quillmere_" with a stamp of 19 digits, "-" and "_", then ".log"; by bytes.
bool is_log_file_name(std::string_view name);

// The log files of a folder in the order the system lists them: names that are no log file, files
// that cannot be read and files without a line feed are passed over. A folder that cannot be
// listed has none. Each file is read once, whole, when the walk reaches it.
class LogFolderWalk {
 public:
  explicit LogFolderWalk(const std::filesystem::path& folder);
  // The next log file with at least one complete line; none at the end.
  std::optional<LogFileEntry> next();

 private:
  std::filesystem::directory_iterator at_;
};
LogFolderWalk log_folder_walk(const std::filesystem::path& folder);

// What goes into the archive, oldest text first and the current log last: the current log, then
// the earlier files newest first, each whole while it fits; the first that does not fit is cut at
// the first record start within what is left, and nothing older follows it.
std::vector<LogFileEntry> select_log_entries(std::vector<LogFileEntry> entries);

// A ZIP archive of stored entries, in order, every time and date 0.
Bytes log_zip_archive(std::span<const LogFileEntry> entries);

}  // namespace qm
