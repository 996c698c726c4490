#include "platform/field_scan/marked_fields.h"

#include <gtest/gtest.h>

namespace qm::platform {
namespace {

const std::vector<MonitorArea> kMonitors = {{{0, 0, 1920, 1080}, 96}, {{1920, 0, 1280, 1024}, 144}};

FoundField found(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, bool password = false) {
  return {x, y, width, height, password};
}

TEST(MarkedFieldsTest, AppendNewFieldsKeepsOrderAndSkipsEqualEntries) {
  std::vector<FoundField> list = {found(0, 0, 10, 10), found(20, 0, 10, 10)};
  const std::vector<FoundField> more = {found(0, 0, 10, 10, true), found(20, 0, 10, 10), found(40, 0, 5, 5),
                                        found(40, 0, 5, 5)};
  append_new_fields(list, more);
  EXPECT_EQ(list, (std::vector<FoundField>{found(0, 0, 10, 10), found(20, 0, 10, 10), found(0, 0, 10, 10, true),
                                           found(40, 0, 5, 5)}));
}

TEST(MarkedFieldsTest, PageFieldsReplaceTheAutomationFieldsTheyOverlap) {
  const PageFieldAnswer page{{{100, 100, 200, 30}, {100, 200, 200, 30}}, {{100, 300, 200, 30}}, {}};
  const std::vector<FoundField> automation = {
      found(105, 102, 190, 26),  // inside the first page field: replaced
      found(100, 200, 200, 30),  // equal to the second: listed once
      found(500, 500, 80, 20),   // no page field there: kept
  };
  const std::vector<FoundField> page_fields = {found(100, 100, 200, 30), found(100, 200, 200, 30),
                                               found(100, 300, 200, 30, true)};
  std::vector<FoundField> expected = {found(500, 500, 80, 20)};
  expected.insert(expected.end(), page_fields.begin(), page_fields.end());
  EXPECT_EQ(merge_page_fields(automation, page), expected);
  EXPECT_EQ(merge_page_fields(std::nullopt, page), page_fields);
}

TEST(MarkedFieldsTest, AComboBoxHoldingAnotherFoundElementGivesWayToIt) {
  const FoundElement combo{found(10, 10, 200, 24), true};
  const FoundElement inner_edit{found(12, 12, 170, 20), false};
  const FoundElement lone_combo{found(10, 100, 200, 24), true};
  const FoundElement same_as_lone_combo{found(10, 100, 200, 24), false};
  const FoundElement straddling{found(300, 5, 50, 50), false};
  const FoundElement combo_under_straddling{found(310, 10, 100, 24), true};
  const std::vector<FoundElement> elements = {combo, inner_edit, lone_combo, same_as_lone_combo,
                                              straddling, combo_under_straddling};
  EXPECT_EQ(drop_outer_combo_boxes(elements),
            (std::vector<FoundField>{inner_edit.field, lone_combo.field, same_as_lone_combo.field, straddling.field,
                                     combo_under_straddling.field}));
}

TEST(MarkedFieldsTest, FieldsAreMarkedInZOrderPasswordsFirstAndCutToTheirWindow) {
  const std::vector<VisibleWindow> visible = {{1, {0, 0, 400, 300}, true}, {2, {500, 0, 400, 300}, true}};
  const FieldCache cache = {
      {2, {found(520, 20, 100, 20)}},
      {1, {found(10, 10, 100, 20), found(10, 50, 100, 20, true), found(350, 100, 100, 20)}},
  };
  const auto marked = build_marked_fields(visible, cache, kMonitors);
  ASSERT_EQ(marked.size(), 4u);
  EXPECT_EQ(marked[0], (MarkedField{10, 50, 100, 20, true, {}}));
  EXPECT_EQ(marked[1], (MarkedField{10, 10, 100, 20, false, {}}));
  EXPECT_EQ(marked[2], (MarkedField{350, 100, 50, 20, false, {}}));
  EXPECT_EQ(marked[3], (MarkedField{520, 20, 100, 20, false, {}}));
}

TEST(MarkedFieldsTest, FieldsTooSmallCoveredAtTheCentreOrOffEveryMonitorAreNotMarked) {
  struct Case {
    const char* name;
    FoundField field;
    bool marked;
  };
  // The window below spans (-500, 0)-(1000, 600); the one above covers (400, 0)-(600, 200).
  const Case cases[] = {
      {"3 px high", found(10, 10, 100, 3), false},
      {"4 px high", found(10, 10, 100, 4), true},
      {"3 px left inside its window", found(997, 300, 100, 20), false},
      {"centre under the window above", found(450, 100, 100, 20), false},
      {"centre beside the window above", found(550, 100, 100, 20), true},
      {"centre off every monitor", found(-50, 10, 60, 20), false},
      {"no size", found(10, 10, 0, 0), false},
      {"negative size", found(10, 10, -20, -20), false},
  };
  const std::vector<VisibleWindow> visible = {{7, {400, 0, 200, 200}, false}, {8, {-500, 0, 1500, 600}, true}};
  const std::vector<MonitorArea> monitors = {{{0, 0, 1920, 1080}, 96}, {{-2000, 0, 10, 10}, 96}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FieldCache cache = {{8, {c.field}}, {7, {found(420, 20, 50, 20)}}};
    EXPECT_EQ(build_marked_fields(visible, cache, monitors).size(), c.marked ? 1u : 0u);
  }
}

TEST(MarkedFieldsTest, TheCoveredPartsOfAFieldsSurroundingsAreItsCuts) {
  const std::vector<VisibleWindow> visible = {
      {1, {0, 0, 110, 40}, false},      // over the field's left end
      {2, {300, 300, 50, 50}, false},   // far away: no cut
      {3, {140, 60, 100, 100}, false},  // over the surroundings below-right only
      {4, {0, 0, 1000, 1000}, true},
  };
  const FieldCache cache = {{4, {found(100, 30, 50, 20)}}};
  const auto marked = build_marked_fields(visible, cache, kMonitors);
  ASSERT_EQ(marked.size(), 1u);
  EXPECT_EQ(marked[0].cuts, (std::vector<core::ScreenRect>{{84, 14, 26, 26}, {140, 60, 26, 6}}));
}

TEST(MarkedFieldsTest, AtMost256FieldsAreMarked) {
  std::vector<FoundField> many;
  for (std::int32_t i = 0; i < 64; ++i) many.push_back(found(10 + (i % 8) * 60, 10 + (i / 8) * 30, 50, 20));
  std::vector<VisibleWindow> visible;
  FieldCache cache;
  for (std::uint64_t w = 0; w < 5; ++w) {
    visible.push_back({w + 1, {static_cast<std::int32_t>(w) * 500, 500, 500, 300}, true});
    std::vector<FoundField> moved = many;
    for (FoundField& f : moved) {
      f.x += static_cast<std::int32_t>(w) * 500;
      f.y += 500;
    }
    cache[w + 1] = moved;
  }
  const auto marked = build_marked_fields(visible, cache, kMonitors);
  ASSERT_EQ(marked.size(), kMaxMarkedFields);
  EXPECT_EQ(marked.back().x, 1500 + 10 + 7 * 60);
}

TEST(MarkedFieldsTest, APublicationPassesOnOnlyChangedLists) {
  MarkedFieldPublication publication;
  EXPECT_TRUE(publication.take({}));
  EXPECT_FALSE(publication.take({}));
  const std::vector<MarkedField> two = {{10, 10, 50, 20, false, {}}, {10, 40, 50, 20, true, {{0, 0, 5, 5}}}};
  EXPECT_TRUE(publication.take(two));
  EXPECT_FALSE(publication.take(two));
  std::vector<MarkedField> other_cut = two;
  other_cut[1].cuts[0].width = 6;
  EXPECT_TRUE(publication.take(other_cut));
  EXPECT_TRUE(publication.take({two[0]}));
}

}  // namespace
}  // namespace qm::platform
