#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bytes.h"

namespace qm::os {

// The version resource of an executable as its maker writes it: the language and code-page
// pairs it declares under "\VarFileInfo\Translation" (none: no such table) and its string
// tables, each for one pair, holding texts such as "FileDescription".
struct VersionStringTable {
  std::uint16_t language = 0x0409;
  std::uint16_t code_page = 0x04B0;
  std::vector<std::pair<std::string, std::string>> strings;
};

struct VersionResource {
  std::vector<std::pair<std::uint16_t, std::uint16_t>> translations;
  std::vector<VersionStringTable> tables;

  // The common case: one table for U.S. English in Unicode, declared as the translation.
  static VersionResource described(std::string description);
};

// The resource as the system keeps it: the VS_VERSIONINFO tree of nodes (length, value length,
// type, key in UTF-16, value, children; each aligned to 4 bytes).
Bytes build_version_block(const VersionResource& resource);

// Where VerQueryValueW finds a value: its offset in the block and its length (bytes for a
// binary value, UTF-16 units for a text). Keys compare without regard to letter case; a path
// is "\" for the fixed file information or "\Key\Key..." below it. None when the path leads
// nowhere or the block is malformed on the way.
struct VersionValue {
  std::size_t offset = 0;
  std::uint32_t length = 0;
};
std::optional<VersionValue> find_version_value(ByteView block, std::string_view path);

}  // namespace qm::os
