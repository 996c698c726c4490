#include "os/version_resource.h"

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/utf16.h"

namespace qm::os {

namespace {

constexpr std::uint16_t kBinary = 0;
constexpr std::uint16_t kText = 1;
constexpr std::size_t kHeader = 6;  // wLength, wValueLength, wType
// VS_FIXEDFILEINFO: its signature, then zeros for the numbers nobody here reads.
constexpr std::size_t kFixedInfoSize = 52;
constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BD;

void put16(Bytes& out, std::size_t at, std::uint16_t v) {
  out[at] = static_cast<std::uint8_t>(v);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void align4(Bytes& out) {
  while (out.size() % 4) out.push_back(0);
}

struct Node {
  std::string key;
  std::uint16_t type = kBinary;
  Bytes value;
  std::uint16_t value_length = 0;
  std::vector<Node> children;
};

void write_node(Bytes& out, const Node& node) {
  align4(out);
  const std::size_t start = out.size();
  out.resize(start + kHeader);
  Bytes key = utf16le_bytes(utf16_from_utf8(node.key));
  out.insert(out.end(), key.begin(), key.end());
  out.insert(out.end(), {0, 0});
  align4(out);
  out.insert(out.end(), node.value.begin(), node.value.end());
  for (const Node& child : node.children) write_node(out, child);
  put16(out, start, static_cast<std::uint16_t>(out.size() - start));
  put16(out, start + 2, node.value_length);
  put16(out, start + 4, node.type);
}

Node text_node(const std::string& key, const std::string& text) {
  Bytes value = utf16le_bytes(utf16_from_utf8(text));
  value.insert(value.end(), {0, 0});
  return {key, kText, value, static_cast<std::uint16_t>(value.size() / 2), {}};
}

std::uint16_t get16(ByteView b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)); }

std::size_t round4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

// One node read from [start, end): its key, where its value lies and where its children do.
struct ParsedNode {
  std::u16string key;
  std::size_t value_offset = 0;
  std::uint32_t value_length = 0;
  std::size_t children_begin = 0;
  std::size_t end = 0;
};

std::optional<ParsedNode> parse_node(ByteView block, std::size_t start, std::size_t limit) {
  if (start + kHeader > limit) return std::nullopt;
  const std::size_t length = get16(block, start);
  const std::uint16_t value_length = get16(block, start + 2);
  const std::uint16_t type = get16(block, start + 4);
  if (length < kHeader || start + length > limit) return std::nullopt;
  const std::size_t end = start + length;
  ParsedNode node;
  std::size_t at = start + kHeader;
  for (;; at += 2) {
    if (at + 2 > end) return std::nullopt;
    const char16_t unit = get16(block, at);
    if (unit == 0) break;
    node.key += unit;
  }
  node.value_offset = round4(at + 2);
  const std::size_t value_bytes = type == kText ? std::size_t{value_length} * 2 : value_length;
  if (node.value_offset + value_bytes > end) return std::nullopt;
  node.value_length = value_length;
  node.children_begin = round4(node.value_offset + value_bytes);
  node.end = end;
  return node;
}

std::vector<std::u16string> split_path(std::string_view path) {
  std::vector<std::u16string> parts;
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.push_back(utf16_from_utf8(path.substr(start, end - start)));
    start = end + 1;
  }
  return parts;
}

bool same_key(std::u16string_view a, std::u16string_view b) {
  return equals_ascii_ci(utf8_from_utf16(a), utf8_from_utf16(b));
}

}  // namespace

VersionResource VersionResource::described(std::string description) {
  return {{{0x0409, 0x04B0}}, {{0x0409, 0x04B0, {{"FileDescription", std::move(description)}}}}};
}

Bytes build_version_block(const VersionResource& resource) {
  Bytes fixed(kFixedInfoSize, 0);
  for (int i = 0; i < 4; ++i) fixed[i] = static_cast<std::uint8_t>(kFixedInfoSignature >> (8 * i));
  Node root{"VS_VERSION_INFO", kBinary, fixed, static_cast<std::uint16_t>(fixed.size()), {}};
  Node strings{"StringFileInfo", kText, {}, 0, {}};
  for (const auto& table : resource.tables) {
    Node node{fmt::format("{:04X}{:04X}", table.language, table.code_page), kText, {}, 0, {}};
    for (const auto& [key, text] : table.strings) node.children.push_back(text_node(key, text));
    strings.children.push_back(std::move(node));
  }
  if (!strings.children.empty()) root.children.push_back(std::move(strings));
  if (!resource.translations.empty()) {
    Bytes pairs;
    for (auto [language, code_page] : resource.translations)
      pairs.insert(pairs.end(), {static_cast<std::uint8_t>(language), static_cast<std::uint8_t>(language >> 8),
                                 static_cast<std::uint8_t>(code_page), static_cast<std::uint8_t>(code_page >> 8)});
    Node translation{"Translation", kBinary, pairs, static_cast<std::uint16_t>(pairs.size()), {}};
    root.children.push_back(Node{"VarFileInfo", kText, {}, 0, {std::move(translation)}});
  }
  Bytes out;
  write_node(out, root);
  return out;
}

std::optional<VersionValue> find_version_value(ByteView block, std::string_view path) {
  auto node = parse_node(block, 0, block.size());
  if (!node) return std::nullopt;
  for (const std::u16string& part : split_path(path)) {
    std::optional<ParsedNode> found;
    for (std::size_t at = node->children_begin; at < node->end && !found;) {
      auto child = parse_node(block, at, node->end);
      if (!child) return std::nullopt;
      if (same_key(child->key, part)) found = child;
      at = round4(child->end);
    }
    if (!found) return std::nullopt;
    node = found;
  }
  return VersionValue{node->value_offset, node->value_length};
}

}  // namespace qm::os
