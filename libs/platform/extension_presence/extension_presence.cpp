#include "platform/extension_presence/extension_presence.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <system_error>
#include <vector>

#include "base/utf16.h"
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

// The command line as the system hands it over: asked once for its size, then into a buffer of
// that size in whole 8-byte steps; none when it cannot be read or is empty.
std::optional<std::string> command_line_of(os::Processes& processes, os::Handle process) {
  const os::InformationAnswer size = processes.query_process_command_line(process, {});
  if (size.return_length < os::kUnicodeStringHeadSize) return std::nullopt;
  std::vector<std::uint8_t> buffer((size.return_length + 7) / 8 * 8);
  const os::InformationAnswer read = processes.query_process_command_line(process, buffer);
  if (read.status != os::kStatusSuccess) return std::nullopt;
  std::uint16_t length = 0;
  std::memcpy(&length, buffer.data(), sizeof length);
  const std::size_t bytes = std::min<std::size_t>(length, buffer.size() - os::kUnicodeStringHeadSize) / 2 * 2;
  if (bytes == 0) return std::nullopt;
  std::u16string units(bytes / 2, u'\0');
  std::memcpy(units.data(), buffer.data() + os::kUnicodeStringHeadSize, bytes);
  return utf8_from_utf16(units);
}

// The folder after "--user-data-dir=".
std::optional<std::string> user_data_dir_in(std::string_view command_line) {
  constexpr std::string_view kSwitch = "--user-data-dir=";
  const std::size_t at = command_line.find(kSwitch);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = command_line.substr(at + kSwitch.size());
  std::string_view value;
  if (rest.starts_with('"')) {
    const std::size_t close = rest.find('"', 1);
    if (close == std::string_view::npos) return std::nullopt;
    value = rest.substr(1, close - 1);
  } else {
    const auto words = split_unicode_whitespace(rest);
    if (words.empty()) return std::nullopt;
    value = words.front();
  }
  value = trim_unicode(value);
  if (value.empty()) return std::nullopt;
  return std::string(value);
}

}  // namespace

std::optional<std::string> user_data_dir_of_process(os::Processes& processes, std::uint32_t process_id) {
  auto process = processes.open_process(os::kProcessQueryLimitedInformation, false, process_id);
  if (!process) return std::nullopt;
  const std::optional<std::string> line = command_line_of(processes, *process);
  (void)processes.close_handle(*process);
  return line ? user_data_dir_in(*line) : std::nullopt;
}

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
