#include <gtest/gtest.h>

#include "core/view/view_rows.h"

namespace qm {
namespace {

using Entries = std::vector<AppEntry>;

TEST(ViewRows, OpenProgramsFirstByNameThenRecentSourcesInTheirOrder) {
  std::vector<OpenProgram> open{
      {" Word ", "WINWORD"}, {"excel", "EXCEL"}, {"Zed", "zed"}, {"word", "winword2"}, {"\u00c4rger", "aerger"}};
  std::vector<RecentSourceApp> recent{
      {"WORD", "C:\\Office\\WINWORD.EXE"},  // same name as an open program: dropped
      {"  UNKNOWN  ", "C:\\x.exe"},         // opaque: dropped
      {"Notepad", "C:\\Windows\\notepad.exe"},
      {"App", "D:/tools/App.EXE"},
      {"NoPath", std::nullopt},
      {"Dir", "C:\\tools\\"},
      {"Bare", ".EXE"},
      {"Plain", "plain"},
      {"notepad", std::nullopt},  // already offered
      {"   ", "C:\\blank.exe"},
  };
  Entries expected{
      {"excel", "EXCEL", "excel", true},
      {"Word", "WINWORD", "word", true},  // equal names keep their order; the second is dropped
      {"Zed", "zed", "zed", true},
      {"\u00c4rger", "aerger", "\u00e4rger", true},  // bytes: after ASCII letters
      {"Notepad", "notepad", "notepad", false},
      {"App", "App", "app", false},
      {"NoPath", std::nullopt, "nopath", false},
      {"Dir", std::nullopt, "dir", false},
      {"Bare", std::nullopt, "bare", false},
      {"Plain", "plain", "plain", false},
  };
  EXPECT_EQ(view_rows(open, recent), expected);
}

TEST(ViewRows, SortingIsStableOverManyPrograms) {
  // More than 20 programs: names equal after trimming and case keep the incoming order.
  std::vector<OpenProgram> open;
  for (int i = 0; i < 30; ++i) open.push_back({i % 2 ? "b" : "a", "p" + std::to_string(i)});
  auto rows = view_rows(open, {});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].process, "p0");
  EXPECT_EQ(rows[1].process, "p1");
  EXPECT_TRUE(view_rows({}, {}).empty());
}

}  // namespace
}  // namespace qm
