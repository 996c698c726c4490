#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/id.h"
#include "base/store_error.h"
#include "core/store/clips/clip.h"

namespace qm {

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

// A text of the query as it counts: empty texts are absent.
std::optional<std::string_view> present(const std::optional<std::string>& text);

// One page of clips in the query's order.
std::expected<std::vector<Clip>, StoreError> select_clips(ClipDatabase& store, const ClipQuery& query);

}  // namespace qm
