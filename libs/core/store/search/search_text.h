#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/store_error.h"
#include "core/store/db/sql_condition.h"
#include "core/store/db/sql_value.h"

namespace qm {

class Connection;

// The search text as the query uses it: words of 3 or more characters become quoted phrases for
// the trigram index, shorter ones substring tests.
struct SearchTerms {
  std::optional<std::string> match;  // the phrases joined by spaces, when there is one
  std::vector<std::string> short_words;
  std::vector<std::string> words;  // every word, in the order of the text
};
// None when the text is empty or white space only.
std::optional<SearchTerms> parse_search_text(std::string_view text);

// The query of the search table that finds every clip whose search text may hold the words of
// three or more characters: each of their trigrams, quoted, joined by " AND ". None when no word
// has three characters.
std::optional<std::string> trigram_query(const SearchTerms& terms);

// The test of each clip against its own search text: the scan function over the clip's columns
// and every word.
SqlCondition scan_condition(const SearchTerms& terms);

// Up to this many matches of a search are looked up one by one; more are met by walking the
// order's index.
inline constexpr std::size_t kListedMatches = 1000;
// Matches known in full from the short-word index are bound as a list up to this many, and in
// page order only while the list costs less than the substring tests of a walk in page order
// (which stop at a full page: the denser the matches, the sooner).
inline constexpr std::size_t kBoundMatches = 20000;

// The search's conditions over `clips c`, first of the statement, with their values: which
// clips match, met through the search table as `in_index_order` (no priority order) allows
// (until the table is complete, by reading each clip's own search text, in the order's walk);
// `rows_read` is how many rows of that order the statement reads at most (limit and offset).
std::expected<void, StoreError> add_search_conditions(Connection& db, const SearchTerms& terms, bool in_index_order,
                                                      std::uint64_t rows_read, std::vector<std::string>& conditions,
                                                      SqlValues& values);

}  // namespace qm
