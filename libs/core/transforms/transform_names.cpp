#include "core/transforms/transform_names.h"

#include <array>
#include <vector>

#include "base/check.h"
#include "base/json/node.h"

namespace qm {
namespace {

struct Row {
  TransformId id;
  std::string_view name;
  TransformInput input;
};

using enum TransformId;
constexpr auto kText = TransformInput::Text;
constexpr auto kImage = TransformInput::Image;
constexpr auto kFiles = TransformInput::Files;

// One row per transform, in id order; the row index is the id's number.
constexpr std::array<Row, kTransformCount> kRows{{
    {Base64Encode, "base64Encode", kText},
    {Base64Decode, "base64Decode", kText},
    {HexEncode, "hexEncode", kText},
    {HexDecode, "hexDecode", kText},
    {UnicodeEscape, "unicodeEscape", kText},
    {UnicodeUnescape, "unicodeUnescape", kText},
    {JwtDecode, "jwtDecode", kText},
    {JsonPretty, "jsonPretty", kText},
    {JsonMinify, "jsonMinify", kText},
    {Sha256, "sha256", kText},
    {NewGuid, "newGuid", TransformInput::Nothing},
    {PathSwap, "pathSwap", kText},
    {LineEndingsCrlf, "lineEndingsCrlf", kText},
    {LineEndingsLf, "lineEndingsLf", kText},
    {TrimLines, "trimLines", kText},
    {DedupeLines, "dedupeLines", kText},
    {SortLines, "sortLines", kText},
    {NumberLines, "numberLines", kText},
    {Upper, "upper", kText},
    {Lower, "lower", kText},
    {CamelCase, "camelCase", kText},
    {PascalCase, "pascalCase", kText},
    {SnakeCase, "snakeCase", kText},
    {KebabCase, "kebabCase", kText},
    {NumberToDecimal, "numberToDecimal", kText},
    {NumberToHex, "numberToHex", kText},
    {NumberToBinary, "numberToBinary", kText},
    {OcrText, "ocrText", kImage},
    {QrRead, "qrRead", kImage},
    {QrEncode, "qrEncode", kText},
    {PathsFull, "pathsFull", kFiles},
    {PathsName, "pathsName", kFiles},
    {PathsQuoted, "pathsQuoted", kFiles},
    {PathsSlash, "pathsSlash", kFiles},
    {PlainText, "plainText", kText},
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

const Row& row(TransformId id) {
  auto index = static_cast<std::size_t>(id);
  QM_CHECK(index < kRows.size(), "transform id out of range");
  return kRows[index];
}

}  // namespace

std::span<const TransformId> all_transforms() { return kIds; }
std::span<const std::string_view> transform_names() { return kNames; }

std::string_view transform_name(TransformId id) { return row(id).name; }
TransformInput transform_input(TransformId id) { return row(id).input; }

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

void serialize_transform(TransformId id, std::string& out) {
  // The names are plain ASCII letters and digits: nothing to escape.
  out += '"';
  out += transform_name(id);
  out += '"';
}

}  // namespace qm
