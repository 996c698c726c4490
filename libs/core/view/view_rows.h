#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/json/json_fwd.h"
#include "core/store/clips/clip_sources.h"

namespace qm {

// A program with an open window, as the caller gathered it.
struct OpenProgram {
  std::string display_name;
  std::string process;
};

// One program choice of a program picker.
struct AppEntry {
  std::string name;                    // trimmed
  std::optional<std::string> process;  // see view_rows
  std::optional<std::string> icon_id;  // the name lower-cased
  bool open = false;
  bool operator==(const AppEntry&) const = default;
};

// The choices of the program pickers: open programs by lower-cased name (equal names in their
// order) with their process names, then the recent source programs in their order with the
// file name of their path, less ".exe", as process. Empty names, "unknown" and names already
// offered (in any case) are left out.
std::vector<AppEntry> view_rows(std::span<const OpenProgram> open, std::span<const RecentSourceApp> recent);

// [{name, process, iconId, open}, ...]: the one shape every program picker receives.
json::Json serialize_app_entries(std::span<const AppEntry> entries);

}  // namespace qm
