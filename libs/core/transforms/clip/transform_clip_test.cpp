#include "core/transforms/clip/transform_clip.h"

#include <gtest/gtest.h>

#include "core/transforms/clip/transformer.h"

namespace qm {
namespace {
// The enumerators brought in by name stay in this file's own namespace: in a unity batch the
// other sources keep the same names for their own things.
namespace clip_test {

using enum TransformId;
using enum TransformError;

const Bytes kSomePng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Readers that answer fixed results and remember what they were handed.
struct FixedReaders {
  explicit FixedReaders(std::expected<std::string, TransformError> text) : recognised(std::move(text)) {}

  std::expected<std::string, TransformError> recognised;
  TransformOutput qr = text_output("qr payload");
  mutable Bytes seen;

  PictureReaders readers() const {
    return {
        [this](ByteView png) {
          seen.assign(png.begin(), png.end());
          return recognised;
        },
        [this](ByteView png) {
          seen.assign(png.begin(), png.end());
          return qr;
        },
    };
  }
};

bool is_guid(const TransformOutput& out) { return out.ok && out.text.size() == 36 && out.text[14] == '4'; }

TEST(TransformClip, EachTransformTakesOnlyItsKindOfContent) {
  struct Case {
    TransformId id;
    TransformInput input;
    TransformError error;
  };
  const Case cases[] = {
      {OcrText, TextInput{"text"}, NotImage},
      {QrRead, TextInput{"text"}, NotImage},
      {QrRead, FilesInput{{"C:\\a"}}, NotImage},
      {OcrText, NoInput{}, NotImage},
      {PathsName, PictureInput{kSomePng}, NotFiles},
      {PathsFull, TextInput{"C:\\a"}, NotFiles},
      {Upper, FilesInput{{"C:\\a"}}, NotText},
      {Upper, PictureInput{kSomePng}, NotText},
      {QrEncode, PictureInput{kSomePng}, NotText},
      {Sha256, NoInput{}, NotText},
      {OcrText, PictureInput{}, ImageUnreadable},
      {QrRead, PictureInput{}, ImageUnreadable},
  };
  FixedReaders fixed("never read");
  for (const Case& c : cases) {
    TransformOutput out = transform_clip(c.id, c.input, fixed.readers());
    EXPECT_FALSE(out.ok) << transform_name(c.id);
    EXPECT_EQ(out.error, c.error) << transform_name(c.id);
    EXPECT_TRUE(out.text.empty()) << transform_name(c.id);
  }
  EXPECT_TRUE(fixed.seen.empty());
}

TEST(TransformClip, NewGuidRunsWhateverTheInput) {
  const PictureReaders readers = picture_readers_without_recognition();
  for (const TransformInput& input :
       {TransformInput{NoInput{}}, TransformInput{TextInput{"x"}}, TransformInput{PictureInput{kSomePng}},
        TransformInput{FilesInput{{"C:\\a"}}}}) {
    EXPECT_TRUE(is_guid(transform_clip(NewGuid, input, readers)));
  }
}

TEST(TransformClip, TextGoesToTheTextTransforms) {
  const PictureReaders readers = picture_readers_without_recognition();
  EXPECT_EQ(transform_clip(Upper, TextInput{"abc"}, readers), text_output("ABC"));
  EXPECT_EQ(transform_clip(HexDecode, TextInput{"zz"}, readers), failed_output(InvalidHex));
  EXPECT_EQ(transform_clip(QrEncode, TextInput{"  "}, readers), failed_output(NoText));
}

TEST(TransformClip, RecognisedTextIsKeptAsReturnedUnlessItIsBlank) {
  struct Case {
    std::expected<std::string, TransformError> recognised;
    TransformOutput out;
  };
  const Case cases[] = {
      {"  leading spaces\r\nsecond line ", text_output("  leading spaces\r\nsecond line ")},
      {" \r\n \t", failed_output(NoText)},
      {"", failed_output(NoText)},
      {"\xE3\x80\x80", failed_output(NoText)},  // ideographic space
      {std::unexpected(OcrUnavailable), failed_output(OcrUnavailable)},
      {std::unexpected(ImageUnreadable), failed_output(ImageUnreadable)},
  };
  for (const Case& c : cases) {
    FixedReaders fixed(c.recognised);
    EXPECT_EQ(transform_clip(OcrText, PictureInput{kSomePng}, fixed.readers()), c.out);
    EXPECT_EQ(fixed.seen, kSomePng);
  }
}

TEST(TransformClip, QrReadAnswersWhatTheReaderFinds) {
  FixedReaders fixed("unused");
  fixed.qr = text_output("first\r\nsecond");
  EXPECT_EQ(transform_clip(QrRead, PictureInput{kSomePng}, fixed.readers()), text_output("first\r\nsecond"));
  EXPECT_EQ(fixed.seen, kSomePng);
}

TEST(TransformClip, WithoutRecognitionTextIsUnavailableAndQrCodesAreRead) {
  Transformer transformer;
  EXPECT_EQ(transformer.transform_clip(OcrText, PictureInput{kSomePng}), failed_output(OcrUnavailable));
  EXPECT_EQ(transformer.transform_clip(QrRead, PictureInput{kSomePng}), failed_output(ImageUnreadable));
}

TEST(TransformClip, PathTransforms) {
  struct Case {
    TransformId id;
    std::vector<std::string> paths;
    std::string_view text;
  };
  const Case cases[] = {
      {PathsName, {"C:\\Users\\a\\Desktop\\"}, "Desktop"},
      {PathsName, {"C:\\"}, "C:"},
      {PathsName, {"D:\\data\\report.txt"}, "report.txt"},
      {PathsName, {"/"}, ""},
      {PathsName, {"\\\\server\\share\\x/y.txt"}, "y.txt"},
      {PathsName, {"plain"}, "plain"},
      {PathsName, {"C:\\a\\b", "/", "c.txt"}, "b\r\n\r\nc.txt"},
      {PathsSlash, {"C:\\a\\b.txt"}, "C:/a/b.txt"},
      {PathsQuoted, {"C:\\a b\\c", "D:\\\"odd\""}, "\"C:\\a b\\c\"\r\n\"D:\\\"odd\"\""},
      {PathsFull, {"C:\\a", "D:\\b"}, "C:\\a\r\nD:\\b"},
      {PathsFull, {}, ""},
      {PathsQuoted, {}, ""},
  };
  const PictureReaders readers = picture_readers_without_recognition();
  for (const Case& c : cases) {
    EXPECT_EQ(transform_clip(c.id, FilesInput{c.paths}, readers), text_output(std::string(c.text)))
        << transform_name(c.id) << " " << c.text;
  }
}

}  // namespace clip_test
}  // namespace
}  // namespace qm
