#include "core/transforms/transform_catalogue.h"

#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/transforms/transform_error.h"
#include "core/transforms/transform_output.h"

namespace qm {
namespace {

TEST(TransformCatalogue, RowsFollowThePageOrderWithTheirColumns) {
  struct Case {
    std::size_t row;
    TransformId id;
    TransformCategory category;
    TransformInputKind input;
    std::string_view label_key;
  };
  using enum TransformId;
  using C = TransformCategory;
  using I = TransformInputKind;
  const Case cases[] = {
      {0, Upper, C::Casing, I::Text, "transform.uppercase"},
      {6, PlainText, C::Casing, I::Text, "transform.plainText"},
      {8, DedupeLines, C::Lines, I::Text, "transform.removeDuplicateLines"},
      {13, PathSwap, C::Paths, I::Text, "transform.swapPathFormat"},
      {14, JsonPretty, C::Structured, I::Text, "transform.formatJson"},
      {19, HexEncode, C::Encoding, I::Text, "transform.encodeHex"},
      {24, NumberToHex, C::Numbers, I::Text, "transform.numberToHex"},
      {26, OcrText, C::Image, I::Image, "transform.ocrText"},
      {28, QrEncode, C::Image, I::Text, "transform.qrEncode"},
      {31, PathsQuoted, C::Files, I::Files, "transform.pathsQuoted"},
      {33, NewGuid, C::Generators, I::Nothing, "transform.newGuid"},
      {34, Sha256, C::Generators, I::Text, "transform.hashSha256"},
  };
  auto rows = transform_catalogue();
  ASSERT_EQ(rows.size(), kTransformCount);
  for (const Case& c : cases) {
    const CatalogueEntry& entry = rows[c.row];
    EXPECT_EQ(entry.id, c.id) << c.row;
    EXPECT_EQ(entry.category, c.category) << c.row;
    EXPECT_EQ(entry.input, c.input) << c.row;
    EXPECT_EQ(entry.label_key, c.label_key) << c.row;
  }
}

TEST(TransformCatalogue, EveryIdHasExactlyItsOwnRow) {
  std::set<TransformId> ids;
  for (const CatalogueEntry& entry : transform_catalogue()) ids.insert(entry.id);
  EXPECT_EQ(ids.size(), kTransformCount);
  for (TransformId id : all_transforms()) EXPECT_EQ(catalogue_entry(id).id, id) << transform_name(id);
}

TEST(TransformCatalogue, OnlyTextRewritingTransformsEditText) {
  using enum TransformId;
  const std::set<TransformId> not_editing{PlainText, OcrText, QrRead, QrEncode, PathsFull,
                                          PathsName, PathsQuoted, PathsSlash, NewGuid};
  std::size_t editing = 0;
  for (const CatalogueEntry& entry : transform_catalogue()) {
    EXPECT_EQ(entry.edits_text(), !not_editing.contains(entry.id)) << transform_name(entry.id);
    editing += entry.edits_text();
  }
  EXPECT_EQ(editing, 26u);
}

TEST(TransformCatalogue, JsonListsRowsWithKeysInOrder) {
  auto json = serialize_transform_catalogue();
  ASSERT_EQ(json.size(), kTransformCount);
  EXPECT_EQ(json.front().dump(),
            R"({"id":"upper","category":"casing","i18nKey":"transform.uppercase","input":"text","editsText":true})");
  EXPECT_EQ(json[26].dump(),
            R"({"id":"ocrText","category":"image","i18nKey":"transform.ocrText","input":"image","editsText":false})");
  EXPECT_EQ(json[33].dump(),
            R"({"id":"newGuid","category":"generators","i18nKey":"transform.newGuid","input":"nothing","editsText":false})");
  EXPECT_EQ(json.back().dump(),
            R"({"id":"sha256","category":"generators","i18nKey":"transform.hashSha256","input":"text","editsText":true})");
}

TEST(TransformCatalogue, CategoryAndInputNamesFollowTheirCodes) {
  const std::string_view categories[] = {"encoding", "structured", "lines",  "paths",     "casing",
                                         "numbers",  "image",      "files", "generators"};
  for (std::size_t i = 0; i < std::size(categories); ++i)
    EXPECT_EQ(category_name(static_cast<TransformCategory>(i)), categories[i]);
  const std::string_view inputs[] = {"text", "image", "files", "nothing"};
  for (std::size_t i = 0; i < std::size(inputs); ++i)
    EXPECT_EQ(input_kind_name(static_cast<TransformInputKind>(i)), inputs[i]);
}

TEST(TransformError, NamesAndKeysFollowTheirCodes) {
  struct Case {
    int code;
    std::string_view name;
    std::string_view key;
  };
  const Case cases[] = {
      {0, "notText", "transform.errNotText"},
      {1, "invalidBase64", "transform.errBase64"},
      {2, "invalidJson", "transform.errJson"},
      {3, "invalidHex", "transform.errHex"},
      {4, "invalidEscape", "transform.errEscape"},
      {5, "invalidJwt", "transform.errJwt"},
      {6, "invalidNumber", "transform.errNumber"},
      {7, "numberTooLarge", "transform.errNumberRange"},
      {8, "notImage", "transform.errNotImage"},
      {9, "notFiles", "transform.errNotFiles"},
      {10, "noText", "transform.errNoText"},
      {11, "ocrUnavailable", "transform.errOcrUnavailable"},
      {12, "imageUnreadable", "transform.errImageUnreadable"},
      {13, "noQrCode", "transform.errNoQrCode"},
      {14, "qrTooLong", "transform.errQrTooLong"},
  };
  ASSERT_EQ(std::size(cases), kTransformErrorCount);
  for (const Case& c : cases) {
    auto error = static_cast<TransformError>(c.code);
    EXPECT_EQ(transform_error_name(error), c.name);
    EXPECT_EQ(transform_error_key(error), c.key);
  }
}

TEST(TransformOutput, JsonWritesOkTextErrorAndOnlyAPictureItsDataUrl) {
  struct Case {
    TransformOutput output;
    std::string_view json;
  };
  TransformOutput picture;
  picture.ok = true;
  picture.image_data_url = "data:image/png;base64,iVBO";
  picture.png = Bytes{0x89, 'P', 'N', 'G'};
  const Case cases[] = {
      {text_output("ABC"), R"({"ok":true,"text":"ABC","error":null})"},
      {text_output(""), R"({"ok":true,"text":"","error":null})"},
      {failed_output(TransformError::InvalidJson), R"({"ok":false,"text":"","error":"invalidJson"})"},
      {picture, R"({"ok":true,"text":"","error":null,"imageDataUrl":"data:image/png;base64,iVBO"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(serialize_transform_output(c.output).dump(), c.json);
}

TEST(TransformOutput, ExactlyOneOfOkAndErrorHolds) {
  auto good = text_output("x");
  EXPECT_TRUE(good.ok);
  EXPECT_FALSE(good.error);
  auto bad = failed_output(TransformError::NoQrCode);
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.error, TransformError::NoQrCode);
  EXPECT_TRUE(bad.text.empty());
}

}  // namespace
}  // namespace qm
