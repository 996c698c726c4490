#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "core/placeholders/expand_placeholders.h"
#include "core/store/search/clip_query.h"
#include "core/view/clip_list_item.h"

namespace qm {

class SqliteClipStore;

// What the popup and library list query reads of the application state.
struct PopupQuerySources {
  SqliteClipStore& store;
  const Clock& clock;                 // the moment the placeholders of the page are filled for
  bool assignments_disabled = false;  // the group-policy flag "DisableAssignments"
  ClipboardReader clipboard;          // asked at most once per page, when a clip needs it
};

// With assignments disabled by policy a place is no view of its own: its key becomes the query's
// assignment key (unless the query already has one) and the place goes.
ClipQuery query_without_place(ClipQuery query);

// The blocking body of the list query command: the page of clips as list items with their
// placeholders filled for one moment, `text` and `resolved` cut to `text_limit` characters when
// given. A store failure is its message text, and no items.
std::expected<std::vector<ClipListItem>, std::string> popup_query_task(const PopupQuerySources& sources,
                                                                       ClipQuery query,
                                                                       std::optional<std::uint64_t> text_limit);

}  // namespace qm
