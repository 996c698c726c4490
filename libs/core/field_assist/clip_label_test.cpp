#include "core/field_assist/clip_label.h"

#include <gtest/gtest.h>

#include "base/utf8.h"
#include "core/store/clips/clip.h"

namespace qm::clip_label_test {
namespace {

std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

Clip text_clip(std::string content) {
  Clip clip;
  clip.content = std::move(content);
  return clip;
}

ClipLabel label_of(const Clip& clip, std::string_view language = "en") {
  return clip_search_label(clip, LocalDate{2026, 12, 17}, 12 * 3600, language);
}

TEST(ShortenLabel, CountsCharactersNotBytes) {
  EXPECT_EQ(shorten_label(repeat("a", 80)), repeat("a", 80));
  EXPECT_EQ(shorten_label(repeat("a", 81)), repeat("a", 79) + "\u2026");
  EXPECT_EQ(code_point_count(shorten_label(repeat("a", 81))), 80u);
  EXPECT_EQ(shorten_label(repeat("\u00e4", 80)), repeat("\u00e4", 80));
  EXPECT_EQ(shorten_label(repeat("\u00e4", 81)), repeat("\u00e4", 79) + "\u2026");
}

TEST(ShortenLabel, RepairsInvalidUtf8AndCopesWithMegabytes) {
  EXPECT_EQ(shorten_label("ab\xff"), "ab\ufffd");
  const std::string huge = repeat("x", 4 << 20);
  EXPECT_EQ(code_point_count(shorten_label(huge)), 80u);
}

TEST(ClipSearchLabel, TakesTheFirstMatchOfMaskTitleSummaryAndText) {
  Clip masked = text_clip("secret");
  masked.masked = true;
  masked.masked_by = MaskedBy{MaskedBy::User{}};
  masked.title = "My bank";
  EXPECT_EQ(label_of(masked), (ClipLabel{ClipLabel::Kind::Masked, {}, MaskedBy{MaskedBy::User{}}}));

  Clip titled = text_clip("body");
  titled.title = "  Greeting  ";
  EXPECT_EQ(label_of(titled), (ClipLabel{ClipLabel::Kind::Title, "Greeting", {}}));
  titled.title = "   ";
  EXPECT_EQ(label_of(titled), (ClipLabel{ClipLabel::Kind::Text, "body", {}}));

  EXPECT_EQ(label_of(text_clip("\n  \n\t  second line  \nthird")).text, "second line");
  EXPECT_EQ(label_of(text_clip("")), (ClipLabel{ClipLabel::Kind::Text, "", {}}));
  EXPECT_EQ(label_of(text_clip("bad \xc3 byte")).text, "bad \ufffd byte");

  Clip picture;
  picture.kind = ClipKind::Image;
  picture.content = R"({"width":640,"height":480,"format":"png"})";
  EXPECT_EQ(label_of(picture).text, "640 \u00d7 480 \u00b7 png");

  Clip files;
  files.kind = ClipKind::Files;
  files.content = R"(["C:\\Users\\a\\report.pdf","/home/a/notes.txt"])";
  EXPECT_EQ(label_of(files).text, "report.pdf, notes.txt");
}

TEST(ClipSearchLabel, ShowsAStandInForTheClipboardPlaceholder) {
  Clip clip = text_clip("{Clipboard}");
  clip.saved = true;
  clip.origin = ClipOrigin::Written;
  EXPECT_EQ(label_of(clip, "de").text, "[Zwischenablage]");
  EXPECT_EQ(label_of(clip, "en").text, "[Clipboard]");
  clip.saved = false;  // a copy keeps its braces
  EXPECT_EQ(label_of(clip, "de").text, "{Clipboard}");
}

}  // namespace
}  // namespace qm::clip_label_test
