#include "core/field_assist/watch_list.h"

#include <set>

#include "core/assignments/key_text.h"
#include "core/browsers/browser_names.h"
#include "core/capture/site_matching.h"
#include "core/field_assist/left_alone.h"
#include "core/store/db/clip_kind.h"

namespace qm {

namespace {

bool kept(const FieldAssignment& row, const AssignmentTarget::Field& field, const WatchListRules& rules) {
  if (field.domain && !field.domain->empty() && site_matches_any(rules.excluded_sites, *field.domain)) return false;
  if (row.clip_type != static_cast<std::uint8_t>(ClipKind::Text)) return false;
  if (app_name_is_opaque(field.process)) return false;
  return !program_is_excluded(field.process, field.app, rules.excluded_apps, rules.blocked_processes);
}

}  // namespace

WatchList build_watch_list(std::span<const FieldAssignment> rows, const WatchListRules& rules) {
  WatchList list;
  std::set<std::string> seen;
  const auto watch = [&](std::string name) {
    if (!name.empty() && seen.insert(name).second) list.processes.push_back(std::move(name));
  };
  for (const FieldAssignment& row : rows) {
    const AssignmentTarget::Field* field = row.assignment.target.field();
    if (!field || !kept(row, *field, rules)) continue;
    if (field->domain) {
      for (const std::string& browser : known_browser_names()) watch(browser);
    } else {
      watch(browser_process_key(field->process));
    }
    list.fields.push_back(WatchedField{row.clip_id, row.created_at, row.assignment.id, row.assignment.schedule,
                                       *field, field->process, field->name});
  }
  return list;
}

}  // namespace qm
