#include "os/simulated/simulated_locale.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace qm::os {
namespace {

TEST(Locale, LocaleNamesGiveLanguageIds) {
  struct Case {
    const char* locale;
    std::optional<std::uint16_t> id;
  } cases[] = {
      {"de_DE.UTF-8", 0x0407}, {"de_CH.UTF-8", 0x0807}, {"de_AT", 0x0C07},    {"de", 0x0407},
      {"en_US.UTF-8", 0x0409}, {"en_GB.UTF-8@euro", 0x0809}, {"fr_FR", 0x040C}, {"ja_JP.eucJP", 0x0411},
      {"C", std::nullopt},     {"POSIX", std::nullopt},  {"C.UTF-8", std::nullopt}, {"", std::nullopt},
      {"xx_YY", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(language_id_from_locale(c.locale), c.id) << c.locale;
}

TEST(Locale, FollowsLangUntilSet) {
  std::string old = std::getenv("LANG") ? std::getenv("LANG") : "";
  SimulatedLocale locale;
  setenv("LANG", "de_AT.UTF-8", 1);
  EXPECT_EQ(locale.user_default_ui_language(), 0x0C07);
  setenv("LANG", "C", 1);
  EXPECT_EQ(locale.user_default_ui_language(), 0x0409);
  locale.set_user_default_ui_language(0x0411);
  EXPECT_EQ(locale.user_default_ui_language(), 0x0411);
  locale.set_user_default_ui_language(std::nullopt);
  EXPECT_EQ(locale.user_default_ui_language(), 0x0409);
  setenv("LANG", old.c_str(), 1);
}

}  // namespace
}  // namespace qm::os
