#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qm::os {
class Com;
class SystemShell;
}  // namespace qm::os

namespace qm::platform {

// One Start-menu shortcut, resolved.
struct StartMenuProgram {
  std::string name;    // the shell's display name of the shortcut, else its file stem
  std::string target;  // what the shortcut starts; never empty
  friend bool operator==(const StartMenuProgram&, const StartMenuProgram&) = default;
};

// How deep below a Programs folder shortcuts are looked for.
inline constexpr int kStartMenuDepth = 4;

// The shortcuts of the user's, then all users' Start-menu Programs folders, each walked depth
// first; symbolic links are not followed. Never fails: every failure gives fewer (or no) entries.
std::vector<StartMenuProgram> list_start_menu_programs(os::Com& com, os::SystemShell& shell);

// Appends the ".lnk" files (any letter case) under `folder`, down to kStartMenuDepth levels below.
void collect_shortcuts(const std::filesystem::path& folder, int depth, std::vector<std::filesystem::path>& found);

// None for a shortcut that does not load or points at no file.
std::optional<StartMenuProgram> resolve_shortcut(os::SystemShell& shell, std::uint64_t link,
                                                 const std::filesystem::path& shortcut);

// A file name up to its last dot; the whole name when it has none, starts with it, or is "..".
std::string file_stem_of(std::string_view file_name);

}  // namespace qm::platform
