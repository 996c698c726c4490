#include "core/transforms/transform_names.h"

#include <array>
#include <vector>

#include "base/check.h"
#include "base/expected_macros.h"
#include "base/json/node.h"
#include "base/json/read.h"

namespace qm {
namespace {

struct Row {
  TransformId id;
  std::string_view name;
};

using enum TransformId;

// One row per transform, in id order; the row index is the id's number.
constexpr std::array<Row, kTransformCount> kRows{{
    {Base64Encode, "base64Encode"},
    {Base64Decode, "base64Decode"},
    {HexEncode, "hexEncode"},
    {HexDecode, "hexDecode"},
    {UnicodeEscape, "unicodeEscape"},
    {UnicodeUnescape, "unicodeUnescape"},
    {JwtDecode, "jwtDecode"},
    {JsonPretty, "jsonPretty"},
    {JsonMinify, "jsonMinify"},
    {Sha256, "sha256"},
    {NewGuid, "newGuid"},
    {PathSwap, "pathSwap"},
    {LineEndingsCrlf, "lineEndingsCrlf"},
    {LineEndingsLf, "lineEndingsLf"},
    {TrimLines, "trimLines"},
    {DedupeLines, "dedupeLines"},
    {SortLines, "sortLines"},
    {NumberLines, "numberLines"},
    {Upper, "upper"},
    {Lower, "lower"},
    {CamelCase, "camelCase"},
    {PascalCase, "pascalCase"},
    {SnakeCase, "snakeCase"},
    {KebabCase, "kebabCase"},
    {NumberToDecimal, "numberToDecimal"},
    {NumberToHex, "numberToHex"},
    {NumberToBinary, "numberToBinary"},
    {OcrText, "ocrText"},
    {QrRead, "qrRead"},
    {QrEncode, "qrEncode"},
    {PathsFull, "pathsFull"},
    {PathsName, "pathsName"},
    {PathsQuoted, "pathsQuoted"},
    {PathsSlash, "pathsSlash"},
    {PlainText, "plainText"},
}};

constexpr bool rows_in_id_order() {
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    if (static_cast<std::size_t>(kRows[i].id) != i) return false;
  }
  return true;
}
static_assert(rows_in_id_order());

constexpr std::array<TransformId, kTransformCount> kIds = [] {
  std::array<TransformId, kTransformCount> ids{};
  for (std::size_t i = 0; i < kRows.size(); ++i) ids[i] = kRows[i].id;
  return ids;
}();

constexpr std::array<std::string_view, kTransformCount> kNames = [] {
  std::array<std::string_view, kTransformCount> names{};
  for (std::size_t i = 0; i < kRows.size(); ++i) names[i] = kRows[i].name;
  return names;
}();

const Row& name_row(TransformId id) {
  auto index = static_cast<std::size_t>(id);
  QM_CHECK(index < kRows.size(), "transform id out of range");
  return kRows[index];
}

}  // namespace

std::span<const TransformId> all_transforms() { return kIds; }
std::span<const std::string_view> transform_names() { return kNames; }

std::string_view transform_name(TransformId id) { return name_row(id).name; }

std::optional<TransformId> find_transform(std::string_view name) {
  for (const Row& r : kRows) {
    if (r.name == name) return r.id;
  }
  return std::nullopt;
}

std::expected<TransformId, json::Error> transform_from_name(std::string_view name) {
  if (auto id = find_transform(name)) return *id;
  json::Node found;
  found.kind = json::Kind::String;
  found.text = std::string(name);
  return std::unexpected(
      json::unknown_variant(found, std::vector<std::string_view>(kNames.begin(), kNames.end())));
}

std::expected<TransformId, json::Error> read_transform(const json::Node& node) {
  QM_ASSIGN_OR_RETURN(const std::string name, json::read_string(node));
  return transform_from_name(name);
}

void serialize_transform(TransformId id, std::string& out) {
  // The names are plain ASCII letters and digits: nothing to escape.
  out += '"';
  out += transform_name(id);
  out += '"';
}

}  // namespace qm
