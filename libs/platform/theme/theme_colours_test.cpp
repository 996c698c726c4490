#include "platform/theme/theme_colours.h"

#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_registry.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

constexpr std::string_view kDwm = "Software\\Microsoft\\Windows\\DWM";
constexpr std::string_view kPersonalize = "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

class ThemeColoursTest : public ::testing::Test {
 protected:
  os::SimulatedRegistry& registry() { return desktop_.registry(); }
  void store(std::string_view key, std::string_view name, std::optional<Bytes> data, std::uint32_t type = os::kRegDword) {
    registry().delete_value(os::kHkeyCurrentUser, key, name);
    if (data) registry().set_value(os::kHkeyCurrentUser, key, name, type, *data);
  }

  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
};

TEST_F(ThemeColoursTest, TheAccentIsRedGreenBlueFromTheLowestByteUp) {
  struct Case {
    const char* what;
    std::optional<Bytes> stored;
    std::uint32_t type;
    std::optional<AccentColour> want;
  } cases[] = {
      {"blue accent", Bytes{0x00, 0x78, 0xD7, 0xFF}, os::kRegDword, AccentColour{0, 120, 215}},
      {"highest byte ignored", Bytes{0x00, 0x78, 0xD7, 0x00}, os::kRegDword, AccentColour{0, 120, 215}},
      {"missing", std::nullopt, os::kRegDword, std::nullopt},
      {"short", Bytes{0x00, 0x78}, os::kRegDword, std::nullopt},
      {"of another type", Bytes{0x00, 0x78, 0xD7, 0xFF}, os::kRegBinary, std::nullopt},
  };
  for (const auto& c : cases) {
    store(kDwm, "AccentColor", c.stored, c.type);
    EXPECT_EQ(theme_accent_color(registry()), c.want) << c.what;
  }
}

TEST_F(ThemeColoursTest, AppsAreLightUnlessTheUserChoseDark) {
  struct Case {
    const char* what;
    std::optional<Bytes> stored;
    std::uint32_t type;
    bool light;
  } cases[] = {
      {"0", Bytes{0, 0, 0, 0}, os::kRegDword, false},
      {"1", Bytes{1, 0, 0, 0}, os::kRegDword, true},
      {"2", Bytes{2, 0, 0, 0}, os::kRegDword, true},
      {"missing", std::nullopt, os::kRegDword, true},
      {"stored as text", Bytes{'0', 0, 0, 0}, os::kRegSz, true},
  };
  for (const auto& c : cases) {
    store(kPersonalize, "AppsUseLightTheme", c.stored, c.type);
    EXPECT_EQ(theme_apps_use_light(registry()), c.light) << c.what;
  }
}

TEST_F(ThemeColoursTest, AccentBordersOnlyForAStoredOne) {
  struct Case {
    std::optional<std::uint8_t> stored;
    bool want;
  } cases[] = {{1, true}, {0, false}, {2, false}, {std::nullopt, false}};
  for (const auto& c : cases) {
    store(kDwm, "ColorPrevalence", c.stored ? std::optional<Bytes>(Bytes{*c.stored, 0, 0, 0}) : std::nullopt);
    EXPECT_EQ(theme_color_prevalence(registry()), c.want) << (c.stored ? int(*c.stored) : -1);
  }
}

TEST_F(ThemeColoursTest, ANewUserHasTheSystemsDefaults) {
  EXPECT_EQ(theme_accent_color(registry()), (AccentColour{0, 120, 215}));
  EXPECT_TRUE(theme_apps_use_light(registry()));
  EXPECT_FALSE(theme_color_prevalence(registry()));
}

}  // namespace
}  // namespace qm::platform
