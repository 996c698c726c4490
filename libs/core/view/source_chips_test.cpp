#include "core/view/source_chips.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace qm {
namespace {

ClipSource from_app(std::string app, TimeMs at, std::optional<std::string> exe = std::nullopt) {
  return {std::move(app), std::move(exe), std::nullopt, at};
}
ClipSource from_site(std::string site, TimeMs at, std::optional<std::string> app = std::nullopt) {
  return {std::move(app), std::nullopt, std::move(site), at};
}

TEST(SourceChips, NoClipsGiveNoChips) {
  const SourceChips chips = source_chips({});
  EXPECT_TRUE(chips.chips.empty());
  EXPECT_TRUE(chips.icons.empty());
  EXPECT_EQ(serialize_source_chips(chips.chips), nlohmann::ordered_json::array());
}

TEST(SourceChips, FiveHundredClipsFromTwelveProgramsGiveTheEightNewestWithTheirCounts) {
  std::vector<ClipSource> rows;
  // Program p has its newest clip at 12 - p (program 0 newest) and p + 1 clips before it, so
  // each has a count of its own; the store hands them oldest first.
  TimeMs at = 0;
  std::vector<std::size_t> counts(12, 0);
  for (int i = 0; rows.size() < 488; ++i) {
    const int p = i % 12;
    rows.push_back(from_app("Program " + std::to_string(p), -1'000'000 + i));
    ++counts[p];
  }
  for (int p = 11; p >= 0; --p) {
    rows.push_back(from_app("Program " + std::to_string(p), at++));
    ++counts[p];
  }
  const SourceChips chips = source_chips(rows);
  ASSERT_EQ(chips.chips.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(chips.chips[i].text, "Program " + std::to_string(i));
    EXPECT_EQ(chips.chips[i].count, counts[i]);
    EXPECT_EQ(chips.chips[i].icon_id, "program " + std::to_string(i));
  }
  EXPECT_EQ(chips.icons.size(), 8u) << "one icon per program chip";
}

TEST(SourceChips, AClipWithProgramAndSiteCountsForTheSiteOnly) {
  const std::vector<ClipSource> rows{from_site("example.com", 2, "Browser"), from_app("Browser", 1),
                                     from_site("Browser", 0)};
  const SourceChips chips = source_chips(rows);
  ASSERT_EQ(chips.chips.size(), 3u) << "a site and a program of one text stay apart";
  EXPECT_EQ(chips.chips[0], (SourceChip{SourceChip::Kind::Site, "example.com", std::nullopt, 1}));
  EXPECT_EQ(chips.chips[1], (SourceChip{SourceChip::Kind::App, "Browser", "browser", 1}));
  EXPECT_EQ(chips.chips[2].kind, SourceChip::Kind::Site);
  const auto json = serialize_source_chips(chips.chips);
  EXPECT_EQ(json[0].dump(), R"({"kind":"site","app":null,"site":"example.com","iconId":null,"count":1})");
  EXPECT_EQ(json[1].dump(), R"({"kind":"app","app":"Browser","site":null,"iconId":"browser","count":1})");
}

TEST(SourceChips, NamesDifferingInCaseOrSpacesAreTwoChipsSharingOneIcon) {
  const std::vector<ClipSource> rows{from_app("Notepad", 3), from_app("notepad ", 2), from_app("Notepad", 1)};
  const SourceChips chips = source_chips(rows);
  ASSERT_EQ(chips.chips.size(), 2u);
  EXPECT_EQ(chips.chips[0].count, 2u);
  EXPECT_EQ(chips.chips[1].count, 1u);
  EXPECT_EQ(chips.chips[0].icon_id, "notepad");
  EXPECT_EQ(chips.chips[1].icon_id, "notepad");
}

TEST(SourceChips, AnEmptySiteIsASiteChipAndClipsWithoutSourceCountNowhere) {
  const std::vector<ClipSource> rows{{std::nullopt, std::nullopt, std::nullopt, 5},
                                     from_app("", 4),
                                     from_site("", 3, "Editor"),
                                     from_app("   ", 2),
                                     from_app("Editor", 1)};
  const SourceChips chips = source_chips(rows);
  ASSERT_EQ(chips.chips.size(), 3u);
  EXPECT_EQ(chips.chips[0], (SourceChip{SourceChip::Kind::Site, "", std::nullopt, 1}));
  EXPECT_EQ(chips.chips[1].text, "   ");
  EXPECT_EQ(chips.chips[1].icon_id, std::nullopt) << "a blank name has no icon";
  EXPECT_EQ(chips.chips[2], (SourceChip{SourceChip::Kind::App, "Editor", "editor", 1}))
      << "the clip of the empty site counts for its site, not its program";
  EXPECT_EQ(serialize_source_chips(chips.chips)[0].dump(),
            R"({"kind":"site","app":null,"site":"","iconId":null,"count":1})");
}

TEST(SourceChips, EqualTimesKeepTheStoresOrderAndIconsUseTheFirstProgramFile) {
  const std::vector<ClipSource> rows{from_app("Second", 7), from_app("First", 9), from_app("Third", 7, "C:\\t.exe"),
                                     from_app("First", 1, "C:\\old.exe"), from_app("First", 5, "C:\\new.exe")};
  const SourceChips chips = source_chips(rows);
  ASSERT_EQ(chips.chips.size(), 3u);
  EXPECT_EQ(chips.chips[0].text, "First");
  EXPECT_EQ(chips.chips[1].text, "Second");
  EXPECT_EQ(chips.chips[2].text, "Third");
  EXPECT_EQ(chips.icons, (std::vector<ChipIconRequest>{{"First", "C:\\new.exe"}, {"Second", std::nullopt},
                                                       {"Third", "C:\\t.exe"}}));
}

}  // namespace
}  // namespace qm
