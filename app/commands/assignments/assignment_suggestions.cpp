#include "app/commands/assignments/assignments_commands.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/assignments/assignments_record.h"
#include "app/commands/assignments/offered_programs.h"
#include "app/state/app_state.h"
#include "base/ascii.h"
#include "core/assignments/site_key.h"
#include "core/browsers/browser_names.h"
#include "core/store/clips/source_statistics.h"
#include "core/store/sqlite_clip_store.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

struct Suggestions {
  std::vector<std::string> open_sites;
  std::vector<AppEntry> apps;
  std::vector<std::string> sites;
};

// The sites the browser windows show: each key once, in window order, only keys with a dot.
// `meanwhile` runs once, while the pages are read when any is.
std::vector<std::string> open_site_keys(const AssignmentsParts& parts, const OfferedPrograms& offered,
                                        const std::function<void()>& meanwhile) {
  std::vector<platform::BrowserWindowRead> browsers;
  for (std::size_t i = 0; i < offered.open.size(); ++i)
    if (is_browser_process(offered.open[i].process)) browsers.push_back({offered.open_windows[i], offered.open[i].process});
  if (browsers.empty() || !parts.read_pages) {
    meanwhile();
    return {};
  }
  std::vector<std::string> keys;
  for (const std::optional<std::string>& text : parts.read_pages(browsers, meanwhile)) {
    if (!text) continue;
    std::optional<std::string> key = normalize_site_key(*text);
    if (!key || key->find('.') == std::string::npos || std::ranges::find(keys, *key) != keys.end()) continue;
    keys.push_back(std::move(*key));
  }
  return keys;
}

// The suggestions use only the site list: the statistics' program and origin statements are
// given as ones that read no clip.
constexpr std::string_view kNoAppCounts = "SELECT '', 0 WHERE 0";
constexpr std::string_view kNoOriginCount = "SELECT 0 * ?1";

// The sites clips came from, most clips first (equal counts in byte order).
std::expected<ClipSourceStatistics, StoreError> counted_sites(SqliteClipStore& store) {
  QM_ASSIGN_OR_RETURN(ClipSourceStatistics statistics,
                      clip_statistics_detail(store, kNoAppCounts, kSourceSiteCounts, kNoOriginCount, {}));
  std::ranges::stable_sort(statistics.sites, [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  return statistics;
}

// Those sites less the open ones.
std::vector<std::string> history_sites(ClipSourceStatistics statistics, const std::vector<std::string>& open_sites) {
  std::vector<std::string> sites;
  for (auto& [site, count] : statistics.sites) {
    const bool open = std::ranges::any_of(open_sites, [&](const std::string& key) { return equals_ascii_ci(site, key); });
    if (!open) sites.push_back(std::move(site));
  }
  return sites;
}

std::expected<Suggestions, std::string> gather(const AppState& app, const AssignmentsParts& parts) {
  QM_ASSIGN_OR_RETURN(const OfferedPrograms offered, read_offered_programs(app));
  // Each program's icon is cached before the page asks for it by the entry's icon id.
  if (app.app_icon_for_process) {
    for (std::size_t i = 0; i < offered.open.size(); ++i) app.app_icon_for_process(offered.open[i].display_name, offered.open_paths[i]);
    for (const RecentSourceApp& recent : offered.recent) app.app_icon_for_process(recent.name, recent.exe);
  }
  Suggestions suggestions;
  // The site statement runs while the browsers are asked for their pages, which mostly waits.
  std::expected<ClipSourceStatistics, StoreError> counted = std::unexpected(StoreError::database("not counted"));
  auto count = [&] { counted = counted_sites(*app.store); };
  if (!app.policy_set("DisableAssignments")) suggestions.open_sites = open_site_keys(parts, offered, count);
  else count();
  QM_ASSIGN_OR_RETURN(ClipSourceStatistics statistics, std::move(counted), [](const StoreError& e) { return e.text(); });
  suggestions.sites = history_sites(std::move(statistics), suggestions.open_sites);
  suggestions.apps = view_rows(offered.open, offered.recent);
  return suggestions;
}

}  // namespace

CommandTask assignment_suggestions(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AssignmentsRecord> record, call.state<AssignmentsRecord>());
  auto run = [&] { return gather(*state, record->parts); };
  QM_CO_ASSIGN_OR_RETURN(auto done, co_await runtime::blocking(call.runtime(), run), task_failure);
  QM_CO_ASSIGN_OR_RETURN(const Suggestions suggestions, std::move(done));
  json::Json answer = json::Json::object();
  answer["openSites"] = suggestions.open_sites;
  answer["apps"] = serialize_app_entries(suggestions.apps);
  answer["sites"] = suggestions.sites;
  co_return answer;
}

}  // namespace qm::app
