#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// One Start-menu shortcut as the platform's scan gives it.
struct StartMenuEntry {
  std::string name;  // the shortcut's display name
  std::string path;  // its target
};

// An installed program offered in program pickers.
struct InstalledApp {
  std::string name;     // the shortcut name, trimmed
  std::string process;  // the target's file name without ".exe", in the path's letter case
  std::string path;     // the target exactly as scanned
  bool operator==(const InstalledApp&) const = default;
};

// A program a picker offers already (running, or a recent clip source).
struct OfferedApp {
  std::string name;
  std::optional<std::string> process;
};

// What a picker adds below its offered programs: the installed one with its icon key (the
// trimmed, lower-cased name; none when the name is blank).
struct InstalledAppEntry {
  std::string name;
  std::string process;
  std::optional<std::string> icon_id;
  bool operator==(const InstalledAppEntry&) const = default;
};

// Accepts a shortcut to an executable, refusing uninstallers, help files, manuals, the program
// itself, opaque names and blank names.
std::optional<InstalledApp> installed_apps_collect(const StartMenuEntry& entry);

// Every accepted shortcut once per executable and name, the one whose name mentions its
// executable (then the shorter name) winning, ordered by the lower-cased name.
std::vector<InstalledApp> installed_apps_scan(const std::vector<StartMenuEntry>& entries);

// The installed programs that are not offered yet (same name or process, ASCII letter case
// aside), in list order.
std::vector<InstalledAppEntry> installed_apps_list(const std::vector<InstalledApp>& installed,
                                                   const std::vector<OfferedApp>& offered);

// False for no name, a blank name and "unknown" in any ASCII letter case (trimmed).
bool is_known_app_name(const std::optional<std::string_view>& name);

}  // namespace qm
