#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/json/write.h"
#include "base/utf8.h"
#include "core/store/clips/clip.h"
#include "core/view/clip_list_item.h"
#include "core/view/list_time_text.h"

namespace qm {
namespace {

using nlohmann::ordered_json;

Clip list_text_clip(std::string content) {
  Clip clip;
  clip.id = *Id::parse("0123456789abcdef0123456789abcdef");
  clip.kind = ClipKind::Text;
  clip.content = std::move(content);
  clip.created_at = 1'714'514'400'000;  // 2024-04-30T22:00:00Z
  return clip;
}

Clip of_kind(ClipKind kind, std::string content) {
  Clip clip = list_text_clip(std::move(content));
  clip.kind = kind;
  return clip;
}

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

StoredAssignment assigned_to(AssignmentTarget target) {
  return {Id::random_v4(), std::move(target), std::nullopt, std::nullopt};
}

AssignmentTarget site(std::string domain) { return {AssignmentTarget::Site{std::move(domain)}}; }

TEST(ClipListItem, ContentFieldsByKind) {
  struct Case {
    const char* what;
    Clip clip;
    std::string preview;
    std::optional<std::string> text;
    bool is_code = false;
    std::uint64_t file_count = 0;
    std::optional<std::string> image_label = std::nullopt;
  };
  const std::string text_320 = repeat("ab c", 80);
  const std::string long_text = text_320 + "d";
  const Case cases[] = {
      {"a word between spaces", list_text_clip("  word \n"), "word", "  word \n"},
      {"321 characters", list_text_clip(long_text), text_320 + "\u2026", long_text},
      {"320 characters", list_text_clip(text_320), text_320, text_320},
      {"cut after trimming", list_text_clip("  " + text_320 + "  "), text_320, "  " + text_320 + "  "},
      {"astral characters count once", list_text_clip(repeat("\U0001F600", 321)), repeat("\U0001F600", 320) + "\u2026",
       repeat("\U0001F600", 321)},
      {"a link is code", list_text_clip("  https://example.org"), "https://example.org", "  https://example.org", true},
      {"picture", of_kind(ClipKind::Image, R"({"width":640,"height":480,"format":"png","hash":"ab"})"),
       "640 \u00d7 480 \u00b7 png", std::nullopt, false, 0, "640 \u00d7 480 \u00b7 png"},
      {"picture without readable info", of_kind(ClipKind::Image, "{\"width\":640}"), "{\"width\":640}", std::nullopt},
      {"files, both separators", of_kind(ClipKind::Files, R"(["C:\\Users\\a.txt","/home/u/b.png"])"), "a.txt, b.png",
       "C:\\Users\\a.txt\n/home/u/b.png", false, 2},
      {"a path ending in a separator has an empty name",
       of_kind(ClipKind::Files, R"(["C:\\x\\a.txt","C:\\dir\\","b"])"), "a.txt, , b", "C:\\x\\a.txt\nC:\\dir\\\nb",
       false, 3},
      {"file content no array", of_kind(ClipKind::Files, "C:\\a.txt"), "", ""},
      {"file array of non-texts", of_kind(ClipKind::Files, R"(["a",1])"), "", ""},
      {"empty file list", of_kind(ClipKind::Files, "[]"), "", ""},
  };
  for (const auto& c : cases) {
    ClipListItem item = clip_list_item(c.clip);
    EXPECT_EQ(item.preview, c.preview) << c.what;
    EXPECT_EQ(item.text, c.text) << c.what;
    EXPECT_EQ(item.is_code, c.is_code) << c.what;
    EXPECT_EQ(item.file_count, c.file_count) << c.what;
    EXPECT_EQ(item.image_label, c.image_label) << c.what;
    EXPECT_EQ(item.image_size.has_value(), c.image_label.has_value()) << c.what;
    EXPECT_FALSE(item.masked) << c.what;
  }
  auto picture = clip_list_item(cases[6].clip);
  EXPECT_EQ(picture.image_size, (std::pair<std::uint32_t, std::uint32_t>{640, 480}));
}

TEST(ClipListItem, MaskedClipShowsNothingOfItsContent) {
  for (Clip clip : {list_text_clip("const secret = 'hunter2'"), of_kind(ClipKind::Files, R"(["C:\\a.txt"])"),
                    of_kind(ClipKind::Image, R"({"width":1,"height":2,"format":"png"})")}) {
    clip.masked = true;
    clip.masked_by = MaskedBy{MaskedBy::Rule{"bank"}};
    ClipListItem item = clip_list_item(clip);
    EXPECT_TRUE(item.masked);
    EXPECT_EQ(item.masked_by, clip.masked_by);
    EXPECT_EQ(item.kind, clip.kind);
    EXPECT_EQ(item.preview, "");
    EXPECT_FALSE(item.is_code);
    EXPECT_FALSE(item.text);
    EXPECT_EQ(item.file_count, 0u);
    EXPECT_FALSE(item.image_label);
    EXPECT_FALSE(item.image_size);
    const std::string json = json::write_compact(serialize_clip_list_item(item));
    EXPECT_EQ(json.find("secret"), std::string::npos) << json;
    EXPECT_EQ(json.find("a.txt"), std::string::npos) << json;
  }
}

TEST(ClipListItem, SourceFields) {
  struct Case {
    const char* what;
    std::optional<std::string> app, process;
    std::string source_app;
    std::optional<std::string> icon;
  };
  const Case cases[] = {
      {"program name", "  Word ", "winword", "  Word ", "word"},
      {"an empty program name still wins", "", "winword", "", std::nullopt},
      {"process stands in", std::nullopt, "Notepad", "Notepad", "notepad"},
      {"neither", std::nullopt, std::nullopt, "", std::nullopt},
      {"Unicode lower case", "\u00c4RGER", std::nullopt, "\u00c4RGER", "\u00e4rger"},
  };
  for (const auto& c : cases) {
    Clip clip = list_text_clip("x");
    clip.source_app = c.app;
    clip.source_process = c.process;
    ClipListItem item = clip_list_item_base(clip);
    EXPECT_EQ(item.source_app, c.source_app) << c.what;
    EXPECT_EQ(item.source_icon_id, c.icon) << c.what;
  }
}

TEST(ClipListItem, UnassignedSourceOfSavedClipsFromOutside) {
  struct Case {
    const char* what;
    std::function<void(Clip&)> change;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"saved from a program", [](Clip& c) { c.saved = true; }, "app:notepad"},
      {"pinned, not saved", [](Clip& c) { c.pinned = true; }, "app:notepad"},
      {"not saved", [](Clip&) {}, std::nullopt},
      {"written in the program", [](Clip& c) { c.saved = true; c.origin = ClipOrigin::Written; }, std::nullopt},
      {"assigned to its program",
       [](Clip& c) {
         c.saved = true;
         c.assignments.push_back(assigned_to({AssignmentTarget::App{"notepad", std::nullopt, std::nullopt}}));
       },
       std::nullopt},
      {"a site wins over the program", [](Clip& c) { c.saved = true; c.source_site = "mail.example.org"; },
       "site:mail.example.org"},
      {"assigned to a parent domain of the site",
       [](Clip& c) {
         c.saved = true;
         c.source_site = "mail.example.org";
         c.assignments.push_back(assigned_to(site("example.org")));
       },
       std::nullopt},
      {"assigned to another site",
       [](Clip& c) {
         c.saved = true;
         c.source_site = "mail.example.org";
         c.assignments.push_back(assigned_to(site("example.com")));
       },
       "site:mail.example.org"},
      {"a sync source has no target",
       [](Clip& c) { c.saved = true; c.source_process = "sync:laptop"; }, std::nullopt},
  };
  for (const auto& c : cases) {
    Clip clip = list_text_clip("x");
    clip.source_app = "Notepad";
    clip.source_process = "notepad";
    c.change(clip);
    EXPECT_EQ(clip_list_item(clip).unassigned_source, c.want) << c.what;
  }
}

TEST(ClipListItem, FlagsAndCopiedFields) {
  Clip clip = list_text_clip("x");
  clip.pinned = true;
  clip.origin = ClipOrigin::WindowsHistory;
  clip.has_original = true;
  clip.title = "Greeting";
  clip.text_trigger = ";hi";
  clip.trigger_ignore_case = true;
  clip.last_pasted_at = 1'714'514'400'123;
  clip.collections = {Id::random_v4()};
  ClipListItem item = clip_list_item(clip);
  EXPECT_TRUE(item.saved);  // pinned counts as saved
  EXPECT_TRUE(item.windows_history);
  EXPECT_FALSE(item.written);
  EXPECT_TRUE(item.edited);
  EXPECT_EQ(item.title, "Greeting");
  EXPECT_EQ(item.trigger, ";hi");
  EXPECT_TRUE(item.trigger_ignores_case);
  EXPECT_EQ(item.last_pasted_at, clip.last_pasted_at);
  EXPECT_EQ(item.collections, clip.collections);
}

TEST(ClipListItem, JsonHasEveryKeyInOrder) {
  Clip clip = list_text_clip("hello");
  clip.saved = true;
  clip.source_app = "Notepad";
  StoredAssignment assignment = assigned_to(site("example.org"));
  assignment.schedule = Schedule{{Weekday::Mon}, TimeWindow{60, 120}, false};
  assignment.quick_transform = all_transforms().front();
  clip.assignments = {assignment};
  ordered_json json = serialize_clip_list_item(clip_list_item(clip));
  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  const std::vector<std::string> want = {
      "id",        "kind",      "preview",     "isCode",          "sourceApp",     "sourceIconId", "sourceSite",
      "unassignedSource", "createdAt", "pinned", "fileCount", "imageLabel", "imageSize", "text", "resolved",
      "textTruncated", "placeholders", "unfilled", "masked", "maskedBy", "saved", "title", "collections",
      "written", "windowsHistory", "edited", "lastPastedAt", "trigger", "triggerIgnoresCase", "assignments",
      "quickTransform"};
  EXPECT_EQ(keys, want);
  EXPECT_EQ(json["id"], "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(json["kind"], "text");
  EXPECT_EQ(json["createdAt"], "2024-04-30T22:00:00Z");
  EXPECT_EQ(json["sourceSite"], nullptr);
  EXPECT_EQ(json["maskedBy"], nullptr);
  EXPECT_EQ(json["imageSize"], nullptr);
  EXPECT_EQ(json["unassignedSource"], "app:notepad");
  EXPECT_EQ(json::write_compact(json["assignments"]),
            "[{\"id\":\"" + id_text(assignment.id) +
                "\",\"target\":{\"kind\":\"site\",\"domain\":\"example.org\"},\"schedule\":{\"days\":[\"Mon\"],"
                "\"hours\":{\"from\":60,\"until\":120}},\"quickTransform\":\"" +
                std::string(transform_name(all_transforms().front())) + "\"}]");

  Clip picture = of_kind(ClipKind::Image, R"({"width":640,"height":480,"format":"png"})");
  picture.masked = false;
  ordered_json shown = serialize_clip_list_item(clip_list_item(picture));
  EXPECT_EQ(shown["imageLabel"], "640 \u00d7 480 \u00b7 png");
  EXPECT_EQ(shown["imageSize"], ordered_json::array({640, 480}));
  EXPECT_EQ(shown["text"], nullptr);
}

TEST(ClipListItem, TimesWriteTheirFractionOnlyWhenThereIsOne) {
  struct Case {
    TimeMs at;
    const char* want;
  };
  const Case cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {1'714'514'400'007, "2024-04-30T22:00:00.007Z"},
      {-1, "1969-12-31T23:59:59.999Z"},
      {kEarliestTime, "0001-01-01T00:00:00Z"},
      {kLatestTime, "9999-12-31T23:59:59.999Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(list_time_text(c.at), c.want) << c.at;
}

TEST(ClipListItem, TextLimitCutsTextAndResolvedSeparately) {
  struct Case {
    const char* what;
    std::optional<std::string> text, resolved;
    std::size_t limit;
    std::optional<std::string> want_text, want_resolved;
    bool truncated;
  };
  const Case cases[] = {
      {"limit 0", "abc", "x", 0, "\u2026", "\u2026", true},
      {"limit 0, empty text stays", "", std::nullopt, 0, "", std::nullopt, false},
      {"exactly the limit", "abcd", std::nullopt, 4, "abcd", std::nullopt, false},
      {"one more", "abcde", std::nullopt, 4, "abcd\u2026", std::nullopt, true},
      {"only resolved is long", "ab", "abcdef", 3, "ab", "abc\u2026", true},
      {"astral characters are never split", "\U0001F600\U0001F601\U0001F602", std::nullopt, 2,
       "\U0001F600\U0001F601\u2026", std::nullopt, true},
      {"a text that ends in an ellipsis", "ab\u2026", std::nullopt, 2, "ab\u2026", std::nullopt, true},
  };
  for (const auto& c : cases) {
    ClipListItem item;
    item.text = c.text;
    item.resolved = c.resolved;
    apply_text_limit(item, c.limit);
    EXPECT_EQ(item.text, c.want_text) << c.what;
    EXPECT_EQ(item.resolved, c.want_resolved) << c.what;
    EXPECT_EQ(item.text_truncated, c.truncated) << c.what;
  }
}

// Texts and titles arrive from pages and other programs in any length and any bytes.
TEST(ClipListItem, AnyTextOrTitleIsListedAndWritten) {
  const std::string huge = repeat("\U0001F600 => ", 200'000);
  const std::string cases[] = {huge, "\xFF\xFE\xC3", "\xE2\x82", std::string("nul\0inside", 10), repeat("\u0301", 500),
                               repeat(" ", 1000), "\xED\xA0\x80 lone surrogate",
                               std::string(100'000, '[') + std::string(100'000, ']'), "[\"\xFF\"]"};
  for (const auto& content : cases) {
    for (ClipKind kind : {ClipKind::Text, ClipKind::Image, ClipKind::Files}) {
      Clip clip = of_kind(kind, content);
      clip.title = content;
      clip.text_trigger = content;
      clip.source_app = content;
      ClipListItem item = clip_list_item(clip);
      EXPECT_LE(code_point_count(item.preview), kind == ClipKind::Image ? code_point_count(content) : kPreviewChars + 1);
      apply_text_limit(item, 7);
      const std::string json = json::write_compact(serialize_clip_list_item(item));
      EXPECT_FALSE(utf8_error(json)) << json.substr(0, 80);
    }
  }
}

}  // namespace
}  // namespace qm
