#include "base/id.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "base/bytes.h"
#include "base/random.h"

namespace qm {

namespace {

bool starts_with_ci(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// The value of each byte as a hexadecimal digit, -1 for any other: ids are read once per row of
// every pass over the clips.
constexpr std::array<std::int8_t, 256> kHexValue = [] {
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  for (int c = 0; c < 10; ++c) values['0' + c] = static_cast<std::int8_t>(c);
  for (int c = 0; c < 6; ++c) {
    values['a' + c] = static_cast<std::int8_t>(10 + c);
    values['A' + c] = static_cast<std::int8_t>(10 + c);
  }
  return values;
}();

// Reads 32 hex digits, with hyphens exactly at the positions of the hyphenated form when `hyphens`.
std::optional<Id> parse_digits(std::string_view text, bool hyphens) {
  Id id;
  std::size_t nibble = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (hyphens && (i == 8 || i == 13 || i == 18 || i == 23)) {
      if (text[i] != '-') return std::nullopt;
      continue;
    }
    const int v = kHexValue[static_cast<unsigned char>(text[i])];
    if (v < 0 || nibble >= 32) return std::nullopt;
    auto& byte = id.bytes[nibble / 2];
    byte = static_cast<std::uint8_t>(nibble % 2 == 0 ? v << 4 : byte | v);
    ++nibble;
  }
  if (nibble != 32) return std::nullopt;
  return id;
}

}  // namespace

Id Id::random_v4() {
  Id id;
  fill_random(id.bytes);
  id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0f) | 0x40);
  id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3f) | 0x80);
  return id;
}

std::optional<Id> Id::parse(std::string_view text) {
  if (starts_with_ci(text, "urn:uuid:")) text.remove_prefix(9);
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
  if (text.size() == 32) return parse_digits(text, false);
  if (text.size() == 36) return parse_digits(text, true);
  return std::nullopt;
}

bool Id::is_nil() const {
  for (auto b : bytes)
    if (b != 0) return false;
  return true;
}

std::string id_text(const Id& id) { return hex_lower(id.bytes); }

std::size_t IdHash::operator()(const Id& id) const noexcept {
  std::size_t h;
  std::memcpy(&h, id.bytes.data(), sizeof h);
  return h;
}

}  // namespace qm
