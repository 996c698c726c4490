#include "core/transforms/clip/picture_readers.h"

#include <gtest/gtest.h>

#include "core/pictures/encode_png.h"
#include "core/pictures/ocr/text_recognizer.h"
#include "core/transforms/clip/transformer.h"

namespace qm {
namespace {
// The enumerators brought in by name stay in this file's own namespace: in a unity batch the
// other sources keep the same names for their own things.
namespace picture_readers_test {

using enum TransformError;

// A platform whose recognition answers two fixed lines, or is missing in one of its ways.
struct FixedPlatform final : OcrPlatform {
  std::optional<std::uint32_t> max_side = 1000;
  bool has_recognizer = true;

  struct Engine final : OcrEngine {
    std::expected<std::vector<std::string>, OcrFailure> recognize_lines(ByteView) override {
      return std::vector<std::string>{"first line", "second line"};
    }
  };
  std::optional<std::uint32_t> max_image_dimension() const override { return max_side; }
  std::unique_ptr<OcrEngine> create_engine_for_user_languages() const override {
    return has_recognizer ? std::make_unique<Engine>() : nullptr;
  }
};

TEST(PictureReaders, RecognitionFailuresBecomeTransformErrors) {
  const Bytes picture = *encode_png(200, 200, Bytes(200 * 200 * 4, 255));
  FixedPlatform working, unreachable, no_language;
  unreachable.max_side = std::nullopt;
  no_language.has_recognizer = false;

  EXPECT_EQ(picture_readers(TextRecognizer(working)).recognise_text(picture), "first line\r\nsecond line");
  EXPECT_EQ(picture_readers(TextRecognizer(no_language)).recognise_text(picture), std::unexpected(OcrUnavailable));
  EXPECT_EQ(picture_readers(TextRecognizer(unreachable)).recognise_text(picture), std::unexpected(ImageUnreadable));
  EXPECT_EQ(picture_readers(TextRecognizer(working)).recognise_text(to_bytes("no picture")),
            std::unexpected(ImageUnreadable));
}

// qrEncode draws what qrRead reads back, through the transformer the program holds.
TEST(PictureReaders, QrEncodeAndQrReadRoundTrip) {
  FixedPlatform platform;
  Transformer transformer;
  transformer.pictures = picture_readers(TextRecognizer(platform));
  for (const std::string text : {"https://example.org/a?b=c", "Grüße, 日本語", "  spaced  "}) {
    const TransformOutput code = transformer.transform_apply(TransformId::QrEncode, text);
    ASSERT_TRUE(code.ok && code.png) << text;
    EXPECT_EQ(transformer.transform_clip(TransformId::QrRead, PictureInput{*code.png}), text_output(text));
  }
  EXPECT_EQ(transformer.transform_apply(TransformId::QrEncode, std::string(2332, 'q')), failed_output(QrTooLong));
  const Bytes blank = *encode_png(200, 200, Bytes(200 * 200 * 4, 255));
  EXPECT_EQ(transformer.transform_clip(TransformId::OcrText, PictureInput{blank}), text_output("first line\r\nsecond line"));
}

}  // namespace picture_readers_test
}  // namespace
}  // namespace qm
