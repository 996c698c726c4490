#pragma once

#include <string_view>

#include "app/updates/updates.h"

namespace qm::app {

// The build's update channel and its release manifest (an HTTPS URL ending in
// "/<channel>/latest.json"), and the package kind the build is made for; release builds set
// them (QM_UPDATE_MANIFEST_URL, QM_INSTALL_KIND).
inline constexpr std::string_view kUpdateChannel = "beta";
std::string_view update_manifest_url();
// Base64 of the release signing key's public-key file (QM_UPDATE_PUBLIC_KEY), which every
// package's signature must verify against.
std::string_view update_public_key();
InstallKind install_kind();

}  // namespace qm::app
