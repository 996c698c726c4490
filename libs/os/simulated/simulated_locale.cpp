#include "os/simulated/simulated_locale.h"

#include <array>
#include <cstdlib>

namespace qm::os {

namespace {

constexpr std::uint16_t kEnglishUnitedStates = 0x0409;

struct Language {
  std::string_view code;
  std::uint16_t primary;
};

constexpr std::array<Language, 20> kLanguages = {{
    {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06}, {"de", 0x07}, {"el", 0x08}, {"en", 0x09}, {"es", 0x0A},
    {"fi", 0x0B}, {"fr", 0x0C}, {"hu", 0x0E}, {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12}, {"nl", 0x13},
    {"nb", 0x14}, {"pl", 0x15}, {"pt", 0x16}, {"ru", 0x19}, {"sv", 0x1D}, {"tr", 0x1F},
}};

struct Region {
  std::string_view language, country;
  std::uint16_t sublanguage;
};

// Regions whose sublanguage is not the first of their language.
constexpr std::array<Region, 10> kRegions = {{
    {"de", "CH", 2}, {"de", "AT", 3}, {"de", "LU", 4}, {"de", "LI", 5}, {"en", "GB", 2},
    {"en", "AU", 3}, {"en", "CA", 4}, {"en", "NZ", 5}, {"en", "IE", 6}, {"fr", "BE", 2},
}};

}  // namespace

std::optional<std::uint16_t> language_id_from_locale(std::string_view locale) {
  std::string_view name = locale.substr(0, locale.find_first_of(".@"));
  std::string_view language = name.substr(0, name.find('_'));
  std::string_view country = name.find('_') == std::string_view::npos ? "" : name.substr(name.find('_') + 1);
  for (const auto& l : kLanguages) {
    if (l.code != language) continue;
    std::uint16_t sublanguage = 1;
    for (const auto& r : kRegions)
      if (r.language == language && r.country == country) sublanguage = r.sublanguage;
    return static_cast<std::uint16_t>(sublanguage << 10 | l.primary);
  }
  return std::nullopt;
}

std::uint16_t SimulatedLocale::user_default_ui_language() const {
  std::lock_guard lock(mutex_);
  if (language_) return *language_;
  const char* lang = std::getenv("LANG");
  return language_id_from_locale(lang ? lang : "").value_or(kEnglishUnitedStates);
}

void SimulatedLocale::set_user_default_ui_language(std::optional<std::uint16_t> language_id) {
  std::lock_guard lock(mutex_);
  language_ = language_id;
}

}  // namespace qm::os
