#include "app/configuration/app_configuration.h"

#include "app/configuration/page_policy.h"
#include "app/configuration/product_mark.h"
#include "base/check.h"

#ifndef QM_UPDATE_PUBLIC_KEY
#error "QM_UPDATE_PUBLIC_KEY names the release signing key's public half; the build sets it"
#endif

namespace qm::app {

namespace {

constexpr int kWindowIconSize = 16;

}  // namespace

AppConfiguration build_app_context(const AssetTable& assets) {
  auto version = parse_semantic_version(kVersionText);
  QM_CHECK(version, "the program's version is no semantic version");
  return AppConfiguration{
      .product_name = kProductName,
      .version_text = kVersionText,
      .version = std::move(*version),
      .identifier = kIdentifier,
      .package_description = "Quillmere \u2014 clipboard manager for Windows",
      .windows = kWindowDefinitions,
      .security = {.page_policy = kPagePolicy, .development_policy = kDevelopmentPolicy},
      .permissions = page_permissions(kExternalLinks),
      .links = kExternalLinks,
      .front_end = {.assets = assets},
      .package_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                        "icons/icon.ico"},
      .default_window_icon = render_product_mark(kWindowIconSize),
      .updater = {.public_key = QM_UPDATE_PUBLIC_KEY},
  };
}

}  // namespace qm::app
