#include "core/pictures/ocr/text_recognizer.h"

#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/pictures/decode_picture_rgba.h"
#include "core/pictures/encode_png.h"
#include "core/pictures/png_dimensions.h"

namespace qm {
namespace {

using RecognizedLines = std::expected<std::vector<std::string>, OcrFailure>;

// What the engine saw of each prepared picture.
struct Seen {
  PictureSize size;
  Bytes first_pixel;
};

// An engine that answers from a script, one answer per recognition, and records what it saw.
class ScriptedEngine final : public OcrEngine {
 public:
  ScriptedEngine(std::deque<RecognizedLines>* script, std::vector<Seen>* seen) : script_(script), seen_(seen) {}
  RecognizedLines recognize_lines(ByteView prepared_png) override {
    auto picture = decode_picture_rgba(prepared_png);
    seen_->push_back({{picture->width, picture->height}, Bytes(picture->rgba.begin(), picture->rgba.begin() + 4)});
    if (script_->empty()) return std::vector<std::string>{};
    RecognizedLines next = script_->front();
    script_->pop_front();
    return next;
  }

 private:
  std::deque<RecognizedLines>* script_;
  std::vector<Seen>* seen_;
};

struct ScriptedPlatform final : OcrPlatform {
  std::optional<std::uint32_t> max_side = 10000;
  bool has_recognizer = true;
  mutable int engines_made = 0;
  mutable std::deque<RecognizedLines> script;
  mutable std::vector<Seen> seen;

  std::optional<std::uint32_t> max_image_dimension() const override { return max_side; }
  std::unique_ptr<OcrEngine> create_engine_for_user_languages() const override {
    ++engines_made;
    if (!has_recognizer) return nullptr;
    return std::make_unique<ScriptedEngine>(&script, &seen);
  }
  std::vector<std::uint32_t> seen_widths() const {
    std::vector<std::uint32_t> widths;
    for (const auto& s : seen) widths.push_back(s.size.width);
    return widths;
  }
};

Bytes picture_png(std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 4> pixel = {0, 0, 0, 255}) {
  Bytes rgba;
  for (std::size_t i = 0; i < std::size_t{width} * height; ++i) rgba.insert(rgba.end(), pixel.begin(), pixel.end());
  return *encode_png(width, height, rgba);
}

RecognizedLines lines(std::vector<std::string> texts) { return texts; }

struct PassCase {
  std::string name;
  std::uint32_t width, height, max_side;
  std::deque<RecognizedLines> script;
  std::vector<std::uint32_t> expected_widths;  // of the pictures the engine saw, in order
  std::expected<std::string, OcrFailure> expected;
};

TEST(OcrPicture, PassesAndVoting) {
  const std::vector<PassCase> table = {
      {"small lettering is read at scales 2 to 8", 40, 10, 10000, {}, {80, 120, 160, 200, 240, 280, 320}, ""},
      {"a wide picture fits the limit only twice: one pass at scale 2", 2000, 100, 4000, {lines({"x"})}, {4000}, "x"},
      {"119 high still counts as small lettering", 10, 119, 10000, {}, {20, 30, 40, 50, 60, 70, 80}, ""},
      {"the scales stop where the picture no longer fits", 100, 50, 450, {}, {200, 300, 400}, ""},
      {"120 high takes one pass", 100, 120, 10000, {lines({"text"})}, {100}, "text"},
      {"a large picture with no text is looked at again at twice the size", 300, 200, 600, {lines({})}, {300, 600}, ""},
      {"a second look only when twice the picture fits", 300, 200, 599, {lines({})}, {300}, ""},
      {"a wider picture is shrunk into the limit", 300, 200, 150, {lines({"a"})}, {150}, "a"},
      {"too big to enlarge: one pass", 100, 100, 150, {lines({"a"})}, {100}, "a"},
      {"lines are joined with CRLF", 100, 200, 10000, {lines({"one", "two", "three"})}, {100}, "one\r\ntwo\r\nthree"},
      {"one pass reports its failure", 100, 200, 10000, {std::unexpected(OcrFailure::Failed)}, {100},
       std::unexpected(OcrFailure::Failed)},
      // Voting among the passes of a small picture (2 to 4 with a limit of 400 for 100 x 10).
      {"the most frequent of the longest texts", 100, 10, 400,
       {lines({"abcdefghij"}), lines({"abcdefghij"}), lines({"abcdefghi"})}, {200, 300, 400}, "abcdefghij"},
      {"the count decides before the vote", 100, 10, 400,
       {lines({"abcdefghi"}), lines({"abcdefghi"}), lines({"abcdefghij"})}, {200, 300, 400}, "abcdefghij"},
      {"equal counts once each: the smaller scale", 100, 10, 300, {lines({"left"}), lines({"rite"})}, {200, 300}, "left"},
      {"texts differing in spaces are different texts", 100, 10, 400,
       {lines({"a b"}), lines({"a  b"}), lines({"a  b"})}, {200, 300, 400}, "a  b"},
      {"line breaks do not count as characters", 100, 10, 300, {lines({"ab", "c"}), lines({"abcd"})}, {200, 300}, "abcd"},
      {"failed passes are left out of the vote", 100, 10, 400,
       {std::unexpected(OcrFailure::Failed), lines({"kept"}), std::unexpected(OcrFailure::Unreadable)}, {200, 300, 400}, "kept"},
      {"when every pass fails, the first failure", 100, 10, 300,
       {std::unexpected(OcrFailure::Unreadable), std::unexpected(OcrFailure::Failed)}, {200, 300},
       std::unexpected(OcrFailure::Unreadable)},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    ScriptedPlatform platform;
    platform.max_side = row.max_side;
    platform.script = row.script;
    EXPECT_EQ(TextRecognizer(platform).ocr_picture(picture_png(row.width, row.height)), row.expected);
    EXPECT_EQ(platform.seen_widths(), row.expected_widths);
    EXPECT_EQ(platform.engines_made, 1);
  }
}

TEST(OcrPicture, FailuresBeforeAnyPictureWork) {
  ScriptedPlatform unreachable;
  unreachable.max_side = std::nullopt;
  EXPECT_EQ(TextRecognizer(unreachable).ocr_picture(picture_png(10, 10)), std::unexpected(OcrFailure::Failed));

  ScriptedPlatform no_language;
  no_language.has_recognizer = false;
  EXPECT_EQ(TextRecognizer(no_language).ocr_picture(picture_png(10, 10)), std::unexpected(OcrFailure::Unavailable));
  // An unreadable header is reported before the missing recognizer.
  EXPECT_EQ(TextRecognizer(no_language).ocr_picture(to_bytes("no picture")), std::unexpected(OcrFailure::Unreadable));
  EXPECT_EQ(no_language.engines_made, 1);

  // The header reads, the pixels do not.
  ScriptedPlatform platform;
  Bytes broken = picture_png(200, 200);
  broken.resize(broken.size() - 16);
  broken.resize(60);
  EXPECT_EQ(TextRecognizer(platform).ocr_picture(broken), std::unexpected(OcrFailure::Unreadable));
  EXPECT_TRUE(platform.seen.empty());
}

TEST(OcrPicture, TheEngineSeesTransparencyAsWhite) {
  ScriptedPlatform platform;
  platform.script = {lines({"x"})};
  EXPECT_EQ(TextRecognizer(platform).ocr_picture(picture_png(130, 130, {0, 0, 0, 0})), "x");
  ASSERT_EQ(platform.seen.size(), 1u);
  EXPECT_EQ(platform.seen[0].first_pixel, (Bytes{255, 255, 255, 255}));
}

}  // namespace
}  // namespace qm
