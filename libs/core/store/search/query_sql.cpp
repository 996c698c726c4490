#include "core/store/search/query_sql.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/expected_macros.h"
#include "core/store/assignments/place_groups.h"
#include "core/store/assignments/source_filter.h"
#include "core/store/clips/clip_columns.h"
#include "core/store/clips/sealed_columns.h"
#include "core/store/search/clip_query.h"
#include "core/store/search/search_text.h"

namespace qm {

namespace {

constexpr std::string_view kBase = "SELECT {} FROM clips c";
constexpr std::string_view kCollectionFilter =
    "c.id IN (SELECT cc.clip_id FROM clip_collections cc WHERE cc.collection_id = ?)";

constexpr std::int64_t kMaxBound = std::numeric_limits<std::int64_t>::max();
constexpr std::uint64_t kMaxRead = std::numeric_limits<std::uint64_t>::max();

std::uint64_t saturating_sum(std::uint64_t a, std::uint64_t b) { return a > kMaxRead - b ? kMaxRead : a + b; }

std::string_view order_piece(ClipOrder order) {
  switch (order) {
    case ClipOrder::PinnedFirst:
      return "c.pinned DESC, c.created_at DESC, c.rowid ASC";
    case ClipOrder::Newest:
      return "c.created_at DESC, c.rowid ASC";
    case ClipOrder::Oldest:
      return "c.created_at ASC, c.rowid DESC";
    case ClipOrder::LastPasted:
      return "c.last_pasted_at IS NULL, c.last_pasted_at DESC, c.created_at DESC, c.rowid ASC";
    case ClipOrder::Title:
      return "";
  }
  return "";
}

}  // namespace

std::expected<QuerySql, StoreError> query_sql(Connection& db, const ContentCipher& cipher, const ClipQuery& q) {
  QuerySql out;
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
  if (terms) {
    std::uint64_t rows_read = q.order == ClipOrder::Title ? kMaxRead : saturating_sum(q.limit, q.offset);
    QM_TRY(add_search_conditions(db, *terms, !place && !assigned, rows_read, conditions, out.values));
  }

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
  if (auto app = present(q.source_app))
    add("c.source_app = ? AND c.source_site_key IS NULL", {SqlValue::text(std::string(*app))});
  if (auto site = present(q.source_site))
    add("c.source_site_key = ?", {SqlValue::blob(ByteView(source_site_key(cipher, *site)))});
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
    auto expression = place_priority(cipher, *priority, place ? place_groups : assigned_groups);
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

}  // namespace qm
