#include "core/sync/sync_folders.h"

#include <array>
#include <string_view>

#include "base/expected_macros.h"
#include "base/json/variant.h"
#include "base/utf8.h"
#include "core/policy/policy_reader.h"
#include "core/settings/app_settings.h"

namespace qm {

namespace {

std::optional<std::filesystem::path> effective_folder(const std::optional<std::string>& setting,
                                                      const PolicyReader& policy, PolicyValueName name) {
  const std::optional<std::string> chosen = policy.policy_is_set(name) ? policy.policy_text(name) : setting;
  if (!chosen) return std::nullopt;
  const std::string_view trimmed = trim_unicode(*chosen);
  if (trimmed.empty()) return std::nullopt;
  return std::filesystem::path(std::string(trimmed));
}

}  // namespace

std::optional<std::filesystem::path> effective_receive_folder(const AppSettings& settings, const PolicyReader& policy) {
  return effective_folder(settings.sync_receive_folder, policy, PolicyValueName::kSyncReceiveFolder);
}

std::optional<std::filesystem::path> effective_photo_folder(const AppSettings& settings, const PolicyReader& policy) {
  return effective_folder(settings.sync_photo_folder, policy, PolicyValueName::kSyncPhotoFolder);
}

std::expected<FolderKind, json::Error> parse_folder_kind(const json::Node& kind) {
  constexpr std::array<std::string_view, 2> kKinds = {"files", "photos"};
  QM_ASSIGN_OR_RETURN(auto index, json::read_name_variant(kind, kKinds));
  return static_cast<FolderKind>(index);
}

}  // namespace qm
