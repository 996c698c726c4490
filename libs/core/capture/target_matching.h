#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/id.h"
#include "core/assignments/stored_assignment.h"

namespace qm {

// The place the user works in now, built from the foreground program.
struct TargetContext {
  std::optional<std::string> site;  // the host of the browser page in front
  std::string app_name;
  std::string process_name;
  bool site_applies = false;  // site targets and page-bound field targets count
  bool fields_apply = false;  // field targets count
};

// An assignment removed from a list, with its place there, for undo.
struct PositionedEntry {
  StoredAssignment entry;
  std::uint64_t position = 0;
};

// A row of the popup's assigned section, as far as due reminders are concerned.
struct DueRow {
  bool remind = false;
  std::uint64_t count = 0;
  Id id;
};

bool target_matches_context(const AssignmentTarget& target, const TargetContext& context);
// The context's site (lower-cased) is the domain or a subdomain of it; the domain as stored.
bool site_matches(std::string_view context_site, std::string_view domain);
std::optional<std::string> site_key_matches(const std::optional<std::string>& site,
                                            const std::optional<std::string>& hint);

// The Site or App target the current place gives, or none.
std::optional<AssignmentTarget> assignment_target_for_app(const TargetContext& context);
AssignmentTarget context_target_to_assignment_target(const AssignmentTarget& context_target,
                                                     const std::optional<std::string>& extra);

void assignment_target_dedupe(std::vector<std::string>& apps, std::vector<std::string>& sites,
                              const AssignmentTarget& target);
// The names of the targets that apply here: sites (and fields on a page) first, then programs.
std::vector<std::string> assignment_targets_filter(std::span<const StoredAssignment> entries,
                                                   const TargetContext& context);
// The entries with the new target appended, or none when the clip is assigned here already.
std::optional<std::vector<StoredAssignment>> assignment_target_new(std::span<const StoredAssignment> entries,
                                                                   const TargetContext& context,
                                                                   const AssignmentTarget& target);
std::vector<StoredAssignment> clone_entries(std::span<const StoredAssignment> entries);
// Puts removed entries back at their places, skipping targets that were added again meanwhile.
std::vector<StoredAssignment> assignment_targets_merge(std::span<const StoredAssignment> entries,
                                                       std::span<const PositionedEntry> removed);

std::optional<TransformId> quick_transform_for_context(std::span<const StoredAssignment> entries,
                                                       const TargetContext& context,
                                                       std::chrono::year_month_day date, std::uint32_t seconds);
// The date, when the schedule reminds on it and its reminder time has come.
std::optional<std::chrono::year_month_day> schedule_day_time_match(const Schedule& schedule,
                                                                   std::chrono::year_month_day date,
                                                                   std::uint32_t seconds);
std::vector<Id> collect_due_ids(std::span<const DueRow> rows);

}  // namespace qm
