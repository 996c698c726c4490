#include "platform/pinned_clipboard/pinned_metadata.h"

#include <system_error>

#include "base/atomic_file.h"
#include "base/json/parse.h"
#include "base/json/read.h"
#include "base/utf16.h"
#include "base/utf8.h"

namespace qm::platform {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> optional_text(const json::Node& node) {
  if (node.is_null()) return std::nullopt;
  return node.text;
}

// A record read by name or position; the fields in the given order, each a node or none.
template <std::size_t N>
std::optional<std::array<const json::Node*, N>> record_fields(const json::Node& node, std::string_view what,
                                                              std::vector<std::string_view> names) {
  json::RecordReader reader(node, what, std::move(names));
  if (!reader) return std::nullopt;
  if (reader.from_array() && node.items.size() > N) return std::nullopt;
  std::array<const json::Node*, N> fields{};
  for (const auto& field : reader.fields()) fields[field.index] = field.value;
  return fields;
}

bool is_text_or_null(const json::Node* node) {
  return !node || node->is_null() || node->kind == json::Kind::String;
}

template <typename T, typename Read>
std::optional<std::map<std::string, T>> read_map(const json::Node* node, Read read) {
  std::map<std::string, T> out;
  if (!node || node->is_null()) return out;
  if (node->kind != json::Kind::Object) return std::nullopt;
  for (const auto& member : node->members) {
    auto value = read(member.value);
    if (!value) return std::nullopt;
    out.insert_or_assign(member.name, std::move(*value));
  }
  return out;
}

std::optional<ItemTimes> read_item_times(const json::Node& node) {
  auto fields = record_fields<1>(node, "struct ItemTimes", {"timestamp"});
  if (!fields || !is_text_or_null((*fields)[0])) return std::nullopt;
  return ItemTimes{(*fields)[0] ? optional_text(*(*fields)[0]) : std::nullopt};
}

std::optional<FormatMetadata> read_format_metadata(const json::Node& node) {
  auto fields = record_fields<2>(node, "struct FormatMetadata", {"dataType", "isEncrypted"});
  if (!fields || !is_text_or_null((*fields)[0])) return std::nullopt;
  FormatMetadata out;
  if ((*fields)[0]) out.data_type = optional_text(*(*fields)[0]);
  if (const json::Node* encrypted = (*fields)[1]; encrypted && !encrypted->is_null()) {
    if (encrypted->kind != json::Kind::Bool) return std::nullopt;
    out.is_encrypted = encrypted->boolean;
  }
  return out;
}

}  // namespace

std::optional<json::Node> metadata_json(ByteView bytes) {
  std::string text;
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    const std::u16string units = utf16_from_le_bytes(bytes.subspan(2));
    text = utf8_from_utf16(up_to_first_zero(units));
  } else {
    std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (raw.starts_with("\xEF\xBB\xBF")) raw.remove_prefix(3);
    text = utf8_lossy(raw);
  }
  while (!text.empty() && text.back() == '\0') text.pop_back();
  auto node = json::parse(text, {.positions = false, .refuse_repeated_names = true});
  if (!node) return std::nullopt;
  return std::move(*node);
}

std::optional<json::Node> read_metadata_text(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (ec || status.type() != fs::file_type::regular) return std::nullopt;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec || size > kMostMetadataBytes) return std::nullopt;
  auto bytes = read_file(path, Links::refuse);
  if (!bytes || bytes->size() > kMostMetadataBytes) return std::nullopt;
  return metadata_json(*bytes);
}

std::optional<CollectionMetadata> read_collection_metadata(const json::Node& node) {
  auto fields = record_fields<1>(node, "struct CollectionMetadata", {"items"});
  if (!fields) return std::nullopt;
  auto items = read_map<ItemTimes>((*fields)[0], read_item_times);
  if (!items) return std::nullopt;
  return CollectionMetadata{std::move(*items)};
}

std::optional<ItemMetadata> read_item_metadata(const json::Node& node) {
  auto fields = record_fields<1>(node, "struct ItemMetadata", {"formatMetadata"});
  if (!fields) return std::nullopt;
  auto formats = read_map<FormatMetadata>((*fields)[0], read_format_metadata);
  if (!formats) return std::nullopt;
  return ItemMetadata{std::move(*formats)};
}

}  // namespace qm::platform
