#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "core/placeholders/testing/fixed_moment.h"
#include "core/store/clips/clip.h"
#include "core/view/clip_placeholder_info.h"

namespace qm {
namespace {

using K = PlaceholderKind;

using testing::kAfternoon;
using testing::kMonday;

Clip changed_text_clip(std::string content, std::function<void(Clip&)> change) {
  Clip clip;
  clip.id = Id::random_v4();
  clip.content = std::move(content);
  change(clip);
  return clip;
}

void saved_written(Clip& c) {
  c.saved = true;
  c.origin = ClipOrigin::Written;
}

TEST(ClipPlaceholderInfo, FilledClipsTakePreviewAndCodeGuessFromTheFilledText) {
  struct Case {
    const char* what;
    Clip clip;
    std::string preview;
    bool is_code;
    std::optional<std::string> resolved;
    std::vector<K> placeholders, unfilled;
  };
  const std::string long_tail(400, 'x');
  const Case cases[] = {
      {"filled date", changed_text_clip("  on {Date} ", saved_written), "on 2024-02-05", false, "  on 2024-02-05 ", {K::date}, {}},
      {"the filled text decides the code guess", changed_text_clip("{Clipboard}", saved_written), "https://example.org", true,
       "https://example.org", {K::clipboard}, {}},
      {"the raw braces would have looked like code", changed_text_clip("{Date}", saved_written), "2024-02-05", false,
       "2024-02-05", {K::date}, {}},
      {"the preview of a long filled text is cut",
       changed_text_clip("{Date} " + long_tail, saved_written), "2024-02-05 " + std::string(309, 'x') + "\u2026", false,
       "2024-02-05 " + long_tail, {K::date}, {}},
      {"a copied saved clip only lists its kinds", changed_text_clip("on {Date}", [](Clip& c) { c.saved = true; }), "on {Date}",
       false, std::nullopt, {K::date}, {}},
      {"an unsaved written clip has none", changed_text_clip("on {Date}", [](Clip& c) { c.origin = ClipOrigin::Written; }),
       "on {Date}", false, std::nullopt, {}, {}},
      {"a pinned edited clip is filled", changed_text_clip("{Week}", [](Clip& c) { c.pinned = c.has_original = true; }), "6",
       false, "6", {K::week}, {}},
  };
  for (const auto& c : cases) {
    PlaceholderContext page([] { return std::optional<std::string>("https://example.org"); });
    ClipListItem item = clip_placeholder_info(c.clip, kMonday, kAfternoon, page);
    EXPECT_EQ(item.preview, c.preview) << c.what;
    EXPECT_EQ(item.is_code, c.is_code) << c.what;
    EXPECT_EQ(item.resolved, c.resolved) << c.what;
    EXPECT_EQ(item.placeholders, c.placeholders) << c.what;
    EXPECT_EQ(item.unfilled, c.unfilled) << c.what;
    EXPECT_EQ(item.text, c.clip.content) << c.what;  // the stored text stays whole
  }
}

TEST(ClipPlaceholderInfo, MaskedAndNonTextClipsHaveNoPlaceholderFields) {
  int asked = 0;
  PlaceholderContext page([&] {
    ++asked;
    return std::optional<std::string>("x");
  });
  const Clip clips[] = {
      changed_text_clip("{Clipboard}", [](Clip& c) { saved_written(c); c.masked = true; }),
      changed_text_clip(R"(["{Clipboard}"])", [](Clip& c) { saved_written(c); c.kind = ClipKind::Files; }),
  };
  for (const Clip& clip : clips) {
    ClipListItem item = clip_placeholder_info(clip, kMonday, kAfternoon, page);
    EXPECT_EQ(item, clip_list_item(clip));
    EXPECT_TRUE(item.placeholders.empty());
  }
  EXPECT_EQ(asked, 0);
}

}  // namespace
}  // namespace qm
