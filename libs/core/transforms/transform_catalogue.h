#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/json/json_fwd.h"

#include "core/transforms/transform_names.h"

namespace qm {

// The group a transform is listed under; the numbers are fixed.
enum class TransformCategory : std::uint8_t {
  Encoding = 0,
  Structured,
  Lines,
  Paths,
  Casing,
  Numbers,
  Image,
  Files,
  Generators,
};

// The kind of clip content a transform takes; the numbers are fixed. `Nothing`: the transform
// ignores its input.
enum class TransformInputKind : std::uint8_t { Text = 0, Image = 1, Files = 2, Nothing = 3 };

// One row of the catalogue the page lists.
struct CatalogueEntry {
  std::string_view label_key;  // the label's translation key, "transform.…"
  TransformId id;
  TransformCategory category;
  TransformInputKind input;

  // Whether the transform turns a text into another text that can replace a selected piece of it:
  // every text transform except plainText and qrEncode.
  bool edits_text() const {
    return input == TransformInputKind::Text && id != TransformId::PlainText && id != TransformId::QrEncode;
  }
};

// The 35 rows in the order the page lists them (upper first, sha256 last).
std::span<const CatalogueEntry> transform_catalogue();

// The row of a transform; every id has exactly one.
const CatalogueEntry& catalogue_entry(TransformId id);

std::string_view category_name(TransformCategory category);
std::string_view input_kind_name(TransformInputKind kind);

// The catalogue as the page receives it: an array of the rows in catalogue order, each
// {"id", "category", "i18nKey", "input", "editsText"} in this key order.
json::Json serialize_transform_catalogue();

}  // namespace qm
