#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

namespace qm {

// The release manifest the update server publishes for a channel ("/beta/latest.json"):
//
//   {"version": "1.9.0",
//    "platforms": {"linux-x86_64": {"url": "https://…/quillmere-1.9.0-linux-x86_64.bin",
//                                   "signature": "<Base64 of the signature file>"}}}
//
// Other members ("notes", "date", other platforms' entries) are allowed and not read.

// The platform name of this build's packages.
inline constexpr std::string_view kUpdatePlatform = "linux-x86_64";
// A manifest is a few hundred bytes; a longer answer is refused unread.
inline constexpr std::size_t kMaxManifestBytes = 64 * 1024;

// What the manifest offers for one platform.
struct ManifestRelease {
  std::string version;
  std::string url;        // an HTTPS URL (checked)
  std::string signature;  // the Base64 text of the signature file, read when the package is tested
  bool operator==(const ManifestRelease&) const = default;
};

// The manifest holds no entry for the platform.
struct NoPlatformEntry {
  bool operator==(const NoPlatformEntry&) const = default;
};

using ManifestAnswer = std::variant<ManifestRelease, NoPlatformEntry>;

// Reads the manifest's text for `platform`. Errors name what is wrong: not JSON, no version, a
// version that is no semantic version, a package URL that is not HTTPS, a missing signature.
std::expected<ManifestAnswer, std::string> read_update_manifest(std::string_view text, std::string_view platform);

}  // namespace qm
