#include "app/commands/assignments/popup_section.h"

#include <algorithm>
#include <chrono>
#include <iterator>

#include <nlohmann/json.hpp>

#include "app/commands/library/listed_clip.h"
#include "app/field_assist/field_assist_gates.h"
#include "app/state/app_state.h"
#include "app/windows/popup/popup_record.h"
#include "app/windows/popup/prepare_popup_target.h"
#include "base/ascii.h"
#include "core/capture/site_matching.h"
#include "core/placeholders/local_moment.h"
#include "core/settings/settings_store.h"
#include "core/store/assignments/assignment_listings.h"
#include "core/store/library/collections.h"
#include "core/store/library/forms.h"
#include "core/store/search/clip_query.h"
#include "core/store/sqlite_clip_store.h"
#include "core/view/transform_takes_kind.h"

namespace qm::app {

namespace {

using Now = LocalNow;

Weekday weekday_of(std::chrono::year_month_day date) {
  return static_cast<Weekday>(std::chrono::weekday(std::chrono::sys_days(date)).iso_encoding() - 1);
}

bool due_now(const StoredAssignment& entry, const Now& now) {
  return entry.schedule && entry.schedule->applies(weekday_of(now.date), now.seconds / 60);
}

// Site-type names (a site, a field on a page) and app-type names, each without ASCII-case twins.
struct Names {
  std::vector<std::string> apps, sites;
  void add(const AssignmentTarget& target) { assignment_target_dedupe(apps, sites, target); }
  std::vector<std::string> sites_then_apps() const {
    std::vector<std::string> out = sites;
    for (const std::string& name : apps) add_unique(out, name);
    return out;
  }
  static void add_unique(std::vector<std::string>& list, const std::string& name) {
    if (std::none_of(list.begin(), list.end(), [&](const std::string& n) { return equals_ascii_ci(n, name); }))
      list.push_back(name);
  }
};

std::string display_name(const AssignmentTarget& target) {
  Names names;
  names.add(target);
  return names.sites.empty() ? names.apps.front() : names.sites.front();
}

bool offered_here(const CollectionPlaces& places, const TargetContext* context) {
  return context && std::any_of(places.targets.begin(), places.targets.end(),
                                [&](const AssignmentTarget& t) { return target_matches_context(t, *context); });
}

std::optional<ClipListItem> only_clip(const AppState& state, const Collection& collection) {
  ClipQuery query;
  query.collection = collection.id;
  query.limit = 1;
  query.offset = 0;
  auto listed = state.store->query_clips(query);
  if (!listed || listed->empty()) return std::nullopt;
  return listed_clip(state, listed->front());
}

std::vector<SectionFolder> folders_of(const AppState& state, const std::vector<Collection>& kept,
                                      const TargetContext* context) {
  std::vector<const Collection*> listed;
  for (const Collection& c : kept)
    if (offered_here(c.places, context)) listed.push_back(&c);
  for (const Collection& c : kept)
    if (c.places.everywhere && std::find(listed.begin(), listed.end(), &c) == listed.end()) listed.push_back(&c);
  std::vector<SectionFolder> folders;
  for (const Collection* c : listed) {
    SectionFolder folder{c->id, c->name, c->clip_count, c->places.everywhere, std::nullopt};
    if (c->clip_count == 1) folder.only = only_clip(state, *c);
    folders.push_back(std::move(folder));
  }
  return folders;
}

}  // namespace

LocalNow popup_local_now(const AppState& state) {
  const LocalMoment moment = local_moment(state.clock->now_ms());
  return {std::chrono::year_month_day{std::chrono::year(moment.date.year), std::chrono::month(moment.date.month),
                                      std::chrono::day(moment.date.day)},
          moment.seconds_of_day};
}

TargetContext popup_match_context(const PopupTargetInfo& info, bool fields_apply) {
  return TargetContext{.site = info.site,
                       .app_name = info.app.display_name.value_or(info.app.name),
                       .process_name = info.app.name,
                       .site_applies = true,
                       .fields_apply = fields_apply};
}

std::optional<PopupTargetInfo> unless_excluded(const AppState& state, std::optional<PopupTargetInfo> info) {
  if (!info || !info->site) return info;
  const AppSettings settings = state.settings ? state.settings->current_settings() : AppSettings{};
  if (site_matches_any(settings.excluded_sites, *info->site)) return std::nullopt;
  return info;
}

std::optional<AssignmentTarget> popup_place(const PopupTargetInfo& info, const TargetContext& context) {
  if (!info.reachable) return std::nullopt;
  TargetContext place_context = context;
  // Only a browser's page gives a site place; another program is placed by its name.
  if (!info.is_browser) place_context.site.reset();
  if (info.is_browser && !info.site) return std::nullopt;
  return assignment_target_for_app(place_context);
}

std::expected<std::optional<PopupSection>, std::string> build_popup_section(PopupRecord& popup) {
  if (!popup.state || !popup.state->store) return std::optional<PopupSection>();
  AppState& state = *popup.state;
  SqliteClipStore& store = *state.store;
  // Assignments go off with "DisableAssignments" alone; field targets with either flag.
  const bool allowed = policy_allows_assignments(state);
  const bool fields = assignments_allowed(state);

  StoredAssignmentsCache::Listing listing;
  std::vector<ClipAssignment> without_fields;
  std::vector<Form> forms;
  if (allowed) {
    auto listed = popup.assignment_listing.list(store);
    if (!listed) return std::unexpected(listed.error().text());
    listing = std::move(*listed);
    if (!fields) {
      std::ranges::copy_if(*listing, std::back_inserter(without_fields),
                           [](const ClipAssignment& a) { return !a.assignment.target.field(); });
      listing.reset();
    }
    auto all_forms = list_forms(store);
    if (!all_forms) return std::unexpected(all_forms.error().text());
    forms = std::move(*all_forms);
  }
  const std::vector<ClipAssignment>& assignments = listing ? *listing : without_fields;
  auto collections = list_collections(store);
  if (!collections) return std::unexpected(collections.error().text());
  std::erase_if(*collections, [](const Collection& c) { return c.places.empty(); });

  auto reading = popup_target_reading(popup);
  if (!reading) return std::optional<PopupSection>();
  const std::optional<PopupTargetInfo> info = unless_excluded(state, std::move(reading->info));
  const std::optional<TargetContext> context =
      info ? std::optional(popup_match_context(*info, fields)) : std::nullopt;
  const TargetContext* here = context ? &*context : nullptr;
  const Now now = popup_local_now(state);

  PopupSection section;
  section.opening = reading->generation;
  if (!allowed) {
    section.folders = folders_of(state, *collections, here);
    if (section.folders.empty()) return std::optional<PopupSection>();
    return section;
  }

  // Reminded clips: those with a reminding schedule with hours, named by that target.
  std::vector<Id> reminded;
  Names reminded_names;
  for (const Id& clip : reading->reminded) {
    for (const ClipAssignment& a : assignments) {
      const auto& schedule = a.assignment.schedule;
      if (a.clip_id != clip || !schedule || !schedule->hours || !schedule->remind) continue;
      if (std::find(reminded.begin(), reminded.end(), clip) == reminded.end()) reminded.push_back(clip);
      Names::add_unique(reminded_names.sites, display_name(a.assignment.target));
      break;
    }
  }

  struct Candidate {
    Id clip;
    bool due = false;
  };
  std::vector<Candidate> candidates;
  Names place_names;
  std::vector<const Form*> selected;
  auto offered_form = [](const Form& f) { return !f.fields.empty(); };
  if (here) {
    for (const ClipAssignment& a : assignments) {
      if (!target_matches_context(a.assignment.target, *here)) continue;
      const bool due = due_now(a.assignment, now);
      auto it = std::find_if(candidates.begin(), candidates.end(), [&](const Candidate& c) { return c.clip == a.clip_id; });
      if (it == candidates.end()) candidates.push_back({a.clip_id, due});
      else it->due = it->due || due;
      place_names.add(a.assignment.target);
    }
    std::stable_partition(candidates.begin(), candidates.end(), [](const Candidate& c) { return c.due; });
    for (const Form& f : forms) {
      if (!offered_form(f)) continue;
      bool matched = false;
      for (const AssignmentTarget& t : f.places.targets)
        if (target_matches_context(t, *here)) {
          matched = true;
          place_names.add(t);
        }
      if (matched) selected.push_back(&f);
    }
  }
  for (const Form& f : forms)
    if (offered_form(f) && f.places.everywhere && std::find(selected.begin(), selected.end(), &f) == selected.end())
      selected.push_back(&f);
  // In list order, whichever way each was selected.
  for (const Form& f : forms) {
    if (std::find(selected.begin(), selected.end(), &f) == selected.end()) continue;
    auto missing = first_missing_field(store, f.fields);
    if (!missing) return std::unexpected(missing.error().text());
    section.forms.push_back(SectionForm{f.id, f.name, f.fields.size(), *missing});
  }

  std::vector<Candidate> shown;
  for (const Id& clip : reminded) shown.push_back({clip, true});
  for (const Candidate& c : candidates)
    if (std::none_of(shown.begin(), shown.end(), [&](const Candidate& s) { return s.clip == c.clip; })) shown.push_back(c);
  section.names = reminded_names.sites;
  for (const std::string& name : place_names.sites_then_apps()) Names::add_unique(section.names, name);

  for (const Candidate& c : shown) {
    auto clip = store.get_clip(c.clip);
    if (!clip || !*clip) continue;
    SectionClip entry;
    entry.due = c.due;
    entry.reminded = std::find(reminded.begin(), reminded.end(), c.clip) != reminded.end();
    if (here) {
      entry.names = assignment_targets_filter((*clip)->assignments, *here);
      auto quick = quick_transform_for_context((*clip)->assignments, *here, now.date, now.seconds);
      if (quick && transform_takes_kind(*quick, (*clip)->kind)) entry.quick_transform = quick;
    }
    entry.clip = listed_clip(state, **clip);
    section.clips.push_back(std::move(entry));
  }

  if (info && here) section.place = popup_place(*info, *here);
  section.folders = folders_of(state, *collections, here);
  if (section.clips.empty() && !section.place && section.forms.empty() && section.folders.empty())
    return std::optional<PopupSection>();
  return section;
}

json::Json serialize_popup_section(const PopupSection& section) {
  json::Json out = json::Json::object();
  out["opening"] = section.opening;
  if (!section.place) out["place"] = nullptr;
  else if (const auto* site = section.place->site()) out["place"] = {{"kind", "site"}, {"domain", site->domain}};
  else out["place"] = {{"kind", "app"}, {"name", section.place->app()->name}};
  out["names"] = section.names;
  json::Json clips = json::Json::array();
  for (const SectionClip& c : section.clips) {
    json::Json entry = json::Json::object();
    entry["clip"] = serialize_clip_list_item(c.clip);
    entry["due"] = c.due;
    entry["names"] = c.names;
    entry["reminded"] = c.reminded;
    entry["quickTransform"] = c.quick_transform ? json::Json(std::string(transform_name(*c.quick_transform))) : json::Json();
    clips.push_back(std::move(entry));
  }
  out["clips"] = std::move(clips);
  json::Json forms = json::Json::array();
  for (const SectionForm& f : section.forms) {
    json::Json entry = json::Json::object();
    entry["id"] = id_text(f.id);
    entry["name"] = f.name;
    entry["fields"] = f.fields;
    entry["missing"] = f.missing ? json::Json(*f.missing) : json::Json();
    forms.push_back(std::move(entry));
  }
  out["forms"] = std::move(forms);
  json::Json folders = json::Json::array();
  for (const SectionFolder& f : section.folders) {
    json::Json entry = json::Json::object();
    entry["id"] = id_text(f.id);
    entry["name"] = f.name;
    entry["count"] = f.count;
    entry["everywhere"] = f.everywhere;
    entry["only"] = f.only ? serialize_clip_list_item(*f.only) : json::Json();
    folders.push_back(std::move(entry));
  }
  out["folders"] = std::move(folders);
  return out;
}

}  // namespace qm::app
