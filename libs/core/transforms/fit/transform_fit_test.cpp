#include "core/transforms/fit/transform_fit.h"

#include <map>

#include <gtest/gtest.h>

#include "core/transforms/transform_catalogue.h"

namespace qm {
namespace {
// The enumerators brought in by name stay in this file's own namespace: in a unity batch the
// other sources keep the same names for their own things.
namespace fit_test {

using enum TransformId;
using enum FitGrade;

constexpr std::string_view kFitJwt =
    "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiIxMjM0NTY3ODkwIiwibmFtZSI6IkpvaG4gRG9lIiwiaWF0IjoxNTE2"
    "MjM5MDIyfQ.SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV_adQssw5c";

std::map<TransformId, FitGrade> fits_of(std::string_view text, bool rich = false) {
  Transformer transformer;
  auto fits = transforms_that_fit(transformer, text, rich);
  std::map<TransformId, FitGrade> by_id(fits.begin(), fits.end());
  EXPECT_EQ(by_id.size(), kTransformCount);
  return by_id;
}

// One clip of each text class, with the grades that show its class at work.
TEST(TransformFit, OneClipOfEachClass) {
  struct Case {
    std::string_view what;
    std::string text;
    std::map<TransformId, FitGrade> grades;
  };
  const Case cases[] = {
      {"pretty JSON", "{\n  \"name\": \"Ada\",\n  \"tags\": []\n}",
       {{JsonPretty, Unchanged}, {JsonMinify, Suited}, {Upper, Plain}, {CamelCase, Misfit}, {NumberLines, Plain},
        {Base64Decode, Misfit}}},
      {"minified JSON", R"({"a":[1,2]})", {{JsonMinify, Unchanged}, {JsonPretty, Suited}, {SnakeCase, Misfit}}},
      {"JWT", std::string(kFitJwt),
       {{JwtDecode, Suited}, {NumberLines, Misfit}, {CamelCase, Misfit}, {SortLines, Unchanged}, {Upper, Plain},
        {Base64Decode, Misfit}}},
      {"several lines", "pear tree\napple pie\nfig jam",
       {{SortLines, Suited}, {NumberLines, Suited}, {LineEndingsCrlf, Suited}, {LineEndingsLf, Unchanged},
        {TrimLines, Unchanged}, {DedupeLines, Unchanged}, {CamelCase, Plain}, {PathSwap, Unchanged},
        {JsonPretty, Misfit}}},
      {"sorted lines", "apple pie\nfig jam\npear tree", {{SortLines, Unchanged}, {NumberLines, Suited}}},
      {"web address", "https://example.com",
       {{Upper, Plain}, {NumberLines, Misfit}, {Base64Decode, Misfit}, {PathSwap, Misfit}, {KebabCase, Misfit}}},
      {"drive path", "C:\\Program Files\\x",
       {{PathSwap, Suited}, {NumberLines, Misfit}, {CamelCase, Misfit}, {Upper, Plain}}},
      {"unix path", "/usr/bin", {{PathSwap, Suited}, {SnakeCase, Misfit}}},
      {"hex", "48656c6c6f",
       {{HexDecode, Suited}, {Upper, Plain}, {NumberLines, Misfit}, {NumberToDecimal, Misfit}, {PathSwap, Unchanged}}},
      {"Base64", "SGVsbG8gV29ybGQ=", {{Base64Decode, Suited}, {CamelCase, Misfit}, {Lower, Plain}}},
      {"number", "0xff",
       {{NumberToDecimal, Suited}, {NumberToBinary, Suited}, {NumberToHex, Unchanged}, {Upper, Plain},
        {NumberLines, Misfit}}},
      {"escaped", "caf\\u00e9",
       {{UnicodeUnescape, Suited}, {NumberLines, Misfit}, {PathSwap, Misfit}, {CamelCase, Plain}}},
      {"plain", "hello world",
       {{Upper, Plain}, {Lower, Unchanged}, {CamelCase, Plain}, {NumberLines, Misfit}, {PathSwap, Unchanged},
        {JsonPretty, Misfit}, {Sha256, Plain}}},
      {"/usr alone is no path", "/usr", {{PathSwap, Misfit}, {Upper, Plain}}},
  };
  for (const Case& c : cases) {
    auto fits = fits_of(c.text);
    for (const auto& [id, grade] : c.grades)
      EXPECT_EQ(fit_grade_name(fits.at(id)), fit_grade_name(grade)) << c.what << ": " << transform_name(id);
  }
}

TEST(TransformFit, PictureFileAndGeneratorRowsDoNotDependOnTheText) {
  for (std::string_view text : {"", "hello", "{\"a\":1}", "pear\napple"}) {
    auto fits = fits_of(text);
    for (TransformId id : {OcrText, QrRead, PathsFull, PathsName, PathsQuoted, PathsSlash})
      EXPECT_EQ(fits.at(id), Misfit) << text << ": " << transform_name(id);
    EXPECT_EQ(fits.at(NewGuid), Plain) << text;
  }
}

TEST(TransformFit, PlainTextIsPlainOnlyForAClipWithRichFormats) {
  EXPECT_EQ(fits_of("hello", true).at(PlainText), Plain);
  EXPECT_EQ(fits_of("hello", false).at(PlainText), Unchanged);
}

TEST(TransformFit, AnEmptyTextIsPlainAndWhatFailsOnItIsMisfit) {
  auto fits = fits_of("");
  for (TransformId id : {Base64Decode, HexDecode, JsonPretty, JsonMinify, JwtDecode, NumberToHex, QrEncode})
    EXPECT_EQ(fits.at(id), Misfit) << transform_name(id);
  for (TransformId id : {Upper, SortLines, UnicodeUnescape, PathSwap}) EXPECT_EQ(fits.at(id), Unchanged) << transform_name(id);
  EXPECT_EQ(fits.at(Base64Encode), Unchanged);  // Base64 of nothing is nothing
  EXPECT_EQ(fits.at(Sha256), Plain);
}

TEST(TransformFit, InvalidUtf8IsGradedAsItsRepairedText) {
  auto fits = fits_of("abc\xFF");
  EXPECT_EQ(fits.at(Lower), Plain);  // the bad byte becomes U+FFFD: a different text
  EXPECT_EQ(fits.at(Upper), Plain);
  EXPECT_EQ(fits.at(HexEncode), Plain);
  EXPECT_EQ(fits.at(Base64Decode), Misfit);
}

TEST(TransformFit, ATextTooLongForAQrCodeMakesQrEncodeMisfit) {
  EXPECT_EQ(fits_of("https://example.com/" + std::string(3000, 'a')).at(QrEncode), Misfit);
}

TEST(TransformFit, AWebAddressSuitsQrEncode) {
  if (!Transformer().transform_apply(QrEncode, "https://example.com").ok)
    GTEST_SKIP() << "no QR encoder is linked in yet";
  EXPECT_EQ(fits_of("https://example.com").at(QrEncode), Suited);
}

TEST(TransformFit, GradesComeInCatalogueOrder) {
  Transformer transformer;
  auto fits = transforms_that_fit(transformer, "hello", false);
  auto rows = transform_catalogue();
  ASSERT_EQ(fits.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(fits[i].first, rows[i].id) << i;
  EXPECT_EQ(fit_grade_name(Suited), "suited");
  EXPECT_EQ(fit_grade_name(Plain), "plain");
  EXPECT_EQ(fit_grade_name(Misfit), "misfit");
  EXPECT_EQ(fit_grade_name(Unchanged), "unchanged");
}

}  // namespace fit_test
}  // namespace
}  // namespace qm
