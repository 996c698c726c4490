// Feeds any text to the release manifest's reader and checks what must hold for every input:
// nothing crashes, and a release it reads has a semantic version and an HTTPS package URL.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "base/check.h"
#include "core/updates/https_url.h"
#include "base/semantic_version.h"
#include "core/updates/update_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto answer = qm::read_update_manifest(text, qm::kUpdatePlatform);
  if (!answer) return 0;
  if (const auto* release = std::get_if<qm::ManifestRelease>(&*answer)) {
    QM_CHECK(qm::parse_semantic_version(release->version).has_value(), "a release without a semantic version was read");
    QM_CHECK(qm::split_https_url(release->url).has_value(), "a release with a package URL that is not HTTPS was read");
  }
  // The version rule never throws and is never true both ways.
  if (const auto* release = std::get_if<qm::ManifestRelease>(&*answer))
    QM_CHECK(!(qm::version_is_newer(release->version, "1.8.0") && qm::version_is_newer("1.8.0", release->version)),
             "two versions are each newer than the other");
  return 0;
}
