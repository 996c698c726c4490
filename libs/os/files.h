#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

namespace qm::os {

// FILETIME: 100-nanosecond steps since 1601-01-01 UTC.
using FileTime = std::uint64_t;
inline constexpr FileTime kFileTimeAtUnixEpoch = 116'444'736'000'000'000ull;

// What GetFileAttributesExW(GetFileExInfoStandard) reads of a file.
struct FileAttributes {
  bool directory = false;
  std::uint64_t size = 0;
  FileTime last_write = 0;
};

// Files by path, as the file system shows them. Failures answer the Win32 error code the system
// would leave as the thread's last error (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ...).
class Files {
 public:
  virtual ~Files() = default;
  virtual std::expected<FileAttributes, std::uint32_t> get_file_attributes_ex(std::string_view path) = 0;
};

}  // namespace qm::os
