#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.h"

namespace qm::os {

// A link file of the simulated desktop: a short text file of our own making.
//   line 1: "QLNK 1"
//   then "key=value" lines: target, arguments, icon ("<file>,<index>"), description
// Unknown keys are ignored so later versions may add some; a duplicate key, a missing header, a
// line without "=", an icon index that is no number, text that is not UTF-8, a NUL, or a file
// over 64 KiB does not parse.
struct ShellLinkFile {
  std::string target;  // "" for a link to something that is not a file (a web address, a shell folder)
  std::string arguments;
  std::string icon_file;
  int icon_index = 0;
  std::string description;
  friend bool operator==(const ShellLinkFile&, const ShellLinkFile&) = default;
};

inline constexpr std::size_t kMaxShellLinkFileSize = 64 * 1024;

std::optional<ShellLinkFile> parse_shell_link_file(ByteView bytes);
std::string write_shell_link_file(const ShellLinkFile& link);

}  // namespace qm::os
