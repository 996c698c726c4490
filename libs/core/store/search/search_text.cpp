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

// A search keeps the clips whose own search text holds every word (the scan function, on every
// search). The search table and the short-word index only narrow the clips it is asked about:
// they hold every word's trigrams and characters of each clip's search text, and perhaps more,
// of texts since changed. A search with short words learns its candidates from the short-word
// index (its phrases through the trigram index): up to kBoundMatches of them are bound as a
// list, as below. Otherwise how the candidates meet the clips depends on how many there are, so
// the search table is first asked for up to kListedMatches + 1 of them (cheap: it stops there):
// - a few: they are bound as a list and the clips looked up by rowid and sorted;
// - many: "+c.rowid IN (...)" makes SQLite walk the order's index in page order, taking the
//   sort keys from the index and stopping when the page is full, instead of fetching every
//   match's wide row (its sort columns lie behind the content) and sorting them all. A walk
//   over the whole index would be the larger cost for a few matches.
// - many, and only short words: each clip is tested in page order, so the walk stops when the
//   page is full.
// A priority order can be read from no index: the candidates are looked up by rowid at once.
constexpr std::string_view kCandidates = "SELECT f.rowid FROM temp.clips_fts f WHERE f.clips_fts MATCH ? LIMIT ?";
constexpr std::string_view kCandidateCondition = "{}c.rowid IN (SELECT f.rowid FROM temp.clips_fts f WHERE f.clips_fts MATCH ?)";
constexpr std::string_view kListedCondition = "{}c.rowid IN ({})";
constexpr std::string_view kAllCandidates = "SELECT f.rowid FROM temp.clips_fts f WHERE f.clips_fts MATCH ?";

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

std::optional<std::string> trigram_query(const SearchTerms& terms) {
  std::vector<std::string> trigrams;
  for (const std::string& word : terms.words) {
    std::vector<std::size_t> starts;  // where each character of the word starts
    for (std::size_t i = 0; i < word.size(); ++i)
      if ((static_cast<unsigned char>(word[i]) & 0xC0) != 0x80) starts.push_back(i);
    if (starts.size() < 3) continue;
    starts.push_back(word.size());
    for (std::size_t k = 0; k + 3 < starts.size(); ++k) {
      std::string quoted = "\"";
      for (char c : std::string_view(word).substr(starts[k], starts[k + 3] - starts[k])) {
        if (c == '"') quoted += '"';
        quoted += c;
      }
      trigrams.push_back(quoted + "\"");
    }
  }
  if (trigrams.empty()) return std::nullopt;
  std::sort(trigrams.begin(), trigrams.end());
  trigrams.erase(std::unique(trigrams.begin(), trigrams.end()), trigrams.end());
  return fmt::format("{}", fmt::join(trigrams, " AND "));
}

SqlCondition scan_condition(const SearchTerms& terms) {
  SqlCondition out;
  out.where_text = fmt::format("{}({}", kSearchScanFunction, kSearchScanColumns);
  for (const std::string& word : terms.words) {
    out.where_text += ", ?";
    out.values.push_back(SqlValue::text(word));
  }
  out.where_text += ")";
  return out;
}

namespace {

// The rowids of every candidate of the trigrams, or none when there are more than kListedMatches.
std::expected<std::optional<std::vector<std::int64_t>>, StoreError> listed_candidates(Connection& db,
                                                                                      const std::string& query) {
  SqlValues values{SqlValue::text(query), SqlValue::integer(static_cast<std::int64_t>(kListedMatches) + 1)};
  std::vector<std::int64_t> rowids;
  QM_TRY(for_each_row(db, kCandidates, values, [&](const Statement& row) -> std::expected<void, StoreError> {
    QM_ASSIGN_OR_RETURN(auto rowid, row.integer(0));
    rowids.push_back(rowid);
    return {};
  }));
  if (rowids.size() > kListedMatches) return std::optional<std::vector<std::int64_t>>{};
  return std::optional<std::vector<std::int64_t>>{std::move(rowids)};
}

// Every candidate of the search, ascending, when its short words can be looked up in the
// short-word index: their rows, kept where the trigrams (if any) are found too. None when the
// index cannot answer.
std::expected<std::optional<std::vector<std::int64_t>>, StoreError> indexed_candidates(
    Connection& db, const SearchTerms& terms, const std::optional<std::string>& trigrams) {
  using Rows = std::optional<std::vector<std::int64_t>>;
  if (terms.short_words.empty()) return Rows{};
  auto rows = db.short_words().rows_with(terms.short_words);
  if (!rows || !trigrams || rows->empty()) return rows;
  std::vector<std::int64_t> both;
  QM_TRY(for_each_row(db, kAllCandidates, {SqlValue::text(*trigrams)},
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
  // No candidate gives "c.rowid IN ()", which SQLite reads as false.
  conditions.push_back(fmt::format(fmt::runtime(kListedCondition), prefix, placeholder_list(rowids.size())));
  for (std::int64_t rowid : rowids) values.push_back(SqlValue::integer(rowid));
}

// Whether a walk in page order had better meet `matches` known candidates through their bound
// list than through the test of each clip it passes. Binding costs per candidate; the walk
// tests about rows_read × rows / matches clips, each test costing some times a bound value.
bool list_pays_on_walk(std::size_t matches, std::uint64_t rows_read, std::size_t rows) {
  constexpr double kTestOverBound = 3;
  double walked = static_cast<double>(rows_read) * static_cast<double>(rows) / static_cast<double>(matches);
  return static_cast<double>(matches) <= kTestOverBound * walked;
}

// The candidates' condition, when the indexes can narrow the clips at all.
std::expected<void, StoreError> add_candidates(Connection& db, const SearchTerms& terms, bool in_index_order,
                                               std::uint64_t rows_read, std::vector<std::string>& conditions,
                                               SqlValues& values) {
  const std::optional<std::string> trigrams = trigram_query(terms);
  QM_ASSIGN_OR_RETURN(auto indexed, indexed_candidates(db, terms, trigrams));
  if (indexed && indexed->size() <= kBoundMatches) {
    std::size_t n = indexed->size();
    bool walk = in_index_order && n > kListedMatches;
    if (!walk || list_pays_on_walk(n, rows_read, db.short_words().row_count())) {
      add_listed(*indexed, walk ? "+" : "", conditions, values);
      return {};
    }
  }
  if (!trigrams) return {};  // short words only, met in page order
  if (in_index_order && !indexed) {
    QM_ASSIGN_OR_RETURN(auto listed, listed_candidates(db, *trigrams));
    if (listed) {
      add_listed(*listed, "", conditions, values);
      return {};
    }
  }
  conditions.push_back(fmt::format(fmt::runtime(kCandidateCondition), in_index_order ? "+" : ""));
  values.push_back(SqlValue::text(*trigrams));
  return {};
}

}  // namespace

std::expected<void, StoreError> add_search_conditions(Connection& db, const SearchTerms& terms, bool in_index_order,
                                                      std::uint64_t rows_read, std::vector<std::string>& conditions,
                                                      SqlValues& values) {
  if (db.search_index().complete) QM_TRY(add_candidates(db, terms, in_index_order, rows_read, conditions, values));
  SqlCondition scan = scan_condition(terms);
  conditions.push_back(std::move(scan.where_text));
  append(values, std::move(scan.values));
  return {};
}

}  // namespace qm
