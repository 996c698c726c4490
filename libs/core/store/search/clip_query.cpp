
#include "core/store/search/clip_query.h"

#include <algorithm>

#include "base/expected_macros.h"
#include "core/store/assignments/place_groups.h"
#include "core/store/clips/clip_row.h"
#include "core/store/db/clip_database.h"
#include "core/store/db/query.h"
#include "core/store/db/statement.h"
#include "core/store/search/query_sql.h"
#include "core/store/search/title_order.h"

namespace qm {

namespace {

// Pages up to this many clips are reserved whole; a longer list grows as it is read.
constexpr std::uint64_t kReservedClips = 1000;

}  // namespace

std::optional<std::string_view> present(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  return std::string_view(*text);
}

std::expected<std::vector<Clip>, StoreError> select_clips(ClipDatabase& store, const ClipQuery& q) {
  std::optional<std::string_view> priority_key = present(q.place);
  if (!priority_key) priority_key = present(q.assigned_to);
  std::vector<Clip> clips;
  // The page's clips are moved into place once: growing the list step by step moved every clip
  // again, onto pages fresh from the system each time (the list soon passes malloc's mmap
  // threshold), which cost a new process three times the page itself.
  if (q.order != ClipOrder::Title) clips.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(q.limit, kReservedClips)));
  PlaceGroups title_groups;
  {
    auto locked = store.lock();
    Connection& db = locked.db();
    QM_ASSIGN_OR_RETURN(auto built, query_sql(db, store.cipher(), q));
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
