#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qm {

// The 32 random bytes that key the content cipher: the AES-256-GCM key and the HMAC-SHA-256 key
// alike. Never written anywhere in plain form; wiped when the object goes.
struct MasterKey {
  static constexpr std::size_t kSize = 32;
  std::array<std::uint8_t, kSize> bytes{};

  MasterKey() = default;
  MasterKey(const MasterKey&) = default;
  MasterKey& operator=(const MasterKey&) = default;
  ~MasterKey();

  static MasterKey random();
  bool operator==(const MasterKey&) const = default;
};

}  // namespace qm
