#include "core/capture/target_matching.h"

#include <algorithm>
#include <set>

#include "base/ascii.h"
#include "base/utf8.h"
#include "core/assignments/key_text.h"
#include "core/assignments/normalize_target.h"
#include "core/assignments/site_key.h"
#include "core/assignments/target_key.h"
#include "core/capture/app_names.h"

namespace qm {
namespace {

constexpr std::uint32_t kMinuteCap = 65'535;

std::string fold_app_name(std::string_view name) { return ascii_lower(bare_program_name(name)); }

std::uint32_t minute_of_day(std::uint32_t seconds) {
  return std::min(seconds / 3600 * 60 + (seconds / 60) % 60, kMinuteCap);
}

Weekday weekday_of(std::chrono::year_month_day date) {
  const unsigned iso = std::chrono::weekday(std::chrono::sys_days(date)).iso_encoding();
  return static_cast<Weekday>(iso - 1);
}

bool has_day(const Schedule& schedule, Weekday day) {
  return std::find(schedule.days.begin(), schedule.days.end(), day) != schedule.days.end();
}

bool context_site_matches(const TargetContext& context, std::string_view domain) {
  return context.site_applies && context.site && site_matches(*context.site, domain);
}

void add_unless_listed(std::vector<std::string>& list, const std::string& name) {
  for (const std::string& listed : list) {
    if (equals_ascii_ci(listed, name)) return;
  }
  list.push_back(name);
}

}  // namespace

bool site_matches(std::string_view context_site, std::string_view domain) {
  const std::string site = ascii_lower(context_site);
  if (site == domain) return true;
  return site.size() > domain.size() && site.ends_with(domain) && site[site.size() - domain.size() - 1] == '.';
}

bool target_matches_context(const AssignmentTarget& target, const TargetContext& context) {
  if (const auto* app = target.app()) {
    const std::string name = fold_app_name(app->name);
    if (!name.empty() && (name == fold_app_name(context.app_name) || name == fold_app_name(context.process_name)))
      return true;
    return app->process && equals_ascii_ci(*app->process, context.process_name);
  }
  if (const auto* site = target.site()) return context_site_matches(context, site->domain);
  const auto* field = target.field();
  if (!context.fields_apply) return false;
  if (!field->domain) return equals_ascii_ci(field->process, context.process_name);
  return context_site_matches(context, *field->domain);
}

std::optional<std::string> site_key_matches(const std::optional<std::string>& site,
                                            const std::optional<std::string>& hint) {
  if (!hint) return site;
  auto key = normalize_site_key(*hint);
  if (key && site && *site == *key) return key;
  return std::nullopt;
}

std::optional<AssignmentTarget> assignment_target_for_app(const TargetContext& context) {
  if (context.site_applies && context.site) {
    auto key = normalize_site_key(*context.site);
    if (!key || key->find('.') == std::string::npos) return std::nullopt;
    return AssignmentTarget{AssignmentTarget::Site{*key}};
  }
  const std::string name(trim_unicode(context.app_name));
  if (name.empty() || app_name_is_opaque(name) || app_name_is_opaque(context.process_name)) return std::nullopt;
  return AssignmentTarget{AssignmentTarget::App{name, std::string(trim_unicode(context.process_name)), std::nullopt}};
}

AssignmentTarget context_target_to_assignment_target(const AssignmentTarget& context_target,
                                                     const std::optional<std::string>& extra) {
  if (const auto* app = context_target.app()) return AssignmentTarget{AssignmentTarget::App{app->name, app->process, extra}};
  return context_target;
}

void assignment_target_dedupe(std::vector<std::string>& apps, std::vector<std::string>& sites,
                              const AssignmentTarget& target) {
  if (const auto* app = target.app()) return add_unless_listed(apps, app->name);
  if (const auto* site = target.site()) return add_unless_listed(sites, site->domain);
  const auto* field = target.field();
  if (field->domain) return add_unless_listed(sites, *field->domain);
  add_unless_listed(apps, field->app);
}

std::vector<std::string> assignment_targets_filter(std::span<const StoredAssignment> entries,
                                                   const TargetContext& context) {
  std::vector<std::string> apps, sites;
  for (const StoredAssignment& entry : entries) {
    if (target_matches_context(entry.target, context)) assignment_target_dedupe(apps, sites, entry.target);
  }
  // Site-type names first; a program name that equals a site name ignoring case is left out.
  for (const std::string& name : apps) add_unless_listed(sites, name);
  return sites;
}

std::optional<std::vector<StoredAssignment>> assignment_target_new(std::span<const StoredAssignment> entries,
                                                                   const TargetContext& context,
                                                                   const AssignmentTarget& target) {
  const auto normalized = normalize_target(target);
  const std::optional<std::string> key = normalized ? std::optional(assignment_target_key(*normalized)) : std::nullopt;
  for (const StoredAssignment& entry : entries) {
    if (target_matches_context(entry.target, context)) return std::nullopt;
    if (!key) continue;
    const std::string existing = assignment_target_key(entry.target);
    if (existing.empty() || existing == *key) return std::nullopt;
  }
  std::vector<StoredAssignment> result = clone_entries(entries);
  result.push_back(StoredAssignment{Id::random_v4(), target, std::nullopt, std::nullopt});
  return result;
}

std::vector<StoredAssignment> clone_entries(std::span<const StoredAssignment> entries) {
  return {entries.begin(), entries.end()};
}

std::vector<StoredAssignment> assignment_targets_merge(std::span<const StoredAssignment> entries,
                                                       std::span<const PositionedEntry> removed) {
  std::vector<StoredAssignment> merged = clone_entries(entries);
  std::set<std::string> keys;
  for (const StoredAssignment& entry : merged) keys.insert(assignment_target_key(entry.target));
  std::vector<PositionedEntry> ordered(removed.begin(), removed.end());
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const PositionedEntry& a, const PositionedEntry& b) { return a.position < b.position; });
  for (const PositionedEntry& entry : ordered) {
    if (!keys.insert(assignment_target_key(entry.entry.target)).second) continue;
    const auto at = std::min<std::uint64_t>(entry.position, merged.size());
    merged.insert(merged.begin() + static_cast<std::ptrdiff_t>(at), entry.entry);
  }
  return merged;
}

std::optional<TransformId> quick_transform_for_context(std::span<const StoredAssignment> entries,
                                                       const TargetContext& context,
                                                       std::chrono::year_month_day date, std::uint32_t seconds) {
  const std::uint32_t minute = minute_of_day(seconds);
  for (const StoredAssignment& entry : entries) {
    if (!target_matches_context(entry.target, context)) continue;
    if (entry.schedule) {
      if (!has_day(*entry.schedule, weekday_of(date))) continue;
      const auto& hours = entry.schedule->hours;
      if (hours && !(hours->from <= minute && minute < hours->until)) continue;
    }
    if (entry.quick_transform) return entry.quick_transform;
  }
  return std::nullopt;
}

std::optional<std::chrono::year_month_day> schedule_day_time_match(const Schedule& schedule,
                                                                   std::chrono::year_month_day date,
                                                                   std::uint32_t seconds) {
  if (!schedule.hours || !schedule.remind || !has_day(schedule, weekday_of(date))) return std::nullopt;
  if (minute_of_day(seconds) < schedule.hours->from) return std::nullopt;
  return date;
}

std::vector<Id> collect_due_ids(std::span<const DueRow> rows) {
  std::vector<Id> ids;
  for (const DueRow& row : rows) {
    if (row.remind && row.count != 0) ids.push_back(row.id);
  }
  return ids;
}

}  // namespace qm
