#pragma once

#include <expected>
#include <string_view>
#include <vector>

#include "base/store_error.h"
#include "core/assignments/stored_assignment.h"

namespace qm {

class Connection;
class ContentCipher;

// The readable stored assignments of one clip with their reminder marks, in position order; an
// unreadable one is logged and left out. Runs on a connection whose caller holds the store lock.
std::expected<std::vector<MarkedAssignment>, StoreError> clip_assignments(Connection& db, const ContentCipher& cipher,
                                                                          std::string_view clip_id_text);

}  // namespace qm
