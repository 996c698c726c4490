#include "app/sync/run_pairing.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace qm::app {
namespace {

TEST(CleanPairingCode, DropsUnicodeWhiteSpaceAndTakesOnlySixAsciiDigits) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {" 1 2 3 4 5 6 ", "123456"},
      {"123\u00A0456", "123456"},
      {"123\t456", "123456"},
      {"123\r\n456", "123456"},
      {"\u3000123\u2028456\u205F", "123456"},
      {"000000", "000000"},
      {"12345", std::nullopt},
      {"1234567", std::nullopt},
      {"12a456", std::nullopt},
      {"\uFF11\uFF12\uFF13\uFF14\uFF15\uFF16", std::nullopt},
      {"", std::nullopt},
      {" \t\u00A0", std::nullopt},
      {std::string("123\0" "456", 7), std::nullopt},
      {"123\xED\xA0\x80""456", std::nullopt},  // a lone surrogate's bytes
      {"123\xFF""456", std::nullopt},
      {"123\u200B456", std::nullopt},  // a zero-width space has no White_Space
      {std::string(10000, '1'), std::nullopt},
      {std::string(10000, ' ') + "123456", "123456"},
  };
  for (const auto& [typed, code] : cases) EXPECT_EQ(clean_pairing_code(typed), code) << typed.substr(0, 40);
}

}  // namespace
}  // namespace qm::app
