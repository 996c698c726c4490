#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm::app {

// A semantic version: major.minor.patch, an optional pre-release tag ("beta", "preview.2") and
// optional build metadata.
struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre;
  std::string build;

  static std::optional<SemanticVersion> parse(std::string_view text);
  bool operator==(const SemanticVersion&) const = default;
};

}  // namespace qm::app
