#include "sync_lan/six_digit_code.h"

#include <array>
#include <cstring>

#include <fmt/format.h>

#include "base/random.h"

namespace qm::sync_lan {

namespace {
constexpr std::uint32_t kFirstRedrawn = 4294000000u;  // 4294 whole millions fit below it
}  // namespace

std::string six_digit_code(const std::function<std::uint32_t()>& draw) {
  std::uint32_t number = draw();
  while (number >= kFirstRedrawn) number = draw();
  return fmt::format("{:06}", number % 1000000u);
}

std::string new_six_digit_code() {
  return six_digit_code([] {
    std::array<std::uint8_t, 4> bytes{};
    fill_random(bytes);
    std::uint32_t number = 0;
    std::memcpy(&number, bytes.data(), bytes.size());  // native byte order
    return number;
  });
}

}  // namespace qm::sync_lan
