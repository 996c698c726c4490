#pragma once

#include <expected>
#include <string>

#include "base/store_error.h"
#include "core/store/db/sql_value.h"
#include "core/store/search/clip_query.h"

namespace qm {

class Connection;
class ContentCipher;

// The statement of one page of clips: the clip columns of `clips c` under the query's search,
// filters, place or target, in the query's order (a title order reads every match; it is sorted
// afterwards), with LIMIT and OFFSET.
struct QuerySql {
  std::string sql;
  SqlValues values;
};
std::expected<QuerySql, StoreError> query_sql(Connection& db, const ContentCipher& cipher, const ClipQuery& query);

}  // namespace qm
