#include "core/store/clip_query.h"

#include <algorithm>
#include <limits>
#include <tuple>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/expected_macros.h"
#include "base/json/read.h"
#include "base/utf8.h"
#include "core/assignments/normalize_target.h"
#include "core/assignments/target_key.h"
#include "core/crypto/content_cipher.h"
#include "core/store/capture.h"
#include "core/store/clip_row.h"
#include "core/store/column_lists.h"
#include "core/store/db/clip_database.h"
#include "core/store/db/connection.h"
#include "core/store/db/query.h"
#include "core/store/db/statement.h"
#include "core/store/db/store_log.h"
#include "core/store/file_paths.h"
#include "core/store/image_info.h"
#include "core/store/search_table.h"
#include "core/store/stored_assignments.h"
#include "core/store/truncate_with_ellipsis.h"

namespace qm {

namespace {

constexpr std::string_view kBase = "SELECT {} FROM clips c";
// A search keeps the clips whose rowid is among the search table's matches and whose search row
// carries the clip's own id. How the matches meet the clips depends on how many there are, so
// the search table is first asked for up to kListedMatches + 1 of them (cheap: it stops there):
// - a few: they are bound as a list and the clips looked up by rowid and sorted;
// - many: "+c.rowid IN (...)" makes SQLite walk the order's index in page order, taking the
//   sort keys from the index and stopping when the page is full, instead of fetching every
//   match's wide row (its sort columns lie behind the content) and sorting them all. A walk
//   over the whole index would be the larger cost for a few matches.
// - many, and only substring tests: each clip is tested in page order through its own search row,
//   so the walk stops when the page is full instead of scanning every text first.
// A priority order can be read from no index: the matches are looked up by rowid at once.
constexpr std::string_view kSearchMatches = "SELECT f.rowid FROM temp.clips_fts f WHERE {} LIMIT ?";
constexpr std::string_view kSearchCondition = "{}c.rowid IN (SELECT f.rowid FROM temp.clips_fts f WHERE {})";
constexpr std::string_view kListedCondition = "c.rowid IN ({})";
constexpr std::string_view kProbeCondition =
    "EXISTS (SELECT 1 FROM temp.clips_fts f WHERE f.rowid = c.rowid AND f.id = c.id AND {})";
constexpr std::string_view kSearchRowOfClip =
    "EXISTS (SELECT 1 FROM temp.clips_fts g WHERE g.rowid = c.rowid AND g.id = c.id)";
constexpr std::string_view kAssignedExists =
    "EXISTS (SELECT 1 FROM assignments a WHERE a.clip_id = c.id AND a.target_key = ?)";
constexpr std::string_view kCollectionFilter =
    "EXISTS (SELECT 1 FROM clip_collections cc WHERE cc.clip_id = c.id AND cc.collection_id = ?)";
constexpr std::string_view kListAssignmentRows =
    "SELECT a.clip_id, a.id, a.data FROM assignments a JOIN clips c ON c.id = a.clip_id "
    "ORDER BY c.created_at DESC, a.clip_id, a.position";
constexpr std::string_view kSourceApps =
    "SELECT DISTINCT source_app FROM clips WHERE saved = 1 AND origin <> 1 AND source_site_key IS NULL "
    "AND source_app IS NOT NULL AND source_app <> ''";
constexpr std::string_view kSourceSites =
    "SELECT g.k, s.source_site FROM (SELECT source_site_key AS k, MIN(rowid) AS r FROM clips WHERE saved = 1 "
    "AND origin <> 1 AND source_site_key IS NOT NULL GROUP BY source_site_key) g JOIN clips s ON s.rowid = g.r";
constexpr std::string_view kAllAssignments = "SELECT clip_id, id, data FROM assignments";
constexpr std::string_view kSourceFilter =
    "c.saved = 1 AND c.origin <> 1 AND {} AND NOT EXISTS (SELECT 1 FROM assignments a WHERE a.clip_id = c.id "
    "AND a.target_key IN ({}))";

constexpr std::int64_t kMaxBound = std::numeric_limits<std::int64_t>::max();

std::optional<std::string_view> present(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  return std::string_view(*text);
}

SqlValue hash_value(const ContentCipher::Hash& hash) { return SqlValue::blob(ByteView(hash)); }

ContentCipher::Hash assignment_key_hash(const ContentCipher& cipher, std::string_view key) {
  return target_key_hash(cipher, key);
}

void append(SqlValues& to, SqlValues from) {
  for (auto& v : from) to.push_back(std::move(v));
}

std::string_view order_piece(ClipOrder order) {
  switch (order) {
    case ClipOrder::PinnedFirst: return "c.pinned DESC, c.created_at DESC";
    case ClipOrder::Newest: return "c.created_at DESC, c.rowid ASC";
    case ClipOrder::Oldest: return "c.created_at ASC, c.rowid DESC";
    case ClipOrder::LastPasted: return "c.last_pasted_at IS NULL, c.last_pasted_at DESC, c.created_at DESC, c.rowid ASC";
    case ClipOrder::Title: return "";
  }
  return "";
}

// ---- JSON form

template <typename T>
std::expected<void, json::Error> assign(std::expected<T, json::Error> read, T& out) {
  QM_TRY(read);
  out = std::move(*read);
  return {};
}

std::expected<std::optional<ClipKind>, json::Error> read_kind(const json::Node& node) {
  if (node.is_null()) return std::optional<ClipKind>{};
  if (node.kind != json::Kind::String) return std::unexpected(json::invalid_type(node, "variant identifier"));
  if (auto kind = clip_kind_from_name(node.text)) return std::optional<ClipKind>{*kind};
  return std::unexpected(json::unknown_variant(node, {"text", "image", "files"}));
}

std::expected<std::optional<ClipOrigin>, json::Error> read_origin(const json::Node& node) {
  if (node.is_null()) return std::optional<ClipOrigin>{};
  if (node.kind != json::Kind::String) return std::unexpected(json::invalid_type(node, "variant identifier"));
  if (auto origin = clip_origin_from_name(node.text)) return std::optional<ClipOrigin>{*origin};
  return std::unexpected(json::unknown_variant(node, {"copied", "written", "imported", "windowsHistory"}));
}

std::expected<ClipOrder, json::Error> read_order(const json::Node& node) {
  static const std::vector<std::string_view> kNames{"pinnedFirst", "newest", "oldest", "title", "lastPasted"};
  if (node.kind != json::Kind::String) return std::unexpected(json::invalid_type(node, "variant identifier"));
  for (std::size_t i = 0; i < kNames.size(); ++i)
    if (kNames[i] == node.text) return static_cast<ClipOrder>(i);
  return std::unexpected(json::unknown_variant(node, kNames));
}

std::expected<std::optional<TimeMs>, json::Error> read_since(const json::Node& node) {
  if (node.is_null()) return std::optional<TimeMs>{};
  QM_ASSIGN_OR_RETURN(auto text, json::read_string(node));
  auto at = parse_rfc3339(text);
  if (!at) return std::unexpected(json::custom(at.error(), node));
  return std::optional<TimeMs>{*at};
}

std::expected<std::optional<Id>, json::Error> read_collection(const json::Node& node) {
  constexpr std::string_view kExpected = "a UUID string in the simple format";
  if (node.is_null()) return std::optional<Id>{};
  if (node.kind != json::Kind::String) return std::unexpected(json::invalid_type(node, kExpected));
  bool simple = node.text.size() == 32 &&
                std::all_of(node.text.begin(), node.text.end(), [](char c) { return hex_digit_value(c) >= 0; });
  auto id = simple ? Id::parse(node.text) : std::nullopt;
  if (!id) return std::unexpected(json::invalid_value(node, kExpected));
  return std::optional<Id>{*id};
}

auto optional_text = [](const json::Node& n) { return json::read_optional(n, json::read_string); };
auto optional_flag = [](const json::Node& n) { return json::read_optional(n, json::read_bool); };

}  // namespace

std::expected<ClipQuery, json::Error> read_clip_query(const json::Node& node) {
  json::RecordReader record(node, "struct ClipQuery",
                            {"search", "kind", "since", "saved", "place", "order", "limit", "pinned", "origin",
                             "offset", "sourceApp", "sourceSite", "collection", "assignedTo", "withoutOwnRules"});
  QM_TRY(record);
  ClipQuery q;
  for (const auto& field : record.fields()) {
    const json::Node& v = *field.value;
    std::expected<void, json::Error> done;
    switch (field.index) {
      case 0: done = assign(optional_text(v), q.search); break;
      case 1: done = assign(read_kind(v), q.kind); break;
      case 2: done = assign(read_since(v), q.since); break;
      case 3: done = assign(optional_flag(v), q.saved); break;
      case 4: done = assign(optional_text(v), q.place); break;
      case 5: done = assign(read_order(v), q.order); break;
      case 6: done = assign(json::read_u64(v), q.limit); break;
      case 7: done = assign(optional_flag(v), q.pinned); break;
      case 8: done = assign(read_origin(v), q.origin); break;
      case 9: done = assign(json::read_u64(v), q.offset); break;
      case 10: done = assign(optional_text(v), q.source_app); break;
      case 11: done = assign(optional_text(v), q.source_site); break;
      case 12: done = assign(read_collection(v), q.collection); break;
      case 13: done = assign(optional_text(v), q.assigned_to); break;
      case 14: done = assign(optional_flag(v), q.without_own_rules); break;
    }
    QM_TRY(done);
  }
  return q;
}

std::optional<SearchTerms> parse_search_text(std::string_view text) {
  std::string normal = nfc(text);
  auto words = split_unicode_whitespace(normal);
  if (words.empty()) return std::nullopt;
  SearchTerms terms;
  std::string match;
  for (std::string_view word : words) {
    if (code_point_count(word) < 3) {
      terms.short_words.emplace_back(word);
      continue;
    }
    if (!match.empty()) match += ' ';
    match += '"';
    for (char c : word) {
      if (c == '"') match += '"';
      match += c;
    }
    match += '"';
  }
  if (!match.empty()) terms.match = std::move(match);
  return terms;
}

// ---- Place building blocks

namespace {

std::expected<std::vector<AssignmentRowText>, StoreError> read_assignment_texts(Connection& db, std::string_view sql) {
  std::vector<AssignmentRowText> rows;
  QM_TRY(for_each_row(db, sql, {}, [&](const Statement& row) -> std::expected<void, StoreError> {
    QM_ASSIGN_OR_RETURN(auto clip, row.text(0));
    QM_ASSIGN_OR_RETURN(auto id, row.text(1));
    QM_ASSIGN_OR_RETURN(auto data, row.blob(2));
    rows.push_back({std::move(clip), std::move(id), Bytes(data.begin(), data.end())});
    return {};
  }));
  return rows;
}

}  // namespace

std::expected<std::vector<AssignmentRowText>, StoreError> list_assignment_rows(Connection& db) {
  return read_assignment_texts(db, kListAssignmentRows);
}

std::expected<PlaceGroups, StoreError> place_assignment_groups(Connection& db, const ContentCipher& cipher,
                                                               std::string_view key) {
  QM_ASSIGN_OR_RETURN(auto rows, list_assignment_rows(db));
  struct Group {
    std::string key;
    std::optional<std::string> label;
    std::uint16_t y = 65535, x = 65535;
    std::vector<std::string> clips;
  };
  std::vector<Group> groups;
  for (const auto& row : rows) {
    auto read = read_assignment(cipher, row.id_text, row.data);
    if (!read) continue;
    const auto* field = read->assignment.target.field();
    if (!field || assignment_target_key_of_input(read->assignment.target) != key) continue;
    std::string own = assignment_target_key(read->assignment.target);
    auto found = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.key == own; });
    if (found != groups.end()) {
      if (std::find(found->clips.begin(), found->clips.end(), row.clip_id_text) == found->clips.end())
        found->clips.push_back(row.clip_id_text);
      continue;
    }
    Group g{std::move(own), std::nullopt, 65535, 65535, {row.clip_id_text}};
    if (field->label) g.label = unicode_lower(*field->label);
    if (field->fingerprint.position) {
      g.x = field->fingerprint.position->x;
      g.y = field->fingerprint.position->y;
    }
    groups.push_back(std::move(g));
  }
  std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
    auto rank = [](const Group& g) {
      return std::make_tuple(!g.label.has_value(), g.label.value_or(std::string()), g.y, g.x, std::cref(g.key));
    };
    return rank(a) < rank(b);
  });
  PlaceGroups out;
  for (auto& g : groups) out.push_back(std::move(g.clips));
  return out;
}

SqlCondition assigned_to_condition(const ContentCipher& cipher, std::string_view key, const PlaceGroups& groups) {
  SqlCondition out;
  out.values.push_back(hash_value(assignment_key_hash(cipher, key)));
  std::vector<std::string> ids;
  for (const auto& group : groups) ids.insert(ids.end(), group.begin(), group.end());
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  if (ids.empty()) {
    out.where_text = std::string(kAssignedExists);
    return out;
  }
  out.where_text = fmt::format("({} OR c.id IN ({}))", kAssignedExists, placeholder_list(ids.size()));
  for (auto& id : ids) out.values.push_back(SqlValue::text(std::move(id)));
  return out;
}

namespace {

std::expected<std::optional<SqlCondition>, StoreError> matching_apps(Connection& db, std::string_view key) {
  SqlValues names;
  QM_TRY(for_each_row(db, kSourceApps, {}, [&](const Statement& row) -> std::expected<void, StoreError> {
    QM_ASSIGN_OR_RETURN(auto name, row.text(0));
    auto target = target_from_context(name, std::nullopt, std::nullopt, std::nullopt);
    if (target && assignment_target_key(*target) == key) names.push_back(SqlValue::text(std::move(name)));
    return {};
  }));
  if (names.empty()) return std::optional<SqlCondition>{};
  std::string text = fmt::format("c.source_site_key IS NULL AND c.source_app IN ({})", placeholder_list(names.size()));
  return std::optional<SqlCondition>{SqlCondition{std::move(text), std::move(names)}};
}

std::expected<std::optional<SqlCondition>, StoreError> matching_sites(const ContentCipher& cipher, Connection& db,
                                                                      std::string_view key) {
  SqlValues keys;
  QM_TRY(for_each_row(db, kSourceSites, {}, [&](const Statement& row) -> std::expected<void, StoreError> {
    QM_ASSIGN_OR_RETURN(auto site_key, row.blob(0));
    QM_ASSIGN_OR_RETURN(auto sealed, row.blob(1));
    auto site = cipher.decrypt_text(sealed);
    if (!site) {
      store_log().warn("clip {}: cannot decrypt its {} ({}); left out", "group", "website", site.error().text());
      return {};
    }
    auto target = normalize_target(AssignmentTarget{AssignmentTarget::Site{std::move(*site)}});
    if (target && assignment_target_key(*target) == key) keys.push_back(SqlValue::blob(site_key));
    return {};
  }));
  if (keys.empty()) return std::optional<SqlCondition>{};
  std::string text = fmt::format("c.source_site_key IN ({})", placeholder_list(keys.size()));
  return std::optional<SqlCondition>{SqlCondition{std::move(text), std::move(keys)}};
}

// Clips assigned to an input field that lies on one of the related places.
std::expected<std::vector<std::string>, StoreError> field_clips_on(const ContentCipher& cipher, Connection& db,
                                                                   const std::vector<std::string>& related) {
  QM_ASSIGN_OR_RETURN(auto rows, read_assignment_texts(db, kAllAssignments));
  std::vector<std::string> ids;
  for (auto& row : rows) {
    auto read = read_assignment(cipher, row.id_text, row.data);
    if (!read || !read->assignment.target.field()) continue;
    std::string host = assignment_target_key_of_input(read->assignment.target);
    if (std::find(related.begin(), related.end(), host) != related.end()) ids.push_back(std::move(row.clip_id_text));
  }
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

}  // namespace

std::expected<std::optional<SqlCondition>, StoreError> source_clip_filter(const ContentCipher& cipher, Connection& db,
                                                                          std::string_view key) {
  bool site = key.starts_with("site:");
  bool app = !site && key.starts_with("app:");
  if (!site && !app) return std::optional<SqlCondition>{};
  QM_ASSIGN_OR_RETURN(auto source, site ? matching_sites(cipher, db, key) : matching_apps(db, key));
  if (!source) return std::optional<SqlCondition>{};

  std::vector<std::string> related = parse_target_key(key);
  SqlCondition out;
  out.where_text = fmt::format(fmt::runtime(kSourceFilter), source->where_text, placeholder_list(related.size()));
  out.values = std::move(source->values);
  for (const auto& k : related) out.values.push_back(hash_value(assignment_key_hash(cipher, k)));
  QM_ASSIGN_OR_RETURN(auto excluded, field_clips_on(cipher, db, related));
  if (!excluded.empty()) {
    out.where_text += fmt::format(" AND c.id NOT IN ({})", placeholder_list(excluded.size()));
    for (auto& id : excluded) out.values.push_back(SqlValue::text(std::move(id)));
  }
  return std::optional<SqlCondition>{std::move(out)};
}

// ---- The query

namespace {

// The priority of a clip for the place or target a page is shown for: 0 offered only through
// the place's source filter, 1 assigned to the target itself, 2, 3, ... assigned to a field of
// the place, group by group.
SqlCondition priority_expression(const ContentCipher& cipher, std::string_view target, const PlaceGroups& groups) {
  SqlCondition out;
  out.where_text = "CASE WHEN " + std::string(kAssignedExists) + " THEN 1";
  out.values.push_back(hash_value(assignment_key_hash(cipher, target)));
  for (std::size_t i = 0; i < groups.size(); ++i) {
    out.where_text += fmt::format(" WHEN c.id IN ({}) THEN {}", placeholder_list(groups[i].size()), i + 2);
    for (const auto& id : groups[i]) out.values.push_back(SqlValue::text(id));
  }
  out.where_text += " ELSE 0 END";
  return out;
}

struct Built {
  std::string sql;
  SqlValues values;
};

}  // namespace

SqlCondition search_table_condition(const SearchTerms& terms) {
  std::vector<std::string> parts;
  SqlCondition out;
  if (terms.match) {
    parts.emplace_back("f.clips_fts MATCH ?");
    out.values.push_back(SqlValue::text(*terms.match));
  }
  for (const auto& word : terms.short_words) {
    parts.emplace_back("instr(f.content, ?) > 0");
    out.values.push_back(SqlValue::text(word));
  }
  out.where_text = fmt::format("{}", fmt::join(parts, " AND "));
  return out;
}

namespace {

// The rowids of every match, or none when there are more than kListedMatches.
std::expected<std::optional<std::vector<std::int64_t>>, StoreError> listed_matches(Connection& db,
                                                                                   const SqlCondition& search) {
  SqlValues values = search.values;
  values.push_back(SqlValue::integer(static_cast<std::int64_t>(kListedMatches) + 1));
  std::vector<std::int64_t> rowids;
  auto sql = fmt::format(fmt::runtime(kSearchMatches), search.where_text);
  QM_TRY(for_each_row(db, sql, values, [&](const Statement& row) -> std::expected<void, StoreError> {
    QM_ASSIGN_OR_RETURN(auto rowid, row.integer(0));
    rowids.push_back(rowid);
    return {};
  }));
  if (rowids.size() > kListedMatches) return std::optional<std::vector<std::int64_t>>{};
  return std::optional<std::vector<std::int64_t>>{std::move(rowids)};
}

// The search's conditions, the first of the statement, and their values.
std::expected<void, StoreError> add_search(Connection& db, const SearchTerms& terms, bool in_index_order,
                                           std::vector<std::string>& conditions, SqlValues& values) {
  SqlCondition search = search_table_condition(terms);
  std::optional<std::vector<std::int64_t>> listed;
  if (in_index_order) {
    QM_ASSIGN_OR_RETURN(listed, listed_matches(db, search));
  }
  if (in_index_order && !listed && !terms.match) {
    conditions.push_back(fmt::format(fmt::runtime(kProbeCondition), search.where_text));
    append(values, std::move(search.values));
    return {};
  }
  if (listed) {
    // No match gives "c.rowid IN ()", which SQLite reads as false.
    conditions.push_back(fmt::format(fmt::runtime(kListedCondition), placeholder_list(listed->size())));
    for (std::int64_t rowid : *listed) values.push_back(SqlValue::integer(rowid));
  } else {
    conditions.push_back(
        fmt::format(fmt::runtime(kSearchCondition), in_index_order ? "+" : "", search.where_text));
    append(values, std::move(search.values));
  }
  conditions.emplace_back(kSearchRowOfClip);
  return {};
}

std::expected<Built, StoreError> build_statement(Connection& db, const ContentCipher& cipher, const ClipQuery& q) {
  Built out;
  std::vector<std::string> conditions;
  SqlValues filter_values;
  auto add = [&](std::string text, SqlValues values) {
    conditions.push_back(std::move(text));
    append(filter_values, std::move(values));
  };

  out.sql = fmt::format(fmt::runtime(kBase), kClipColumns);
  auto place = present(q.place);
  auto assigned = present(q.assigned_to);

  std::optional<SearchTerms> terms;
  if (auto search = present(q.search)) terms = parse_search_text(*search);
  if (terms) QM_TRY(add_search(db, *terms, !place && !assigned, conditions, out.values));

  PlaceGroups place_groups, assigned_groups;
  std::optional<SqlCondition> place_condition, assigned_condition;
  if (place) {
    QM_ASSIGN_OR_RETURN(place_groups, place_assignment_groups(db, cipher, *place));
    SqlCondition assigned_here = assigned_to_condition(cipher, *place, place_groups);
    QM_ASSIGN_OR_RETURN(auto filter, source_clip_filter(cipher, db, *place));
    place_condition = SqlCondition{};
    if (!filter) {
      place_condition->where_text = "(" + assigned_here.where_text + ")";
      place_condition->values = std::move(assigned_here.values);
    } else {
      place_condition->where_text = fmt::format("({} OR ({}))", assigned_here.where_text, filter->where_text);
      place_condition->values = std::move(assigned_here.values);
      append(place_condition->values, std::move(filter->values));
    }
  }
  if (assigned) {
    if (place && *place == *assigned) {
      assigned_groups = place_groups;
    } else {
      QM_ASSIGN_OR_RETURN(assigned_groups, place_assignment_groups(db, cipher, *assigned));
    }
    assigned_condition = assigned_to_condition(cipher, *assigned, assigned_groups);
  }

  auto flag = [](bool v) { return SqlValue::integer(v ? 1 : 0); };
  if (q.kind) add("c.type = ?", {SqlValue::integer(static_cast<std::int64_t>(*q.kind))});
  if (q.not_kind) add("c.type <> ?", {SqlValue::integer(static_cast<std::int64_t>(*q.not_kind))});
  if (q.pinned) add("c.pinned = ?", {flag(*q.pinned)});
  if (auto app = present(q.source_app)) add("c.source_app = ? AND c.source_site_key IS NULL", {SqlValue::text(std::string(*app))});
  if (auto site = present(q.source_site)) add("c.source_site_key = ?", {hash_value(source_site_key(cipher, *site))});
  if (q.since) add("c.created_at >= ?", {SqlValue::integer(*q.since)});
  if (q.without_own_rules) add("c.without_own_rules = ?", {flag(*q.without_own_rules)});
  if (q.saved) add("c.saved = ?", {flag(*q.saved)});
  if (q.collection) add(std::string(kCollectionFilter), {SqlValue::text(id_text(*q.collection))});
  if (q.origin) add("c.origin = ?", {SqlValue::integer(static_cast<std::int64_t>(*q.origin))});
  if (assigned_condition) add(std::move(assigned_condition->where_text), std::move(assigned_condition->values));
  if (place_condition) add(std::move(place_condition->where_text), std::move(place_condition->values));
  if (!conditions.empty()) out.sql += fmt::format(" WHERE {}", fmt::join(conditions, " AND "));
  append(out.values, std::move(filter_values));

  if (q.order == ClipOrder::Title) {
    out.sql += " ORDER BY c.created_at DESC, c.rowid ASC";
    return out;
  }
  std::optional<std::string_view> priority = place ? place : assigned;
  if (priority) {
    auto expression = priority_expression(cipher, *priority, place ? place_groups : assigned_groups);
    out.sql += fmt::format(" ORDER BY {}, {} LIMIT ? OFFSET ?", expression.where_text, order_piece(q.order));
    append(out.values, std::move(expression.values));
  } else {
    out.sql += fmt::format(" ORDER BY {} LIMIT ? OFFSET ?", order_piece(q.order));
  }
  auto capped = [](std::uint64_t v) { return static_cast<std::int64_t>(std::min<std::uint64_t>(v, kMaxBound)); };
  out.values.push_back(SqlValue::integer(capped(q.limit)));
  out.values.push_back(SqlValue::integer(capped(q.offset)));
  return out;
}

std::optional<std::string> sort_text(const Clip& clip) {
  std::string text;
  if (clip.title) {
    text = *clip.title;
  } else if (clip.masked) {
    return std::nullopt;
  } else {
    std::string derived;
    switch (clip.kind) {
      case ClipKind::Files: derived = file_names_text(file_clip_paths(clip.content)); break;
      case ClipKind::Image: {
        auto info = parse_image_info(clip.content);
        derived = info ? image_label(*info) : clip.content;
        break;
      }
      case ClipKind::Text: derived = std::string(trim_unicode(clip.content)); break;
    }
    text = truncate_with_ellipsis(derived, 200);
  }
  return unicode_lower(trim_unicode(text));
}

void sort_by_title(std::vector<Clip>& clips, const std::optional<std::string_view>& priority_key,
                   const PlaceGroups& groups) {
  if (clips.size() < 2) return;
  struct Keyed {
    std::uint64_t priority;
    bool no_text;
    std::string text;
    std::size_t position;
  };
  std::vector<Keyed> keys;
  keys.reserve(clips.size());
  for (std::size_t p = 0; p < clips.size(); ++p) {
    const Clip& clip = clips[p];
    std::uint64_t priority = 0;
    if (priority_key) {
      bool own = std::any_of(clip.assignments.begin(), clip.assignments.end(), [&](const StoredAssignment& a) {
        return assignment_target_key(a.target) == *priority_key;
      });
      if (own) {
        priority = 1;
      } else {
        std::string id = id_text(clip.id);
        for (std::size_t i = 0; i < groups.size(); ++i) {
          if (std::find(groups[i].begin(), groups[i].end(), id) != groups[i].end()) {
            priority = i + 2;
            break;
          }
        }
      }
    }
    auto text = sort_text(clip);
    keys.push_back({priority, !text, text.value_or(std::string()), p});
  }
  std::stable_sort(keys.begin(), keys.end(), [](const Keyed& a, const Keyed& b) {
    return std::tie(a.priority, a.no_text, a.text, a.position) < std::tie(b.priority, b.no_text, b.text, b.position);
  });
  std::vector<Clip> sorted;
  sorted.reserve(clips.size());
  for (const auto& k : keys) sorted.push_back(std::move(clips[k.position]));
  clips = std::move(sorted);
}

}  // namespace

std::expected<std::vector<Clip>, StoreError> select_clips(ClipDatabase& store, const ClipQuery& q) {
  std::optional<std::string_view> priority_key = present(q.place);
  if (!priority_key) priority_key = present(q.assigned_to);
  std::vector<Clip> clips;
  PlaceGroups title_groups;
  {
    auto locked = store.lock();
    Connection& db = locked.db();
    QM_ASSIGN_OR_RETURN(auto built, build_statement(db, store.cipher(), q));
    QM_TRY(for_each_row(db, built.sql, built.values, [&](const Statement& row) -> std::expected<void, StoreError> {
      QM_ASSIGN_OR_RETURN(auto clip, map_clip_row(row, store.cipher()));
      if (clip) clips.push_back(std::move(*clip));
      return {};
    }));
    if (q.order == ClipOrder::Title && priority_key) {
      QM_ASSIGN_OR_RETURN(title_groups, place_assignment_groups(db, store.cipher(), *priority_key));
    }
  }
  if (q.order != ClipOrder::Title) return clips;
  sort_by_title(clips, priority_key, title_groups);
  std::size_t skip = static_cast<std::size_t>(std::min<std::uint64_t>(q.offset, clips.size()));
  std::size_t keep = static_cast<std::size_t>(std::min<std::uint64_t>(q.limit, clips.size() - skip));
  return std::vector<Clip>(std::make_move_iterator(clips.begin() + static_cast<std::ptrdiff_t>(skip)),
                           std::make_move_iterator(clips.begin() + static_cast<std::ptrdiff_t>(skip + keep)));
}

}  // namespace qm
