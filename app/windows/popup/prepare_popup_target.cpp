#include "app/windows/popup/prepare_popup_target.h"

#include <algorithm>
#include <functional>

#include "app/state/app_state.h"
#include "core/assignments/key_text.h"
#include "core/assignments/site_key.h"
#include "core/browsers/browser_names.h"
#include "core/settings/settings_store.h"
#include "core/store/assignments/assignment_listings.h"
#include "core/store/library/collections.h"
#include "core/store/library/forms.h"
#include "core/store/sqlite_clip_store.h"
#include "platform/foreground/foreground_apps.h"
#include "platform/window/window_facts.h"
#include "runtime/runtime.h"

namespace qm::app {

namespace {

std::optional<std::vector<Collection>> collections_with_places(SqliteClipStore& store) {
  auto collections = list_collections(store);
  if (!collections) return std::nullopt;
  std::erase_if(*collections, [](const Collection& c) { return c.places.empty(); });
  return std::move(*collections);
}

void add_places(std::vector<AssignmentTarget>& targets, const CollectionPlaces& places) {
  targets.insert(targets.end(), places.targets.begin(), places.targets.end());
}

// A site could decide what the popup offers for this target.
bool site_matters(std::span<const AssignmentTarget> targets, const AppSettings& settings) {
  if (!settings.excluded_sites.empty()) return true;
  return std::ranges::any_of(targets, [](const AssignmentTarget& t) {
    return t.site() || (t.field() && t.field()->domain);
  });
}

}  // namespace

bool policy_allows_assignments(const AppState& state) { return !state.policy_set("DisableAssignments"); }

std::optional<std::vector<AssignmentTarget>> popup_targets(const AppState& state, StoredAssignmentsCache* listing) {
  if (!state.store) return std::nullopt;
  SqliteClipStore& store = *state.store;
  std::vector<AssignmentTarget> targets;
  if (!policy_allows_assignments(state)) {
    auto collections = collections_with_places(store);
    if (!collections || collections->empty()) return std::nullopt;
    for (const Collection& c : *collections) add_places(targets, c.places);
    return targets;
  }
  StoredAssignmentsCache::Listing assignments;
  if (listing) {
    auto listed = listing->list(store);
    if (!listed) return std::nullopt;
    assignments = std::move(*listed);
  } else {
    auto listed = list_stored_assignments(store);
    if (!listed) return std::nullopt;
    assignments = std::make_shared<const std::vector<ClipAssignment>>(std::move(*listed));
  }
  auto forms = list_forms(store);
  if (!forms) return std::nullopt;
  const bool fields = assignments_allowed(state);
  for (const ClipAssignment& a : *assignments)
    if (fields || !a.assignment.target.field()) targets.push_back(a.assignment.target);
  for (const Form& form : *forms) add_places(targets, form.places);
  if (auto collections = collections_with_places(store))
    for (const Collection& c : *collections) add_places(targets, c.places);
  return targets;
}

std::optional<PopupTargetInfo> describe_popup_target(PopupRecord& popup, const AppState& state,
                                                     std::span<const AssignmentTarget> targets) {
  const auto target = popup.paste_target.get();
  const auto& platform = state.platform;
  if (!target || !platform || !platform->foreground_apps || !popup.facts) return std::nullopt;
  platform::ForegroundApps& apps = *platform->foreground_apps;
  const auto process_id = apps.process_of_window(*target);
  if (!process_id) return std::nullopt;
  if (popup.facts->window_of_own_process(*target)) return std::nullopt;
  const auto process = apps.foreground_app_info(*process_id);
  if (!process) return std::nullopt;
  if (targets.empty() && app_name_is_opaque(process->name)) return std::nullopt;
  auto app = apps.app_of_window(*target);
  if (!app) return std::nullopt;

  PopupTargetInfo info;
  info.app = std::move(*app);
  info.process_id = *process_id;
  info.is_browser = is_browser_process(info.app.name);
  const AppSettings settings = state.settings ? state.settings->current_settings() : AppSettings{};
  if (info.is_browser && site_matters(targets, settings) && popup.read_page_address) {
    if (auto address = popup.read_page_address(*target, info.app.name)) info.site = normalize_site_key(*address);
  }
  // The taskbar, a Chromium browser's window and a program running above this one are out of reach.
  info.reachable =
      !popup.facts->is_shell_or_browser_window(*target) && !popup.facts->window_process_above_own(*target);
  return info;
}

namespace {

// The targets an opening is described against; none leaves the description uncomputed.
using TargetList = std::function<std::optional<std::vector<AssignmentTarget>>()>;

// Under the opening's lock: a computed value is taken, one being computed is waited for, else
// this thread computes it with the lock released, reading the targets only then: an opening
// already described costs no store read. A result for an opening that ended is dropped.
void describe_once(PopupRecord& popup, std::uint64_t generation, const TargetList& list_targets) {
  PopupOpening& opening = popup.popup_opening;
  std::unique_lock lock(opening.mutex);
  while (opening.open && opening.generation == generation) {
    if (opening.target != PopupOpening::Target::Uncomputed) return;
    if (opening.computing) {
      opening.changed.wait(lock);
      continue;
    }
    opening.computing = true;
    lock.unlock();
    const std::optional<std::vector<AssignmentTarget>> targets = list_targets();
    std::optional<PopupTargetInfo> info;
    if (targets) info = describe_popup_target(popup, *popup.state, *targets);
    lock.lock();
    if (opening.generation == generation) {
      if (targets && opening.target == PopupOpening::Target::Uncomputed) {
        opening.target = info ? PopupOpening::Target::Described : PopupOpening::Target::None;
        opening.target_info = std::move(info);
      }
      opening.computing = false;
    }
    lock.unlock();
    opening.changed.notify_all();
    return;
  }
}

}  // namespace

void prepare_popup_target(PopupRecord& popup, std::uint64_t generation) {
  if (!popup.state) return;
  // Without the targets the description stays uncomputed; a reader computes it when it needs it.
  describe_once(popup, generation, [&] { return popup_targets(*popup.state, &popup.assignment_listing); });
}

std::optional<PopupTargetReading> popup_target_reading(PopupRecord& popup) {
  if (!popup.state) return std::nullopt;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(popup.popup_opening.mutex);
    if (!popup.popup_opening.open) return std::nullopt;
    generation = popup.popup_opening.generation;
  }
  describe_once(popup, generation, [&] {
    return std::optional(popup_targets(*popup.state, &popup.assignment_listing).value_or(std::vector<AssignmentTarget>{}));
  });
  std::lock_guard lock(popup.popup_opening.mutex);
  const PopupOpening& opening = popup.popup_opening;
  if (!opening.open || opening.generation != generation) return std::nullopt;
  return PopupTargetReading{generation, opening.target_info, opening.reminded};
}

std::optional<PopupTargetInfo> popup_target_info(PopupRecord& popup) {
  auto reading = popup_target_reading(popup);
  if (!reading) return std::nullopt;
  return std::move(reading->info);
}

void use_popup_target_preparation(const std::shared_ptr<PopupRecord>& popup, runtime::Runtime& runtime) {
  popup->seams.prepare_popup_target = [weak = std::weak_ptr(popup), &runtime](std::uint64_t generation) {
    (void)runtime.post_blocking([weak, generation] {
      if (auto held = weak.lock()) prepare_popup_target(*held, generation);
    });
  };
}

}  // namespace qm::app
