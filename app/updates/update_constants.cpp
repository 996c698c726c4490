#include "app/updates/update_constants.h"

#ifndef QM_UPDATE_MANIFEST_URL
#error "QM_UPDATE_MANIFEST_URL names the update channel's release manifest; the build sets it"
#endif
#ifndef QM_UPDATE_PUBLIC_KEY
#error "QM_UPDATE_PUBLIC_KEY names the release signing key's public half; the build sets it"
#endif
#ifndef QM_INSTALL_KIND_SYSTEM_PACKAGE
#error "QM_INSTALL_KIND_SYSTEM_PACKAGE says whether the build is a system package; the build sets it"
#endif

namespace qm::app {

std::string_view update_manifest_url() { return QM_UPDATE_MANIFEST_URL; }

std::string_view update_public_key() { return QM_UPDATE_PUBLIC_KEY; }

InstallKind install_kind() {
  return QM_INSTALL_KIND_SYSTEM_PACKAGE ? InstallKind::kSystemPackage : InstallKind::kInstaller;
}

}  // namespace qm::app
