#include "core/browsers/profile_dirs.h"

#include <algorithm>

namespace qm {

bool remember_profile_dir(std::map<std::string, BrowserSeen>& seen, std::string_view browser_key,
                          std::string_view profile_dir) {
  constexpr std::size_t kKept = 5;
  auto entry = seen.find(std::string(browser_key));
  if (entry == seen.end()) return false;
  auto& dirs = entry->second.profile_dirs;
  if (!dirs.empty() && dirs.back() == profile_dir) return false;
  std::erase(dirs, profile_dir);
  dirs.emplace_back(profile_dir);
  if (dirs.size() > kKept) dirs.erase(dirs.begin(), dirs.end() - kKept);
  return true;
}

}  // namespace qm
