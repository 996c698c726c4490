#include "core/transforms/transform_catalogue.h"

#include <array>

#include <nlohmann/json.hpp>

#include "base/check.h"

namespace qm {
namespace {

using enum TransformId;
using Category = TransformCategory;
constexpr auto kText = TransformInputKind::Text;
constexpr auto kImage = TransformInputKind::Image;
constexpr auto kFiles = TransformInputKind::Files;

constexpr std::array<CatalogueEntry, kTransformCount> kCatalogue{{
    {"transform.uppercase", Upper, Category::Casing, kText},
    {"transform.lowercase", Lower, Category::Casing, kText},
    {"transform.camelCase", CamelCase, Category::Casing, kText},
    {"transform.pascalCase", PascalCase, Category::Casing, kText},
    {"transform.snakeCase", SnakeCase, Category::Casing, kText},
    {"transform.kebabCase", KebabCase, Category::Casing, kText},
    {"transform.plainText", PlainText, Category::Casing, kText},
    {"transform.trimLines", TrimLines, Category::Lines, kText},
    {"transform.removeDuplicateLines", DedupeLines, Category::Lines, kText},
    {"transform.sortLines", SortLines, Category::Lines, kText},
    {"transform.numberLines", NumberLines, Category::Lines, kText},
    {"transform.lineEndingsCrlf", LineEndingsCrlf, Category::Lines, kText},
    {"transform.lineEndingsLf", LineEndingsLf, Category::Lines, kText},
    {"transform.swapPathFormat", PathSwap, Category::Paths, kText},
    {"transform.formatJson", JsonPretty, Category::Structured, kText},
    {"transform.minifyJson", JsonMinify, Category::Structured, kText},
    {"transform.decodeJwt", JwtDecode, Category::Structured, kText},
    {"transform.base64Encode", Base64Encode, Category::Encoding, kText},
    {"transform.base64Decode", Base64Decode, Category::Encoding, kText},
    {"transform.encodeHex", HexEncode, Category::Encoding, kText},
    {"transform.decodeHex", HexDecode, Category::Encoding, kText},
    {"transform.escapeUnicode", UnicodeEscape, Category::Encoding, kText},
    {"transform.unescapeUnicode", UnicodeUnescape, Category::Encoding, kText},
    {"transform.numberToDecimal", NumberToDecimal, Category::Numbers, kText},
    {"transform.numberToHex", NumberToHex, Category::Numbers, kText},
    {"transform.numberToBinary", NumberToBinary, Category::Numbers, kText},
    {"transform.ocrText", OcrText, Category::Image, kImage},
    {"transform.qrRead", QrRead, Category::Image, kImage},
    {"transform.qrEncode", QrEncode, Category::Image, kText},
    {"transform.pathsFull", PathsFull, Category::Files, kFiles},
    {"transform.pathsName", PathsName, Category::Files, kFiles},
    {"transform.pathsQuoted", PathsQuoted, Category::Files, kFiles},
    {"transform.pathsSlash", PathsSlash, Category::Files, kFiles},
    {"transform.newGuid", NewGuid, Category::Generators, TransformInputKind::Nothing},
    {"transform.hashSha256", Sha256, Category::Generators, kText},
}};

constexpr bool every_id_once() {
  std::array<bool, kTransformCount> seen{};
  for (const CatalogueEntry& entry : kCatalogue) {
    auto id = static_cast<std::size_t>(entry.id);
    if (id >= kTransformCount || seen[id]) return false;
    seen[id] = true;
  }
  return true;
}
static_assert(every_id_once(), "every transform needs exactly one catalogue row");

// Row index by id number.
constexpr std::array<std::uint8_t, kTransformCount> kRowOf = [] {
  std::array<std::uint8_t, kTransformCount> row_of{};
  for (std::size_t row = 0; row < kCatalogue.size(); ++row)
    row_of[static_cast<std::size_t>(kCatalogue[row].id)] = static_cast<std::uint8_t>(row);
  return row_of;
}();

constexpr std::array<std::string_view, 9> kCategoryNames{
    "encoding", "structured", "lines", "paths", "casing", "numbers", "image", "files", "generators"};
constexpr std::array<std::string_view, 4> kInputKindNames{"text", "image", "files", "nothing"};

}  // namespace

std::span<const CatalogueEntry> transform_catalogue() { return kCatalogue; }

const CatalogueEntry& catalogue_entry(TransformId id) {
  auto index = static_cast<std::size_t>(id);
  QM_CHECK(index < kRowOf.size(), "transform id out of range");
  return kCatalogue[kRowOf[index]];
}

std::string_view category_name(TransformCategory category) {
  auto index = static_cast<std::size_t>(category);
  QM_CHECK(index < kCategoryNames.size(), "transform category out of range");
  return kCategoryNames[index];
}

std::string_view input_kind_name(TransformInputKind kind) {
  auto index = static_cast<std::size_t>(kind);
  QM_CHECK(index < kInputKindNames.size(), "transform input kind out of range");
  return kInputKindNames[index];
}

nlohmann::ordered_json serialize_transform_catalogue() {
  auto rows = nlohmann::ordered_json::array();
  for (const CatalogueEntry& entry : kCatalogue) {
    rows.push_back({
        {"id", transform_name(entry.id)},
        {"category", category_name(entry.category)},
        {"i18nKey", entry.label_key},
        {"input", input_kind_name(entry.input)},
        {"editsText", entry.edits_text()},
    });
  }
  return rows;
}

}  // namespace qm
