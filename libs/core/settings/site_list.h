#pragma once

#include <string>
#include <vector>

namespace qm {

inline constexpr std::size_t kSiteListLimit = 500;

// Site entries as site keys, in input order: entries that name no site and repeats of an earlier
// key are dropped, and at most the first 500 keys stay.
std::vector<std::string> normalize_site_list(const std::vector<std::string>& entries);

}  // namespace qm
