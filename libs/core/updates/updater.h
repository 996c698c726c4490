#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/bytes.h"
#include "core/updates/update_manifest.h"
#include "core/updates/update_server.h"

namespace qm {

// The largest package the program takes: it is held in memory until it is installed, so a body
// that is longer (announced or received) ends the download.
inline constexpr std::uint64_t kMaxPackageBytes = 512ull * 1024 * 1024;

struct UpdaterConfig {
  std::string manifest_url;                        // the channel's manifest, an HTTPS URL
  std::string platform = std::string(kUpdatePlatform);
  std::string running_version;                     // the program's own version
  std::string public_key;                          // the configured key file, Base64
  std::uint64_t max_package_bytes = kMaxPackageBytes;
};

// The manifest names no release later than the running program.
struct NoNewerRelease {
  bool operator==(const NoNewerRelease&) const = default;
};

// A check's answer: a later release offered, none, or no entry for this platform.
using UpdateCheckAnswer = std::variant<ManifestRelease, NoNewerRelease, NoPlatformEntry>;

// Bytes received so far and the announced length (none when the server announced none).
using DownloadProgress = std::function<void(std::uint64_t received, std::optional<std::uint64_t> expected)>;

// The program's updater: reads the one manifest, applies the version rule, downloads a package
// and tests its signature against the configured key, and starts the installer. Every call
// blocks; errors are texts for the log and the commands.
class Updater {
 public:
  Updater(UpdaterConfig config, std::shared_ptr<UpdateServer> server, std::shared_ptr<InstallerStart> installer);

  std::expected<UpdateCheckAnswer, std::string> check() const;
  // The whole package, tested; `progress` runs after each chunk is counted and before it is kept.
  std::expected<Bytes, std::string> download(const ManifestRelease& release, const DownloadProgress& progress) const;
  std::expected<void, std::string> install(ByteView package, std::string_view version) const;

  const UpdaterConfig& config() const { return config_; }

 private:
  UpdaterConfig config_;
  std::shared_ptr<UpdateServer> server_;
  std::shared_ptr<InstallerStart> installer_;
};

// The whole percent of a download: min(100, received × 100 ÷ expected), rounded down; none while
// the length is unknown or 0.
std::optional<std::uint8_t> download_percent(std::uint64_t received, std::optional<std::uint64_t> expected);

}  // namespace qm
