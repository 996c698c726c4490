#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

// A record id: 16 bytes, made as a random version-4 UUID. Written everywhere as 32 lowercase
// hexadecimal digits; read back from any standard textual form.
struct Id {
  std::array<std::uint8_t, 16> bytes{};

  static Id random_v4();
  static std::optional<Id> parse(std::string_view text);

  bool is_nil() const;
  auto operator<=>(const Id&) const = default;
};

// The one form of an id in the database and in event payloads.
std::string id_text(const Id& id);

struct IdHash {
  std::size_t operator()(const Id& id) const noexcept;
};

}  // namespace qm
