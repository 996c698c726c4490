#pragma once

#include <expected>
#include <string_view>

#include "base/store_error.h"

namespace qm {

class Connection;
class ContentCipher;

// The SQL function that answers a search from the clips themselves, while the search table is not
// complete: clip_search_holds(c.id, c.type, c.content, c.visibility, c.title, word, ...) is 1 when
// the clip has a search text (the rebuild would give it a search row) and that text holds every
// word, as the full-text match of a phrase and the substring test of a short word would find it;
// else 0. Rows the rebuild skips are skipped silently here: the rebuild logs them once.
inline constexpr std::string_view kSearchScanFunction = "clip_search_holds";
inline constexpr std::string_view kSearchScanColumns = "c.id, c.type, c.content, c.visibility, c.title";

// Registers the function on the connection; the cipher must outlive the connection.
std::expected<void, StoreError> register_search_scan(Connection& db, const ContentCipher& cipher);

}  // namespace qm
