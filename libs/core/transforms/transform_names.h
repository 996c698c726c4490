#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/json/error.h"

namespace qm {

namespace json {
struct Node;
}

// The transforms by number. The numbers are part of stored data and never change; the names are
// how a transform is written in settings, clips and assignments.
enum class TransformId : std::uint8_t {
  Base64Encode = 0,
  Base64Decode,
  HexEncode,
  HexDecode,
  UnicodeEscape,
  UnicodeUnescape,
  JwtDecode,
  JsonPretty,
  JsonMinify,
  Sha256,
  NewGuid,
  PathSwap,
  LineEndingsCrlf,
  LineEndingsLf,
  TrimLines,
  DedupeLines,
  SortLines,
  NumberLines,
  Upper,
  Lower,
  CamelCase,
  PascalCase,
  SnakeCase,
  KebabCase,
  NumberToDecimal,
  NumberToHex,
  NumberToBinary,
  OcrText,
  QrRead,
  QrEncode,
  PathsFull,
  PathsName,
  PathsQuoted,
  PathsSlash,
  PlainText,
};

inline constexpr std::size_t kTransformCount = 35;

// Every transform, in id order.
std::span<const TransformId> all_transforms();
// Every name, in id order.
std::span<const std::string_view> transform_names();

std::string_view transform_name(TransformId id);

// The transform with exactly this name (case-sensitive, not trimmed), or none.
std::optional<TransformId> find_transform(std::string_view name);

// As find_transform, failing with "unknown variant `{name}`, expected one of `base64Encode`, ..."
// (all names in id order).
std::expected<TransformId, json::Error> transform_from_name(std::string_view name);

// A transform named by a JSON string, as the pages send it: another kind of value is the
// reader's type error, a text that names no transform fails as transform_from_name.
std::expected<TransformId, json::Error> read_transform(const json::Node& node);

// Appends the transform's name as a JSON string to the JSON text being written.
void serialize_transform(TransformId id, std::string& out);

}  // namespace qm
