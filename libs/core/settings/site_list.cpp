#include "core/settings/site_list.h"

#include <unordered_set>

#include "core/assignments/site_key.h"

namespace qm {

std::vector<std::string> normalize_site_list(const std::vector<std::string>& entries) {
  std::vector<std::string> keys;
  std::unordered_set<std::string> kept;
  for (const auto& entry : entries) {
    if (keys.size() == kSiteListLimit) break;
    auto key = normalize_site_key(entry);
    if (!key || !kept.insert(*key).second) continue;
    keys.push_back(std::move(*key));
  }
  return keys;
}

}  // namespace qm
