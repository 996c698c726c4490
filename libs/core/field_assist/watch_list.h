#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/assignments/watched_field.h"
#include "core/store/assignments/assignment_listings.h"

namespace qm {

// What the privacy settings and the administrator forbid field assist to watch.
struct WatchListRules {
  std::vector<std::string> excluded_apps;
  std::vector<std::string> excluded_sites;
  std::vector<std::string> blocked_processes;  // the policy's additional blocked processes
};

// The input-field assignments in force and the programs whose focus changes the field watch must
// report: a web-page field's browsers, otherwise the field's own program, each name once.
struct WatchList {
  std::vector<WatchedField> fields;
  std::vector<std::string> processes;
};

// Keeps, in the order read, the text clips' field assignments that no excluded site, opaque
// program name, excluded program or blocked process rules out.
WatchList build_watch_list(std::span<const FieldAssignment> rows, const WatchListRules& rules);

}  // namespace qm
