#include "core/updates/updater.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/updates/package_buffer.h"
#include "base/semantic_version.h"
#include "core/updates/update_signature.h"
#include "base/expected_macros.h"

namespace qm {

namespace {

bool is_success(long status) { return status >= 200 && status <= 299; }

}  // namespace

Updater::Updater(UpdaterConfig config, std::shared_ptr<UpdateServer> server, std::shared_ptr<InstallerStart> installer)
    : config_(std::move(config)), server_(std::move(server)), installer_(std::move(installer)) {}

std::expected<UpdateCheckAnswer, std::string> Updater::check() const {
  QM_ASSIGN_OR_RETURN(auto target, split_https_url(config_.manifest_url));
  std::string text;
  bool too_long = false;
  auto head = server_->get(target, [&](const UpdateResponseHead& response, ByteView chunk) {
    if (!is_success(response.status)) return false;
    if (text.size() + chunk.size() > kMaxManifestBytes) {
      too_long = true;
      return false;
    }
    text.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    return true;
  });
  if (!head) return std::unexpected(head.error());
  if (!is_success(head->status)) return std::unexpected(fmt::format("the update server answered {} for the manifest", head->status));
  if (too_long) return std::unexpected(fmt::format("the manifest is longer than {} bytes", kMaxManifestBytes));
  QM_ASSIGN_OR_RETURN(auto manifest, read_update_manifest(text, config_.platform));
  if (std::holds_alternative<NoPlatformEntry>(manifest)) return NoPlatformEntry{};
  auto& release = std::get<ManifestRelease>(manifest);
  if (!version_is_newer(release.version, config_.running_version)) return NoNewerRelease{};
  return std::move(release);
}

std::expected<Bytes, std::string> Updater::download(const ManifestRelease& release,
                                                    const DownloadProgress& progress) const {
  QM_ASSIGN_OR_RETURN(const auto key, read_update_public_key(config_.public_key), [](const std::string& error) {
    return fmt::format("the configured update key is unreadable: {}", error);
  });
  QM_ASSIGN_OR_RETURN(auto target, split_https_url(release.url));
  const std::uint64_t cap = config_.max_package_bytes;
  PackageBuffer package;
  std::uint64_t received = 0;
  std::optional<std::string> refused;
  bool first = true;
  auto head = server_->get(target, [&](const UpdateResponseHead& response, ByteView chunk) {
    if (!is_success(response.status)) return false;
    if (first) {
      first = false;
      // A length over the cap is refused before anything of the body is kept.
      if (response.content_length && *response.content_length > cap) {
        refused = fmt::format("the package announces {} bytes, more than the {} bytes allowed", *response.content_length, cap);
        return false;
      }
      if (response.content_length) package.reserve(static_cast<std::size_t>(*response.content_length));
    }
    if (chunk.size() > cap - received) {
      refused = fmt::format("the package is longer than the {} bytes allowed", cap);
      return false;
    }
    received += chunk.size();
    if (progress) progress(received, response.content_length);
    package.append(chunk);
    return true;
  });
  if (!head) return std::unexpected(head.error());
  if (!is_success(head->status)) return std::unexpected(fmt::format("the update server answered {} for the package", head->status));
  if (refused) return std::unexpected(*refused);
  if (head->content_length && *head->content_length > cap)
    return std::unexpected(fmt::format("the package announces {} bytes, more than the {} bytes allowed", *head->content_length, cap));
  if (head->content_length && *head->content_length != received)
    return std::unexpected(fmt::format("the package ended after {} of {} bytes", received, *head->content_length));
  if (auto verified = verify_update_signature(key, release.signature, release.version, package.finish()); !verified)
    return std::unexpected(verified.error());
  return package.take();
}

std::expected<void, std::string> Updater::install(ByteView package, std::string_view version) const {
  return installer_->start_installer(package, version);
}

std::optional<std::uint8_t> download_percent(std::uint64_t received, std::optional<std::uint64_t> expected) {
  if (!expected || *expected == 0) return std::nullopt;
  // received × 100 could overflow only beyond 184 petabytes; the cap keeps it far below.
  return static_cast<std::uint8_t>(std::min<std::uint64_t>(100, received * 100 / *expected));
}

}  // namespace qm
