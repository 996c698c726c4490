#include "core/pictures/picture_file_name.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

struct PictureNameRow {
  std::optional<std::string> stem;
  bool english;
  std::string name;
};

TEST(PictureFileNameTest, TitlesBecomeFileNamesAndOtherwiseTheWordAndTheMinute) {
  const LocalMinute time{2026, 3, 4, 9, 5};
  const std::string hundred = std::string(78, 'a') + ". ." + std::string(20, 'b');
  const PictureNameRow rows[] = {
      {"Plan: Q1/Q2?", true, "Plan_ Q1_Q2_"},
      {"notes. . .", true, "notes"},
      {"...", true, "Picture 2026-03-04 09-05"},
      {std::nullopt, true, "Picture 2026-03-04 09-05"},
      {"", false, "Bild 2026-03-04 09-05"},
      {"a<b>c\"d*e|f\\g", false, "a_b_c_d_e_f_g"},
      {"tab\there\x7f" "and\xc2\x85" "next", true, "tab_here_and_next"},
      {hundred, true, std::string(78, 'a')},  // cut to 80 characters, then the trailing ". " dropped
      {std::string(100, 'x'), true, std::string(80, 'x')},
      {"Über · Straße", false, "Über · Straße"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(picture_file_name(row.stem, time, row.english), row.name) << row.stem.value_or("<none>");
}

}  // namespace
}  // namespace qm
