#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/bytes.h"

namespace qm::testing {

// A release signing key made at run time, as the release script makes one.
struct UpdateSigningKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> secret{};
  std::array<std::uint8_t, 32> public_key{};

  static UpdateSigningKey generate();
  // The Base64 key file the application configuration holds.
  std::string public_key_file() const;
  // The Base64 signature file of `package` for `version`; `named_version` is what its first line
  // says (a forger's relabelling when it differs).
  std::string sign(std::string_view version, ByteView package) const;
  std::string sign_named(std::string_view signed_version, std::string_view named_version, ByteView package) const;
};

}  // namespace qm::testing
