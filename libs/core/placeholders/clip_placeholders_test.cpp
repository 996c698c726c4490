#include "core/placeholders/clip_placeholders.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/placeholders/testing/fixed_moment.h"

namespace qm {
namespace {

using K = PlaceholderKind;

using testing::kAfternoon;
using testing::kMonday;

PlaceholderClip placeholder_clip(std::string_view text) {
  PlaceholderClip clip;
  clip.text = text;
  clip.is_text = true;
  return clip;
}

struct ClipCase {
  const char* what;
  PlaceholderClip clip;
  bool expanded;  // expand_clip_placeholders gives an expansion
  ClipPlaceholderFields fields;
};

PlaceholderClip with(PlaceholderClip clip, void (*change)(PlaceholderClip&)) {
  change(clip);
  return clip;
}

TEST(ClipPlaceholders, OnlyWrittenOrEditedSavedTextClipsAreFilled) {
  const PlaceholderClip date = placeholder_clip("on {Date}");
  const std::vector<ClipCase> table = {
      {"saved, written", with(date, [](auto& c) { c.saved = c.written = true; }), true,
       {"on 2024-02-05", {K::date}, {}}},
      {"pinned, edited", with(date, [](auto& c) { c.pinned = c.edited = true; }), true,
       {"on 2024-02-05", {K::date}, {}}},
      {"saved copy, never edited: listed, not filled", with(date, [](auto& c) { c.saved = true; }),
       false, {std::nullopt, {K::date}, {}}},
      {"pinned copy, never edited", with(date, [](auto& c) { c.pinned = true; }), false,
       {std::nullopt, {K::date}, {}}},
      {"history clip, written", with(date, [](auto& c) { c.written = true; }), false, {}},
      {"masked", with(date, [](auto& c) { c.saved = c.written = c.masked = true; }), false, {}},
      {"picture", with(date, [](auto& c) { c.saved = c.written = true; c.is_text = false; }),
       false, {}},
      {"no placeholder",
       with(placeholder_clip("{date} {{Date}}"), [](auto& c) { c.saved = c.written = true; }), false, {}},
      {"unfilled format",
       with(placeholder_clip("{Date:Q} {KW}"), [](auto& c) { c.saved = c.edited = true; }), true,
       {"{Date:Q} 6", {K::date, K::week}, {K::date}}},
  };
  for (const ClipCase& c : table) {
    SCOPED_TRACE(c.what);
    ClipboardReader none;
    auto expansion = expand_clip_placeholders(c.clip, kMonday, kAfternoon, none);
    EXPECT_EQ(expansion.has_value(), c.expanded);
    PlaceholderContext page(none);
    EXPECT_EQ(clip_placeholder_fields(c.clip, kMonday, kAfternoon, page), c.fields);
  }
}

// One page of list items reads the clipboard once, when its first filled clip needs it, and
// never for clips whose placeholders are only listed.
TEST(ClipPlaceholders, APageAsksTheClipboardOnceForAllItsClips) {
  struct PageCase {
    std::vector<PlaceholderClip> clips;
    std::optional<std::string> answer;
    int expected_calls;
  };
  auto filled = [](std::string_view text) {
    return with(placeholder_clip(text), [](auto& c) { c.saved = c.written = true; });
  };
  auto copied = [](std::string_view text) {
    return with(placeholder_clip(text), [](auto& c) { c.saved = true; });
  };
  const std::vector<PageCase> table = {
      {{filled("{Clipboard}"), filled("a {Clipboard} b"), filled("{Zwischenablage}")}, "x", 1},
      {{filled("{Clipboard}"), filled("{Clipboard}")}, std::nullopt, 1},
      {{filled("{Date}"), copied("{Clipboard}"), filled("{Clipboard:x}")}, "x", 0},
      {{}, "x", 0},
  };
  for (const PageCase& c : table) {
    int calls = 0;
    PlaceholderContext page([&] {
      ++calls;
      return c.answer;
    });
    for (const PlaceholderClip& clip : c.clips) {
      ClipPlaceholderFields fields = clip_placeholder_fields(clip, kMonday, kAfternoon, page);
      bool needs_clipboard = clip.written && clip.text.find("{Clipboard}") != std::string::npos;
      if (!needs_clipboard) continue;
      if (c.answer) {
        EXPECT_EQ(fields.resolved->find("{Clipboard}"), std::string::npos);
      } else {
        EXPECT_EQ(fields.unfilled, std::vector<K>{K::clipboard});
      }
    }
    EXPECT_EQ(calls, c.expected_calls);
  }
}

}  // namespace
}  // namespace qm
