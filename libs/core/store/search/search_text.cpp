#include "core/store/search/search_text.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/expected_macros.h"
#include "base/utf8.h"
#include "core/store/db/connection.h"
#include "core/store/db/query.h"
#include "core/store/db/search_scan.h"
#include "core/store/db/short_word_index.h"
#include "core/store/db/statement.h"

namespace qm {

namespace {

// A search keeps the clips whose rowid is among the search table's matches and whose search row
// carries the clip's own id. A search with short words learns all its matches from the
// short-word index (its phrases through the trigram index): up to kBoundMatches of them are
// bound as a list, as below. Otherwise how the matches meet the clips depends on how many there
// are, so the search table is first asked for up to kListedMatches + 1 of them (cheap: it stops
// there):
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
constexpr std::string_view kListedCondition = "{}c.rowid IN ({})";
constexpr std::string_view kPhraseMatches = "SELECT f.rowid FROM temp.clips_fts f WHERE f.clips_fts MATCH ?";
constexpr std::string_view kProbeCondition =
    "EXISTS (SELECT 1 FROM temp.clips_fts f WHERE f.rowid = c.rowid AND f.id = c.id AND {})";
constexpr std::string_view kSearchRowOfClip =
    "EXISTS (SELECT 1 FROM temp.clips_fts g WHERE g.rowid = c.rowid AND g.id = c.id)";

}  // namespace

std::optional<SearchTerms> parse_search_text(std::string_view text) {
  std::string normal = nfc(text);
  auto words = split_unicode_whitespace(normal);
  if (words.empty()) return std::nullopt;
  SearchTerms terms;
  std::string match;
  for (std::string_view word : words) {
    terms.words.emplace_back(word);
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

// Every match of the search, ascending, when its short words can be looked up in the
// short-word index: their rows, kept where the phrases (if any) match too. None when the index
// cannot answer; the substring tests then run over the search table's texts.
std::expected<std::optional<std::vector<std::int64_t>>, StoreError> indexed_matches(Connection& db,
                                                                                    const SearchTerms& terms) {
  using Rows = std::optional<std::vector<std::int64_t>>;
  if (terms.short_words.empty()) return Rows{};
  auto rows = db.short_words().rows_with(terms.short_words);
  if (!rows || !terms.match || rows->empty()) return rows;
  std::vector<std::int64_t> both;
  QM_TRY(for_each_row(db, kPhraseMatches, {SqlValue::text(*terms.match)},
                      [&](const Statement& row) -> std::expected<void, StoreError> {
                        QM_ASSIGN_OR_RETURN(auto rowid, row.integer(0));
                        if (std::binary_search(rows->begin(), rows->end(), rowid)) both.push_back(rowid);
                        return {};
                      }));
  std::sort(both.begin(), both.end());
  return Rows{std::move(both)};
}

void add_listed(const std::vector<std::int64_t>& rowids, std::string_view prefix, std::vector<std::string>& conditions,
                SqlValues& values) {
  // No match gives "c.rowid IN ()", which SQLite reads as false.
  conditions.push_back(fmt::format(fmt::runtime(kListedCondition), prefix, placeholder_list(rowids.size())));
  for (std::int64_t rowid : rowids) values.push_back(SqlValue::integer(rowid));
  conditions.emplace_back(kSearchRowOfClip);
}

// Whether a walk in page order had better meet `matches` known matches through their bound list
// than through the substring test of each clip it passes. Binding costs per match; the walk
// tests about rows_read × rows / matches clips, each test costing some times a bound value.
bool list_pays_on_walk(std::size_t matches, std::uint64_t rows_read, std::size_t rows) {
  constexpr double kTestOverBound = 3;
  double walked = static_cast<double>(rows_read) * static_cast<double>(rows) / static_cast<double>(matches);
  return static_cast<double>(matches) <= kTestOverBound * walked;
}

// While the search table is being rebuilt: each clip of the statement's walk is tested through its
// own search text, which the scan function derives as the rebuild would. The walk stops when the
// page is full, so a word found often costs few clips; a rare one, every clip once.
void add_scan(const SearchTerms& terms, std::vector<std::string>& conditions, SqlValues& values) {
  std::string call = fmt::format("{}({}", kSearchScanFunction, kSearchScanColumns);
  for (const std::string& word : terms.words) {
    call += ", ?";
    values.push_back(SqlValue::text(word));
  }
  conditions.push_back(call + ")");
}

}  // namespace

std::expected<void, StoreError> add_search_conditions(Connection& db, const SearchTerms& terms, bool in_index_order,
                                                      std::uint64_t rows_read, std::vector<std::string>& conditions,
                                                      SqlValues& values) {
  if (!db.search_index().complete) {
    add_scan(terms, conditions, values);
    return {};
  }
  QM_ASSIGN_OR_RETURN(auto indexed, indexed_matches(db, terms));
  if (indexed && indexed->size() <= kBoundMatches) {
    std::size_t n = indexed->size();
    bool walk = in_index_order && n > kListedMatches;
    if (!walk || list_pays_on_walk(n, rows_read, db.short_words().row_count())) {
      add_listed(*indexed, walk ? "+" : "", conditions, values);
      return {};
    }
  }
  SqlCondition search = search_table_condition(terms);
  std::optional<std::vector<std::int64_t>> listed;
  if (in_index_order && !indexed) {
    QM_ASSIGN_OR_RETURN(listed, listed_matches(db, search));
  }
  if (in_index_order && !listed && !terms.match) {
    conditions.push_back(fmt::format(fmt::runtime(kProbeCondition), search.where_text));
    append(values, std::move(search.values));
    return {};
  }
  if (listed) {
    add_listed(*listed, "", conditions, values);
    return {};
  }
  conditions.push_back(fmt::format(fmt::runtime(kSearchCondition), in_index_order ? "+" : "", search.where_text));
  append(values, std::move(search.values));
  conditions.emplace_back(kSearchRowOfClip);
  return {};
}

}  // namespace qm
