#pragma once

#include <map>
#include <string>
#include <string_view>

#include "core/settings/app_settings.h"

namespace qm {

// Notes that the browser under `browser_key` was seen with this profile folder: the folder moves
// to the end of its list (newest last) and only the five newest stay. True when the map changed;
// an unknown browser key changes nothing.
bool remember_profile_dir(std::map<std::string, BrowserSeen>& seen, std::string_view browser_key,
                          std::string_view profile_dir);

}  // namespace qm
