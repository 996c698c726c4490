#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "app/assets/asset_table.h"
#include "app/configuration/external_links.h"
#include "app/configuration/page_permissions.h"
#include "base/semantic_version.h"
#include "app/configuration/window_definition.h"
#include "base/bytes.h"

namespace qm::app {

inline constexpr std::string_view kProductName = "Quillmere";
inline constexpr std::string_view kVersionText = "0.2.3-beta";
inline constexpr std::string_view kIdentifier = "app.quillmere.desktop";

struct PageSecurity {
  std::string_view page_policy;         // the pages from the embedded files
  std::string_view development_policy;  // the pages from the development server
};

struct FrontEnd {
  AssetTable assets;
  std::string_view dist_dir = "../dist";  // relative to the configuration's own folder
  std::string_view dev_server = "http://localhost:1420";
  std::uint16_t dev_server_port = 1420;
};

struct UpdaterSettings {
  // Base64 of a two-line minisign public-key file: the public half of the release signing key.
  std::string_view public_key;
  bool signature_names_version = true;  // an update whose signature names no version is refused
  std::string_view windows_install_mode = "passive";  // shows its progress, asks nothing
};

// What the program is and which windows it has: built once at start-up, before the shell, and
// never changed while the program runs.
struct AppConfiguration {
  std::string_view product_name;
  std::string_view version_text;
  SemanticVersion version;
  std::string_view identifier;
  std::string_view package_description;
  std::array<WindowDefinition, 4> windows;
  PageSecurity security;
  PagePermissions permissions;
  ExternalLinks links;
  FrontEnd front_end;
  std::array<std::string_view, 5> package_icons;
  Bytes default_window_icon;  // 16 x 16 RGBA, rows top to bottom
  UpdaterSettings updater;
};

// The configuration around the embedded files. Every field is a constant, so this cannot fail.
AppConfiguration build_app_context(const AssetTable& assets);

}  // namespace qm::app
