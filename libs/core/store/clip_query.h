#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/id.h"
#include "base/json/error.h"
#include "base/json/node.h"
#include "base/store_error.h"
#include "core/store/clip.h"
#include "core/store/db/sql_value.h"

namespace qm {

class Connection;
class ContentCipher;
class ClipDatabase;

enum class ClipOrder { PinnedFirst, Newest, Oldest, Title, LastPasted };

// One page of clips: search text, filters, a place or assignment target, an order and paging.
// Empty texts count as absent.
struct ClipQuery {
  std::optional<std::string> search;
  std::optional<std::string> source_app;   // exactly this program, and no site
  std::optional<std::string> source_site;  // this site, through its keyed hash
  std::optional<std::string> assigned_to;  // an assignment target key: clips assigned to it
  std::optional<std::string> place;        // an app or site key: clips offered there
  std::uint64_t limit = 200;
  std::uint64_t offset = 0;
  std::optional<TimeMs> since;
  std::optional<Id> collection;
  std::optional<bool> pinned;
  std::optional<bool> without_own_rules;
  std::optional<bool> saved;
  std::optional<ClipKind> kind;
  std::optional<ClipKind> not_kind;  // set inside the program only
  std::optional<ClipOrigin> origin;
  ClipOrder order = ClipOrder::PinnedFirst;
};

// The JSON form the pages send: keys matched exactly, unknown keys ignored, a repeated key
// refused with "duplicate field `{}`", a missing limit meaning 200.
std::expected<ClipQuery, json::Error> read_clip_query(const json::Node& node);

// The search text as the query uses it: words of 3 or more characters become quoted phrases for
// the trigram index, shorter ones substring tests.
struct SearchTerms {
  std::optional<std::string> match;   // the phrases joined by spaces, when there is one
  std::vector<std::string> short_words;
};
// None when the text is empty or white space only.
std::optional<SearchTerms> parse_search_text(std::string_view text);

struct SqlCondition {
  std::string where_text;  // over `clips c`, or over the search table `f` where said
  SqlValues values;
};

// The search's condition over the search table under the alias `f`: the phrases through the
// trigram index, each short word through instr, joined with " AND ".
SqlCondition search_table_condition(const SearchTerms& terms);

// Up to this many matches of a search are looked up one by one; more are met by walking the
// order's index.
inline constexpr std::size_t kListedMatches = 1000;

// One page of clips in the query's order.
std::expected<std::vector<Clip>, StoreError> select_clips(ClipDatabase& store, const ClipQuery& query);

// Building blocks over a connection whose caller holds the store lock.

// The clips of each field target whose host is the place `key`, groups in priority order.
using PlaceGroups = std::vector<std::vector<std::string>>;
std::expected<PlaceGroups, StoreError> place_assignment_groups(Connection& db, const ContentCipher& cipher,
                                                               std::string_view key);

// Clips assigned to the target key, or to one of the groups' fields.
SqlCondition assigned_to_condition(const ContentCipher& cipher, std::string_view key, const PlaceGroups& groups);

struct AssignmentRowText {
  std::string clip_id_text;
  std::string id_text;
  Bytes data;
};
// Every assignment row, newest clip first, then by clip and position.
std::expected<std::vector<AssignmentRowText>, StoreError> list_assignment_rows(Connection& db);

// The saved clips copied from the place's program or site that are not yet assigned there; none
// when the key is neither an app nor a site key, or nothing matches.
std::expected<std::optional<SqlCondition>, StoreError> source_clip_filter(const ContentCipher& cipher, Connection& db,
                                                                          std::string_view key);

}  // namespace qm
