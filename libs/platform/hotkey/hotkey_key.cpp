#include "platform/hotkey/hotkey_key.h"

#include <array>
#include <utility>

#include "base/ascii.h"

namespace qm::platform {

namespace {

constexpr std::size_t kLongestKeyName = 15;
constexpr std::uint32_t kVkF0 = 0x6F;

constexpr std::array<std::pair<std::string_view, std::uint32_t>, 25> kNamedKeys{{
    {"Space", 0x20},     {"Tab", 0x09},       {"Enter", 0x0D},      {"Escape", 0x1B},   {"Backspace", 0x08},
    {"Insert", 0x2D},    {"Delete", 0x2E},    {"Home", 0x24},       {"End", 0x23},      {"PageUp", 0x21},
    {"PageDown", 0x22},  {"Up", 0x26},        {"Down", 0x28},       {"Left", 0x25},     {"Right", 0x27},
    {"Pause", 0x13},     {"PrintScreen", 0x2C}, {"ScrollLock", 0x91}, {"NumLock", 0x90}, {"CapsLock", 0x14},
    {"Multiply", 0x6A},  {"Add", 0x6B},       {"Subtract", 0x6D},   {"Divide", 0x6F},   {"Decimal", 0x6E},
}};

// "F" and a number from 1 to 24 (digits only, an optional leading "+").
std::optional<std::uint32_t> function_key(std::string_view name) {
  if (name.size() < 2 || (name[0] != 'F' && name[0] != 'f')) return std::nullopt;
  std::string_view digits = name.substr(1);
  if (digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  std::uint32_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (n < 1 || n > 24) return std::nullopt;
  return kVkF0 + n;
}

}  // namespace

std::optional<std::uint32_t> parse_hotkey_key(std::string_view name) {
  if (name.size() == 1) {
    const char c = name[0];
    if (c >= 'a' && c <= 'z') return static_cast<std::uint32_t>(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return static_cast<std::uint32_t>(c);
    return std::nullopt;
  }
  if (auto key = function_key(name)) return key;
  if (name.size() > kLongestKeyName) return std::nullopt;
  for (const auto& [known, vk] : kNamedKeys)
    if (equals_ascii_ci(known, name)) return vk;
  return std::nullopt;
}

}  // namespace qm::platform
