#include "core/updates/update_manifest.h"

#include <fmt/format.h>

#include "base/json/parse.h"
#include "base/quoted_text.h"
#include "core/updates/https_url.h"
#include "base/semantic_version.h"
#include "base/expected_macros.h"

namespace qm {

namespace {

std::expected<std::string, std::string> text_member(const json::Node& object, std::string_view name,
                                                    std::string_view owner) {
  const json::Node* value = object.find(name);
  if (value == nullptr) return std::unexpected(fmt::format("{} has no \"{}\"", owner, name));
  if (value->kind != json::Kind::String) return std::unexpected(fmt::format("{}'s \"{}\" is not a text", owner, name));
  return value->text;
}

}  // namespace

std::expected<ManifestAnswer, std::string> read_update_manifest(std::string_view text, std::string_view platform) {
  if (text.size() > kMaxManifestBytes)
    return std::unexpected(fmt::format("the manifest is longer than {} bytes", kMaxManifestBytes));
  QM_ASSIGN_OR_RETURN(const json::Node manifest,
                      json::parse(text, {.max_depth = 16, .positions = true, .refuse_repeated_names = true}),
                      [](const auto& error) { return fmt::format("the manifest is not JSON: {}", error.text()); });
  if (manifest.kind != json::Kind::Object) return std::unexpected("the manifest is not a JSON object");
  QM_ASSIGN_OR_RETURN(std::string version, text_member(manifest, "version", "the manifest"));
  if (!parse_semantic_version(version))
    return std::unexpected(fmt::format("the manifest's version {} is not a semantic version", quote(version, "\"", "\"")));
  const json::Node* platforms = manifest.find("platforms");
  if (platforms == nullptr || platforms->kind != json::Kind::Object)
    return std::unexpected("the manifest has no \"platforms\" object");
  const json::Node* entry = platforms->find(platform);
  if (entry == nullptr) return NoPlatformEntry{};
  const std::string owner = fmt::format("the manifest's entry for {}", platform);
  if (entry->kind != json::Kind::Object) return std::unexpected(fmt::format("{} is not an object", owner));
  QM_ASSIGN_OR_RETURN(std::string url, text_member(*entry, "url", owner));
  QM_TRY(split_https_url(url));
  QM_ASSIGN_OR_RETURN(std::string signature, text_member(*entry, "signature", owner));
  return ManifestRelease{std::move(version), std::move(url), std::move(signature)};
}

}  // namespace qm
