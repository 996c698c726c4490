#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

// The names received files and photos get on the desktop's disk.
namespace qm {

// The longest file name, in bytes, that the name helpers make.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// A name that is safe to create in a folder, from the name a device announced: its last path
// component, without control, format and reserved characters, leading white space and trailing
// dots and spaces; a reserved device name ("CON", "com1.log") gets a leading "_"; nothing left
// is "File" ("Datei" in German). A name longer than kMaxFileNameBytes is cut at a character
// boundary, its extension kept.
std::string safe_file_name(std::string_view announced, bool english);

// The folder joined with the name, or with the first of "stem (2).ext", "stem (3).ext" ... that
// does not exist yet (asking for its metadata fails). A name whose only "." is its first
// character, without ".", or "..", has no extension.
std::filesystem::path collision_free_path(const std::filesystem::path& folder, std::string_view name);

// A new file created exclusively under the name collision_free_path would choose, trying the
// next number whenever a name is taken, so that a file made by anyone else in between is never
// opened or emptied. The caller owns `fd`.
struct CreatedFile {
  std::filesystem::path path;
  int fd = -1;
};
std::expected<CreatedFile, std::error_code> create_collision_free_file(const std::filesystem::path& folder,
                                                                       std::string_view name);

}  // namespace qm
