#include "platform/native_host/native_host.h"

#include <array>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/expected_macros.h"
#include "base/json/append.h"
#include "base/log.h"
#include "browser_protocol/identity.h"
#include "os/processes.h"
#include "os/registry.h"
#include "platform/autostart/autostart_entry.h"

namespace qm::platform {

namespace {

log::Logger& bridge_log() { return log::get("quillmere_lib::browser_bridge"); }

std::string host_key(std::string_view base, std::string_view name) { return fmt::format("{}\\{}", base, name); }

// Each browser program the check knows, and the key of the table it reads (Opera reads Chrome's).
struct BrowserKey {
  std::string_view program_file;
  std::size_t base;
};
constexpr std::array<BrowserKey, 5> kBrowserKeys = {{
    {"chrome.exe", 0},
    {"opera.exe", 0},
    {"msedge.exe", 1},
    {"brave.exe", 3},
    {"vivaldi.exe", 4},
}};

// The Chromium browsers' own folders under the configuration folder of a Linux desktop.
constexpr std::array<std::string_view, 4> kChromiumConfigFolders = {
    "chromium", "google-chrome", "BraveSoftware/Brave-Browser", "microsoft-edge"};

bool file_equals(const std::filesystem::path& path, std::string_view text) {
  auto read = read_file(path);
  return read && std::string_view(reinterpret_cast<const char*>(read->data()), read->size()) == text;
}

// Writes the manifest where its text differs. True when it wrote.
std::expected<bool, PlatformError> write_manifest(const std::filesystem::path& path, std::string_view text) {
  if (file_equals(path, text)) return false;
  std::error_code made;
  std::filesystem::create_directories(path.parent_path(), made);
  if (made) return std::unexpected(platform_error_from_io(made));
  if (auto written = write_file_atomic(path, text); !written) return std::unexpected(platform_error_from_io(written.error()));
  return true;
}

std::expected<bool, PlatformError> write_registration(os::Registry& registry, const NativeHost& host) {
  bool changed = false;
  const std::string text = native_host_manifest_json(host.name, host.host_path, host.allowed_origins);
  auto write = [&](const std::filesystem::path& path) -> std::expected<void, PlatformError> {
    QM_ASSIGN_OR_RETURN(const bool wrote, write_manifest(path, text));
    changed = changed || wrote;
    return {};
  };
  QM_TRY(write(host.manifest_path));
  for (const auto& copy : host.browser_manifests) QM_TRY(write(copy));
  const std::string manifest_text = host.manifest_path.string();
  for (std::string_view base : kNativeHostBases) {
    const std::string key = host_key(base, host.name);
    if (reg_get_string(registry, RegistryRoot::kCurrentUser, key, "", false) == manifest_text) continue;
    QM_TRY(reg_set_value(registry, key, "", kTypeSz, reg_sz_data(manifest_text)));
    changed = true;
  }
  return changed;
}

}  // namespace

NativeHost native_host_manifest_path(const std::filesystem::path& data_dir, const std::filesystem::path& host_path) {
  NativeHost host;
  host.name = std::string(kNativeHostName);
  host.manifest_path = data_dir / "browser" / (host.name + ".json");
  host.host_path = host_path;
  host.allowed_origins = browser_protocol::allowed_extension_origins();
  return host;
}

std::optional<NativeHost> native_host_paths(os::Processes& processes, const std::filesystem::path& data_dir,
                                            const std::optional<std::filesystem::path>& browsers_config_home) {
  auto program = current_exe_text(processes);
  if (!program) return std::nullopt;
  NativeHost host = native_host_manifest_path(data_dir, browser_protocol::expected_host_path(*program));
  if (browsers_config_home) host.browser_manifests = chromium_manifest_paths(*browsers_config_home);
  return host;
}

std::vector<std::filesystem::path> chromium_manifest_paths(const std::filesystem::path& config_home) {
  std::vector<std::filesystem::path> out;
  for (std::string_view folder : kChromiumConfigFolders) {
    std::error_code ignored;
    const std::filesystem::path browser = config_home / folder;
    if (!std::filesystem::is_directory(browser, ignored)) continue;
    out.push_back(browser / "NativeMessagingHosts" / (std::string(kNativeHostName) + ".json"));
  }
  return out;
}

std::string native_host_manifest_json(std::string_view name, const std::filesystem::path& host_path,
                                      const std::vector<std::string>& allowed_origins) {
  auto member = [](std::string& out, std::string_view key, const std::string& value) {
    out += "  \"";
    out += key;
    out += "\": ";
    json::append_string(out, value);
  };
  std::string out = "{\n";
  member(out, "name", std::string(name));
  out += ",\n";
  member(out, "description", std::string(kNativeHostDescription));
  out += ",\n";
  member(out, "path", host_path.string());
  out += ",\n";
  member(out, "type", "stdio");
  out += ",\n  \"allowed_origins\": [";
  for (std::size_t i = 0; i < allowed_origins.size(); ++i) {
    out += i == 0 ? "\n    " : ",\n    ";
    json::append_string(out, allowed_origins[i]);
  }
  out += allowed_origins.empty() ? "]\n}" : "\n  ]\n}";
  return out;
}

bool register_native_host(os::Registry& registry, const NativeHost& host) {
  std::error_code unreadable;
  const auto status = std::filesystem::status(host.host_path, unreadable);
  if (unreadable || !std::filesystem::exists(status)) {
    bridge_log().info("browser extension: no host next to the app, nothing registered");
    return false;
  }
  auto changed = write_registration(registry, host);
  if (!changed) {
    bridge_log().warn("browser extension: registering the host failed: {}", platform_error_text(changed.error()));
    return false;
  }
  if (*changed) bridge_log().info("browser extension: host {} registered", host.name);
  return *changed;
}

std::optional<BrowserRegistration> check_browser_registration(os::Registry& registry, const NativeHost& host,
                                                              std::string_view program_file) {
  const BrowserKey* found = nullptr;
  for (const auto& key : kBrowserKeys)
    if (key.program_file == program_file) found = &key;
  if (!found) return std::nullopt;
  BrowserRegistration out;
  std::error_code ignored;
  out.host_present = std::filesystem::is_regular_file(host.host_path, ignored);
  out.key_registered = reg_get_string(registry, RegistryRoot::kCurrentUser,
                                      host_key(kNativeHostBases[found->base], host.name), "", false) ==
                       host.manifest_path.string();
  out.manifest_current =
      file_equals(host.manifest_path, native_host_manifest_json(host.name, host.host_path, host.allowed_origins));
  return out;
}

}  // namespace qm::platform
