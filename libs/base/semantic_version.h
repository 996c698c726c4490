#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// A version as the program and its update manifest name it: "major.minor.patch", then
// optionally "-" and dot-separated pre-release identifiers, then optionally "+" and build
// identifiers. Numbers carry no leading zero; identifiers are ASCII letters, digits and "-".
struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;
  std::vector<std::string> build;
  bool operator==(const SemanticVersion&) const = default;
};

// None for a text that is no such version ("1.2", "01.2.3", "1.2.3-", "1.2.3+", " 1.2.3").
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

// Release order: major, minor and patch numbers; then the pre-release part (a version without one
// is later than any with one; identifiers compared one by one, numeric ones as numbers and before
// alphanumeric ones, a longer list later when all shared ones are equal); then the build part,
// read the same way except that a version without one comes first.
std::strong_ordering compare_versions(const SemanticVersion& a, const SemanticVersion& b);

// Whether `offered` is later than `running`; a text that is no version is never later, and a
// running version that reads as none is older than any release.
bool version_is_newer(std::string_view offered, std::string_view running);

}  // namespace qm
