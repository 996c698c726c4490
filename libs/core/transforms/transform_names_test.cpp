#include "core/transforms/transform_names.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(TransformNames, NumbersAndNamesAreFixed) {
  struct Case {
    int number;
    std::string_view name;
  };
  const Case cases[] = {
      {0, "base64Encode"}, {9, "sha256"},          {10, "newGuid"},   {11, "pathSwap"},
      {18, "upper"},       {26, "numberToBinary"}, {27, "ocrText"},   {28, "qrRead"},
      {29, "qrEncode"},    {30, "pathsFull"},      {33, "pathsSlash"}, {34, "plainText"},
  };
  for (const Case& c : cases) {
    auto id = static_cast<TransformId>(c.number);
    EXPECT_EQ(transform_name(id), c.name) << c.number;
    EXPECT_EQ(find_transform(c.name), id) << c.name;
  }
}

TEST(TransformNames, EveryNameReadsBackToItsOwnId) {
  ASSERT_EQ(all_transforms().size(), kTransformCount);
  ASSERT_EQ(transform_names().size(), kTransformCount);
  for (std::size_t i = 0; i < kTransformCount; ++i) {
    TransformId id = all_transforms()[i];
    EXPECT_EQ(static_cast<std::size_t>(id), i);
    EXPECT_EQ(transform_names()[i], transform_name(id));
    EXPECT_EQ(find_transform(transform_name(id)), id);
  }
}

TEST(TransformNames, OnlyTheExactNameIsAccepted) {
  for (std::string_view text : {"Upper", "UPPER", " upper", "upper ", "", "34", "plain_text",
                                "plainText\n"}) {
    EXPECT_FALSE(find_transform(text)) << text;
  }
}

TEST(TransformNames, AnUnknownNameIsRefusedListingEveryNameInIdOrder) {
  auto read = transform_from_name("Upper");
  ASSERT_FALSE(read);
  std::string want = "unknown variant `Upper`, expected one of ";
  for (std::size_t i = 0; i < kTransformCount; ++i) {
    if (i) want += ", ";
    want += "`" + std::string(transform_names()[i]) + "`";
  }
  EXPECT_EQ(read.error().text(), want);
  EXPECT_EQ(transform_from_name("qrRead"), TransformId::QrRead);
}

TEST(TransformNames, SerializeAppendsTheNameAsJsonString) {
  std::string out = "{\"quick_transform\":";
  serialize_transform(TransformId::PathsQuoted, out);
  out += '}';
  EXPECT_EQ(out, "{\"quick_transform\":\"pathsQuoted\"}");
}

}  // namespace
}  // namespace qm
