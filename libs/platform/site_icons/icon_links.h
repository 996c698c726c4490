#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"

namespace qm::platform {

// An icon a page links in its head: priority 0 for rel "icon", 1 for an Apple touch icon.
struct IconCandidate {
  int priority = 0;
  std::string host;
  std::string path;
  bool operator==(const IconCandidate&) const = default;
};

// Icon links tried per page.
inline constexpr std::size_t kIconLinksTried = 3;

// The icon links in the head of a page of `site_host`, fetched as `page_path` from `page_host`
// (where redirects ended): "icon" links before touch icons, document order within each, SVG and
// refused references left out, each host and path once, at most three. Bytes that are not UTF-8
// are read as U+FFFD.
std::vector<IconCandidate> find_icon_candidates(ByteView page, std::string_view site_host, std::string_view page_host,
                                                std::string_view page_path);

// A relative reference joined to a page's path: the page's folder, "." and ".." segments
// resolved (never above the root), the query kept.
std::string join_relative_path(std::string_view page_path, std::string_view reference);

}  // namespace qm::platform
