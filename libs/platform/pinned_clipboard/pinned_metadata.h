#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "base/bytes.h"
#include "base/json/node.h"

namespace qm::platform {

// The largest metadata.json read; a larger one counts as missing.
inline constexpr std::uintmax_t kMostMetadataBytes = 0x100000;

// The metadata files of the system's pinned clipboard items. All keys are optional and unknown
// keys are ignored; each record may also be a JSON array of its values in key order.
struct ItemTimes {
  std::optional<std::string> timestamp;  // RFC 3339 with an offset
  bool operator==(const ItemTimes&) const = default;
};
struct CollectionMetadata {
  std::map<std::string, ItemTimes> items;  // by item identifier
  bool operator==(const CollectionMetadata&) const = default;
};
struct FormatMetadata {
  std::optional<std::string> data_type;  // "String": UTF-16 text
  std::optional<bool> is_encrypted;      // missing counts as protected
  bool operator==(const FormatMetadata&) const = default;
};
struct ItemMetadata {
  std::map<std::string, FormatMetadata> format_metadata;  // by format name
  bool operator==(const ItemMetadata&) const = default;
};

// A metadata file's text as JSON: UTF-16 little-endian after the bytes FF FE (up to the first
// zero unit), else UTF-8 after an optional byte order mark, invalid sequences replaced, trailing
// NULs removed. None for text that is not JSON or names a key twice.
std::optional<json::Node> metadata_json(ByteView bytes);
// The file read with that rule; none when it is missing, unreadable, a link or too large.
std::optional<json::Node> read_metadata_text(const std::filesystem::path& path);

std::optional<CollectionMetadata> read_collection_metadata(const json::Node& node);
std::optional<ItemMetadata> read_item_metadata(const json::Node& node);

}  // namespace qm::platform
