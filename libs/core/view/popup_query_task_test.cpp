#include <functional>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/placeholders/local_moment.h"
#include "core/store/clips/capture.h"
#include "core/store/clips/captured_clip.h"
#include "core/store/search/clip_query.h"
#include "core/store/testing/assignment_rows.h"
#include "core/view/popup_query_task.h"

namespace qm {
namespace {

using testing::OpenStore;
using Names = std::vector<std::string>;

TEST(QueryWithoutPlace, APlaceBecomesTheAssignmentKeyUnlessOneIsGiven) {
  struct Case {
    std::optional<std::string> place, assigned_to, want_assigned_to;
  };
  const Case cases[] = {
      {"app:word", std::nullopt, "app:word"},
      {"app:word", "site:example.org", "site:example.org"},
      {"", std::nullopt, ""},  // presence counts, an empty text included
      {std::nullopt, "app:word", "app:word"},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    ClipQuery q;
    q.place = c.place;
    q.assigned_to = c.assigned_to;
    q.limit = 7;
    ClipQuery out = query_without_place(q);
    EXPECT_FALSE(out.place);
    EXPECT_EQ(out.assigned_to, c.want_assigned_to) << c.place.value_or("<none>");
    EXPECT_EQ(out.limit, 7u);
  }
}

class PopupQueryTest : public ::testing::Test {
 protected:
  std::string add(const std::string& text, TimeMs at, std::function<void(CapturedClip&)> tweak = {}) {
    CapturedClip c;
    c.content = to_bytes(text);
    c.source_app = "Notepad";
    if (tweak) tweak(c);
    auto out = insert_captured_clip(s_.store(), c, at);
    EXPECT_TRUE(out) << out.error().text();
    ids_[text] = id_text(out->clip.id);
    return ids_[text];
  }
  void set(const std::string& name, const std::string& assignments) {
    s_.exec("UPDATE clips SET " + assignments + " WHERE id = ?", {SqlValue::text(ids_.at(name))});
  }
  std::expected<std::vector<ClipListItem>, std::string> run(ClipQuery q, std::optional<std::uint64_t> limit = {}) {
    PopupQuerySources sources{.store = s_.store(),
                              .clock = s_.clock(),
                              .assignments_disabled = disabled_,
                              .clipboard = [this] {
                                ++clipboard_reads_;
                                return std::optional<std::string>("from the clipboard");
                              }};
    return popup_query_task(sources, std::move(q), limit);
  }
  Names texts(ClipQuery q) {
    auto items = run(std::move(q));
    EXPECT_TRUE(items) << items.error();
    Names out;
    for (const auto& item : items.value_or(std::vector<ClipListItem>{})) out.push_back(item.text.value_or("<none>"));
    return out;
  }

  OpenStore s_;
  std::map<std::string, std::string> ids_;
  bool disabled_ = false;
  int clipboard_reads_ = 0;
};

TEST_F(PopupQueryTest, ItemsInQueryOrderWithPlaceholdersFilledForOneMoment) {
  add("plain", 100);
  add("on {Date}: {Clipboard}", 200);
  add("again {Clipboard}", 300);
  add("copied {Date}", 400);
  for (const char* written : {"on {Date}: {Clipboard}", "again {Clipboard}"}) set(written, "saved = 1, origin = 1");
  set("copied {Date}", "saved = 1");
  ClipQuery q;
  q.order = ClipOrder::Oldest;
  auto items = run(q);
  ASSERT_TRUE(items) << items.error();
  ASSERT_EQ(items->size(), 4u);
  const LocalDate today = local_moment(s_.clock().now_ms()).date;
  const std::string date = fmt::format("{:04}-{:02}-{:02}", today.year, today.month, today.day);
  EXPECT_EQ((*items)[0].resolved, std::nullopt);
  EXPECT_EQ((*items)[1].resolved, "on " + date + ": from the clipboard");
  EXPECT_EQ((*items)[1].preview, "on " + date + ": from the clipboard");
  EXPECT_EQ((*items)[1].text, "on {Date}: {Clipboard}");
  EXPECT_EQ((*items)[2].resolved, "again from the clipboard");
  EXPECT_EQ((*items)[3].resolved, std::nullopt);
  EXPECT_EQ((*items)[3].placeholders, std::vector<PlaceholderKind>{PlaceholderKind::date});
  EXPECT_EQ(clipboard_reads_, 1);  // one page, one read
}

TEST_F(PopupQueryTest, TextLimitCutsEveryItem) {
  add("abcdef", 1);
  add("{Clipboard}", 2);
  set("{Clipboard}", "saved = 1, origin = 1");
  add("ab", 3);
  ClipQuery q;
  q.order = ClipOrder::Oldest;
  auto items = run(q, 3);
  ASSERT_TRUE(items) << items.error();
  ASSERT_EQ(items->size(), 3u);
  EXPECT_EQ((*items)[0].text, "abc\u2026");
  EXPECT_EQ((*items)[0].preview, "abcdef");  // the preview keeps its own rule
  EXPECT_TRUE((*items)[0].text_truncated);
  EXPECT_EQ((*items)[1].text, "{Cl\u2026");
  EXPECT_EQ((*items)[1].resolved, "fro\u2026");
  EXPECT_EQ((*items)[2].text, "ab");
  EXPECT_FALSE((*items)[2].text_truncated);
}

TEST_F(PopupQueryTest, DisabledAssignmentsTurnAPlaceIntoItsAssignmentFilter) {
  add("saved from notepad", 1);
  set("saved from notepad", "saved = 1");
  add("assigned to notepad", 2, [](CapturedClip& c) { c.source_app = "Word"; });
  add("unrelated", 3, [](CapturedClip& c) { c.source_app = "Word"; });
  testing::insert_assignment(s_, ids_["assigned to notepad"],
                             R"({"kind":"app","name":"Notepad","process":null,"exe":null})", 0);
  ClipQuery q;
  q.place = "app:notepad";
  q.order = ClipOrder::Newest;
  const Names place_view = texts(q);
  EXPECT_EQ(place_view.size(), 2u);
  EXPECT_EQ(std::count(place_view.begin(), place_view.end(), "unrelated"), 0);
  disabled_ = true;
  // The place's key now selects through the assignments alone: the clip offered by its source goes.
  EXPECT_EQ(texts(q), Names{"assigned to notepad"});
}

TEST_F(PopupQueryTest, StoreFailureIsItsMessageAndNoItems) {
  add("plain", 1);
  s_.exec("DROP TABLE clip_collections");
  auto items = run(ClipQuery{});
  ASSERT_FALSE(items);
  EXPECT_EQ(items.error().rfind("database: ", 0), 0u) << items.error();
  EXPECT_EQ(clipboard_reads_, 0);
}

}  // namespace
}  // namespace qm
