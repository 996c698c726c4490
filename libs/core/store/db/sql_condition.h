#pragma once

#include <string>

#include "core/store/db/sql_value.h"

namespace qm {

// A piece of a WHERE clause with the values of its "?" parameters, in order.
struct SqlCondition {
  std::string where_text;  // over `clips c`, or over the search table `f` where said
  SqlValues values;
};

}  // namespace qm
