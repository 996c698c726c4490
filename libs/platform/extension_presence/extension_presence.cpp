#include "platform/extension_presence/extension_presence.h"

#include <cstdlib>
#include <initializer_list>
#include <system_error>

#include "base/utf8.h"
#include "browser_protocol/identity.h"
#include "os/processes.h"

namespace qm::platform {

namespace fs = std::filesystem;

namespace {

struct DataFolder {
  std::string_view key;
  std::string_view variable;
  std::initializer_list<std::string_view> names;
};

const DataFolder kDataFolders[] = {
    {"chrome.exe", "LOCALAPPDATA", {"Google", "Chrome", "User Data"}},
    {"msedge.exe", "LOCALAPPDATA", {"Microsoft", "Edge", "User Data"}},
    {"brave.exe", "LOCALAPPDATA", {"BraveSoftware", "Brave-Browser", "User Data"}},
    {"vivaldi.exe", "LOCALAPPDATA", {"Vivaldi", "User Data"}},
    {"opera.exe", "APPDATA", {"Opera Software", "Opera Stable"}},
    {"opera.exe", "APPDATA", {"Opera Software", "Opera GX Stable"}},
};

// A folder directly inside a candidate that is worth looking into: a folder itself, not a link.
bool plain_folder(const fs::directory_entry& entry) {
  std::error_code error;
  if (entry.is_symlink(error) || error) return false;
  return entry.is_directory(error) && !error;
}

}  // namespace

std::optional<std::string> process_environment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

std::vector<fs::path> user_data_folders(std::string_view browser_key, const EnvironmentLookup& env) {
  std::vector<fs::path> folders;
  for (const DataFolder& folder : kDataFolders) {
    if (folder.key != browser_key) continue;
    const std::optional<std::string> base = env ? env(folder.variable) : std::nullopt;
    if (!base || base->empty()) continue;
    fs::path path(*base);
    for (std::string_view name : folder.names) path /= fs::path(std::string(name));
    folders.push_back(std::move(path));
  }
  return folders;
}

bool extension_present_in(const fs::path& folder) {
  std::error_code error;
  const bool found = fs::is_directory(folder / "Extensions" / std::string(browser_protocol::kExtensionId), error);
  return found && !error;
}

bool extension_found_in(std::span<const fs::path> candidates) {
  for (const fs::path& candidate : candidates) {
    if (extension_present_in(candidate)) return true;
    std::error_code error;
    fs::directory_iterator entries(candidate, fs::directory_options::skip_permission_denied, error);
    if (error) continue;
    for (const fs::directory_iterator end; entries != end; entries.increment(error)) {
      if (error) break;
      if (plain_folder(*entries) && extension_present_in(entries->path())) return true;
    }
  }
  return false;
}

std::set<std::string, std::less<>> running_program_files(os::Processes& processes) {
  std::set<std::string, std::less<>> running;
  auto snapshot = processes.create_toolhelp32_snapshot(os::kTh32csSnapProcess, 0);
  if (!snapshot) return running;
  for (auto entry = processes.process32_first(*snapshot, os::kProcessEntrySize); entry;
       entry = processes.process32_next(*snapshot, os::kProcessEntrySize))
    running.insert(unicode_lower(entry->exe_file));
  (void)processes.close_handle(*snapshot);
  return running;
}

}  // namespace qm::platform
