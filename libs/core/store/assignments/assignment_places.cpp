#include "core/store/assignments/assignment_places.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "base/expected_macros.h"
#include "base/utf8.h"
#include "core/assignments/key_text.h"
#include "core/assignments/normalize_target.h"
#include "core/assignments/target_key.h"
#include "core/crypto/content_cipher.h"
#include "core/store/assignments/source_site_cache.h"
#include "core/store/assignments/stored_assignments.h"
#include "core/store/db/clip_database.h"
#include "core/store/db/connection.h"
#include "core/store/db/query.h"
#include "core/store/db/statement.h"

namespace qm {

namespace {

constexpr std::string_view kAssignmentsWithKeys =
    "SELECT a.clip_id, a.id, a.data, a.target_key FROM assignments a JOIN clips c ON c.id = a.clip_id "
    "ORDER BY c.created_at DESC, a.clip_id, a.position";
constexpr std::string_view kSavedAppSources =
    "SELECT id, source_app, source_process, source_exe FROM clips WHERE saved = 1 AND origin <> 1 AND "
    "source_site_key IS NULL AND source_app IS NOT NULL AND source_app <> '' ORDER BY created_at DESC";
constexpr std::string_view kSavedSiteSources =
    "SELECT id, source_site_key, source_site FROM clips WHERE saved = 1 AND origin <> 1 AND source_site_key IS "
    "NOT NULL ORDER BY created_at DESC";

// A hash as a map key.
std::string hash_key(ByteView hash) { return std::string(hash.begin(), hash.end()); }

struct AppSourceRow {
  std::string id;
  std::string app;
  std::optional<std::string> process;
  std::optional<std::string> exe;
};

struct SiteSourceRow {
  std::string id;
  Bytes site_key;
  std::optional<Bytes> site;
};

struct PlaceRows {
  std::vector<RawAssignmentRow> assignments;
  std::vector<std::string> target_keys;  // beside each assignment row
  std::vector<AppSourceRow> apps;
  std::vector<SiteSourceRow> sites;
};

std::expected<PlaceRows, StoreError> read_place_rows(Connection& db) {
  PlaceRows out;
  QM_TRY(for_each_row(db, kAssignmentsWithKeys, {}, [&](const Statement& row) -> std::expected<void, StoreError> {
    QM_ASSIGN_OR_RETURN(auto clip, row.text(0));
    QM_ASSIGN_OR_RETURN(auto id, row.text(1));
    QM_ASSIGN_OR_RETURN(auto data, row.blob(2));
    QM_ASSIGN_OR_RETURN(auto key, row.blob(3));
    out.assignments.push_back({std::move(clip), std::move(id), Bytes(data.begin(), data.end())});
    out.target_keys.push_back(hash_key(key));
    return {};
  }));
  QM_TRY(for_each_row(db, kSavedAppSources, {}, [&](const Statement& row) -> std::expected<void, StoreError> {
    QM_ASSIGN_OR_RETURN(auto id, row.text(0));
    QM_ASSIGN_OR_RETURN(auto app, row.text(1));
    QM_ASSIGN_OR_RETURN(auto process, row.opt_text(2));
    QM_ASSIGN_OR_RETURN(auto exe, row.opt_text(3));
    out.apps.push_back({std::move(id), std::move(app), std::move(process), std::move(exe)});
    return {};
  }));
  QM_TRY(for_each_row(db, kSavedSiteSources, {}, [&](const Statement& row) -> std::expected<void, StoreError> {
    QM_ASSIGN_OR_RETURN(auto id, row.text(0));
    QM_ASSIGN_OR_RETURN(auto key, row.blob(1));
    QM_ASSIGN_OR_RETURN(auto site, row.opt_blob(2));
    SiteSourceRow read{std::move(id), Bytes(key.begin(), key.end()), std::nullopt};
    if (site) read.site = Bytes(site->begin(), site->end());
    out.sites.push_back(std::move(read));
    return {};
  }));
  return out;
}

// Clip id text to the key hashes of the places it is assigned to, fields counting for their host.
using AssignedIndex = std::unordered_map<std::string, std::unordered_set<std::string>>;

struct FieldEntry {
  PlaceField field;
  std::string key;
  std::unordered_set<std::string> clips;
};

struct Group {
  std::string key;
  AssignmentTarget target;
  bool target_from_field = false;
  std::unordered_set<std::string> clips;
  std::uint64_t clip_count = 0;
  std::vector<FieldEntry> fields;
};

// The host of a field seen before any App or Site assignment of that host.
AssignmentTarget host_of_field(const AssignmentTarget::Field& field) {
  if (field.domain) return {AssignmentTarget::Site{key_lower(*field.domain)}};
  return {AssignmentTarget::App{field.app, field.process, std::nullopt}};
}

std::string sort_name(const AssignmentTarget& target) {
  if (const auto* app = target.app()) return unicode_lower(app->name);
  if (const auto* site = target.site()) return site->domain;
  return {};
}

bool add_clip(std::unordered_set<std::string>& clips, std::uint64_t& count, const std::string& clip) {
  if (!clips.insert(clip).second) return false;
  ++count;
  return true;
}

void add_to_groups(std::vector<Group>& groups, const AssignmentRow& row) {
  const AssignmentTarget& target = row.assignment.target;
  std::string host = assignment_target_key_of_input(target);
  auto group = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.key == host; });
  const auto* field = target.field();
  if (group == groups.end()) {
    Group made{host, field ? host_of_field(*field) : target, field != nullptr, {}, 0, {}};
    group = groups.insert(groups.end(), std::move(made));
  }
  add_clip(group->clips, group->clip_count, row.clip_id_text);
  if (!field) {
    // The first real App or Site assignment of a host names the place.
    if (group->target_from_field) {
      group->target = target;
      group->target_from_field = false;
    }
    return;
  }
  std::string key = assignment_target_key(target);
  auto entry =
      std::find_if(group->fields.begin(), group->fields.end(), [&](const FieldEntry& f) { return f.key == key; });
  if (entry != group->fields.end()) {
    add_clip(entry->clips, entry->field.clip_count, row.clip_id_text);
    return;
  }
  group->fields.push_back({{target, 1}, std::move(key), {row.clip_id_text}});
}

// Labelled fields first, by label, then by position on the window (top to bottom, left to
// right), then by key; otherwise in the order they were found.
void sort_fields(std::vector<FieldEntry>& fields) {
  auto rank = [](const FieldEntry& entry) {
    const auto& field = *entry.field.target.field();
    const auto& position = field.fingerprint.position;
    return std::make_tuple(!field.label.has_value(), field.label ? unicode_lower(*field.label) : std::string(),
                           position ? position->y : 65535, position ? position->x : 65535, std::cref(entry.key));
  };
  std::stable_sort(fields.begin(), fields.end(),
                   [&](const FieldEntry& a, const FieldEntry& b) { return rank(a) < rank(b); });
}

// Saved clips per source that are not assigned there, in the order sources were first counted.
class SourceTable {
 public:
  void count(const std::string& key, const AssignmentTarget& target) {
    auto [at, added] = index_.emplace(key, entries_.size());
    if (added) {
      entries_.push_back({{key, target, 1}, false});
      return;
    }
    PlaceSuggestion& entry = entries_[at->second].suggestion;
    ++entry.unassigned_count;
    // The entry keeps the path of its newest counted clip that has one.
    auto* known = std::get_if<AssignmentTarget::App>(&entry.target.value);
    const auto* row = target.app();
    if (known && row && !known->exe && row->exe) known->exe = row->exe;
  }
  // The count under the key, which is then no suggestion; 0 when there is none.
  std::uint64_t take(const std::string& key) {
    auto at = index_.find(key);
    if (at == index_.end() || entries_[at->second].taken) return 0;
    entries_[at->second].taken = true;
    return entries_[at->second].suggestion.unassigned_count;
  }
  std::vector<PlaceSuggestion> rest() {
    std::vector<PlaceSuggestion> out;
    for (auto& entry : entries_)
      if (!entry.taken) out.push_back(std::move(entry.suggestion));
    return out;
  }

 private:
  struct Entry {
    PlaceSuggestion suggestion;
    bool taken = false;
  };
  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::size_t> index_;
};

class SourceCounter {
 public:
  SourceCounter(const ContentCipher& cipher, const AssignedIndex& assigned) : cipher_(cipher), assigned_(assigned) {}

  // Counts the clip for its source unless it is assigned there or to a parent domain of it.
  void count(const std::string& clip_id_text, const AssignmentTarget& source) {
    std::string key = assignment_target_key(source);
    if (is_assigned(clip_id_text, key)) return;
    table_.count(key, source);
  }
  SourceTable& table() { return table_; }

 private:
  bool is_assigned(const std::string& clip_id_text, const std::string& key) {
    auto set = assigned_.find(clip_id_text);
    if (set == assigned_.end()) return false;
    auto cached = candidates_.find(key);
    if (cached == candidates_.end()) {
      std::vector<std::string> hashes;
      for (const auto& candidate : parse_target_key(key))
        hashes.push_back(hash_key(target_key_hash(cipher_, candidate)));
      cached = candidates_.emplace(key, std::move(hashes)).first;
    }
    return std::any_of(cached->second.begin(), cached->second.end(),
                       [&](const std::string& hash) { return set->second.contains(hash); });
  }

  const ContentCipher& cipher_;
  const AssignedIndex& assigned_;
  std::unordered_map<std::string, std::vector<std::string>> candidates_;
  SourceTable table_;
};

void count_sources(const ContentCipher& cipher, const PlaceRows& rows, SourceCounter& counter) {
  for (const auto& row : rows.apps) {
    auto source = target_from_context(row.app, row.process, row.exe, std::nullopt);
    if (source) counter.count(row.id, *source);
  }
  SourceSiteCache sites(cipher);
  for (const auto& row : rows.sites) {
    const auto& site = sites.site(row.id, row.site_key, row.site);
    if (!site) continue;
    auto source = normalize_target(AssignmentTarget{AssignmentTarget::Site{*site}});
    if (source) counter.count(row.id, *source);
  }
}

// App places known only through their fields take the path of the newest saved clip of that
// program that has one.
void fill_program_paths(std::vector<Group>& groups, const PlaceRows& rows) {
  auto wants_path = [](const Group& g) {
    const auto* app = g.target.app();
    return app && !app->exe && !g.fields.empty();
  };
  if (std::none_of(groups.begin(), groups.end(), wants_path)) return;
  std::unordered_map<std::string, std::string> paths;
  for (const auto& row : rows.apps) {
    if (!row.exe || row.exe->empty()) continue;
    auto source = target_from_context(row.app, row.process, std::nullopt, std::nullopt);
    if (source) paths.emplace(assignment_target_key(*source), *row.exe);
  }
  for (auto& group : groups) {
    if (!wants_path(group)) continue;
    if (auto path = paths.find(group.key); path != paths.end())
      std::get<AssignmentTarget::App>(group.target.value).exe = path->second;
  }
}

}  // namespace

std::expected<AssignmentPlaces, StoreError> list_assignment_sources(ClipDatabase& store) {
  PlaceRows rows;
  {
    auto locked = store.lock();
    QM_ASSIGN_OR_RETURN(rows, read_place_rows(locked.db()));
  }
  const ContentCipher& cipher = store.cipher();
  std::vector<AssignmentRow> readable = read_assignment_rows(cipher, rows.assignments);

  // An unreadable row still keeps its clip from counting as unassigned where it was stored.
  AssignedIndex assigned;
  for (std::size_t i = 0; i < rows.assignments.size(); ++i)
    assigned[rows.assignments[i].clip_id_text].insert(rows.target_keys[i]);
  for (const auto& [clip, hash] : field_host_key_hashes(cipher, readable)) assigned[clip].insert(hash_key(hash));

  std::vector<Group> groups;
  for (const auto& row : readable) add_to_groups(groups, row);
  for (auto& group : groups)
    if (group.fields.size() > 1) sort_fields(group.fields);
  std::stable_sort(groups.begin(), groups.end(),
                   [](const Group& a, const Group& b) { return sort_name(a.target) < sort_name(b.target); });

  SourceCounter counter(cipher, assigned);
  count_sources(cipher, rows, counter);
  fill_program_paths(groups, rows);

  AssignmentPlaces out;
  for (auto& group : groups) {
    PlaceGroup place{std::move(group.key), {}, std::move(group.target), group.clip_count, 0};
    place.unassigned_count = counter.table().take(place.key);
    for (auto& entry : group.fields) place.fields.push_back(std::move(entry.field));
    out.places.push_back(std::move(place));
  }
  out.suggestions = counter.table().rest();
  std::stable_sort(
      out.suggestions.begin(), out.suggestions.end(),
      [](const PlaceSuggestion& a, const PlaceSuggestion& b) { return sort_name(a.target) < sort_name(b.target); });
  return out;
}

}  // namespace qm
