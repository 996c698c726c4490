#include "app/configuration/app_configuration.h"

#include <gtest/gtest.h>

#include "base/semantic_version.h"

namespace qm::app {
namespace {

TEST(AppConfiguration, WindowsComeInCreationOrderWithThePagePolicy) {
  const AppConfiguration config = build_app_context(AssetTable{});
  ASSERT_EQ(config.windows.size(), kWindowLabels.size());
  for (std::size_t i = 0; i < kWindowLabels.size(); ++i) EXPECT_EQ(config.windows[i].label, kWindowLabels[i]);
  EXPECT_EQ(config.version, (SemanticVersion{0, 2, 3, {"beta"}, {}}));
  EXPECT_EQ(config.security.page_policy.size(), 103u);
  EXPECT_TRUE(config.security.development_policy.starts_with(config.security.page_policy));
  EXPECT_EQ(config.updater.public_key.size(), 152u);
  const auto* settings = find_window_definition(config.windows, "settings");
  ASSERT_NE(settings, nullptr);
  EXPECT_TRUE(settings->centred && settings->resizable && !settings->skip_taskbar);
  EXPECT_EQ(find_window_definition(config.windows, "main"), nullptr);
}

TEST(AppConfiguration, DefaultWindowIconIsTheMarkOnATransparentGround) {
  const Bytes icon = build_app_context(AssetTable{}).default_window_icon;
  ASSERT_EQ(icon.size(), 1024u);
  auto alpha = [&](int x, int y) { return icon[(y * 16 + x) * 4 + 3]; };
  // The corners lie outside the board; the middle of the board is covered; the gap above the clip
  // lets the ground through between the clip and the board.
  for (auto [x, y] : {std::pair{0, 0}, {15, 0}, {0, 15}, {15, 15}}) EXPECT_EQ(alpha(x, y), 0) << x << "," << y;
  EXPECT_EQ(alpha(8, 10), 255);
  EXPECT_EQ(alpha(7, 2), 255);  // the clip
  EXPECT_LT(alpha(4, 1), 128);  // beside the clip, inside the gap
  // Blue throughout, lighter towards the top left.
  auto at = [&](int x, int y, int c) { return icon[(y * 16 + x) * 4 + c]; };
  EXPECT_GT(at(5, 5, 2), at(5, 5, 0));
  EXPECT_GT(at(4, 4, 0), at(11, 13, 0));
}


}  // namespace
}  // namespace qm::app
