#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm::os {
class Processes;
}

namespace qm::platform {

// The value of an environment variable, none when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The process's own environment.
std::optional<std::string> process_environment(std::string_view name);

// The folders where a browser keeps its profiles (its "User Data"; Opera's two profile folders),
// under the folder `LOCALAPPDATA` or `APPDATA` names; none for another key or an unset variable.
std::vector<std::filesystem::path> user_data_folders(std::string_view browser_key, const EnvironmentLookup& env);

// Whether the profile's "Extensions" folder holds the extension's folder (a link to a folder
// counts by its target); false also when the check fails.
bool extension_present_in(const std::filesystem::path& folder);

// Whether the extension is in one of the candidates, each looked at itself and then each folder
// directly inside it (links and unreadable entries passed over), the first hit ending the search.
bool extension_found_in(std::span<const std::filesystem::path> candidates);

// The lower-cased program file names of the running processes, from one process snapshot; empty
// when the snapshot cannot be taken.
std::set<std::string, std::less<>> running_program_files(os::Processes& processes);

// The browser process's profile folder: the value of "--user-data-dir=" in its command line (in
// quotes, else up to the next white space, a value left empty taking the next argument), trimmed;
// none when the process or its command line cannot be read or names no folder.
std::optional<std::string> user_data_dir_of_process(os::Processes& processes, std::uint32_t process_id);

}  // namespace qm::platform
