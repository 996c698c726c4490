#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/registry_access.h"

namespace qm::os {
class Processes;
class Registry;
}  // namespace qm::os

namespace qm::platform {

inline constexpr std::string_view kNativeHostDescription = "Quillmere browser extension host";

// The registration for a host program: the manifest "browser/<name>.json" in the data folder,
// the program's own extension as the one allowed origin.
NativeHost native_host_manifest_path(const std::filesystem::path& data_dir, const std::filesystem::path& host_path);

// The registration of the host program beside the running program; none when the running
// program's own path cannot be read. With `browsers_config_home` (a Linux desktop's
// $XDG_CONFIG_HOME), the manifest's copies go to the Chromium browsers' folders there.
std::optional<NativeHost> native_host_paths(os::Processes& processes, const std::filesystem::path& data_dir,
                                            const std::optional<std::filesystem::path>& browsers_config_home);

// "<browser>/NativeMessagingHosts/app.quillmere.browser.json" for each Chromium browser's folder
// that exists under `config_home` (chromium, google-chrome, Brave, Edge): a browser not installed
// gets no folder of ours.
std::vector<std::filesystem::path> chromium_manifest_paths(const std::filesystem::path& config_home);

// The manifest's text: two spaces a level, one key a line, no line break at the end; the same
// bytes every time for the same arguments.
std::string native_host_manifest_json(std::string_view name, const std::filesystem::path& host_path,
                                      const std::vector<std::string>& allowed_origins);

// Writes what differs: the manifest (and its copies) when its text changed, each browser's key
// whose value is not the manifest's path. True when this call changed something and nothing
// failed. Without a host program nothing is written.
bool register_native_host(os::Registry& registry, const NativeHost& host);

// One browser's registration, as the browser check shows it.
struct BrowserRegistration {
  bool host_present = false;
  bool key_registered = false;
  bool manifest_current = false;
  bool operator==(const BrowserRegistration&) const = default;
};

// None for a program file name outside the browser table (compared exactly); nothing is written.
std::optional<BrowserRegistration> check_browser_registration(os::Registry& registry, const NativeHost& host,
                                                              std::string_view program_file);

}  // namespace qm::platform
