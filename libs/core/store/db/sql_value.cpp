#include "core/store/db/sql_value.h"

namespace qm {

std::string placeholder_list(std::size_t n) {
  std::string out;
  if (n == 0) return out;
  out.reserve(n * 3);
  out += "?";
  for (std::size_t i = 1; i < n; ++i) out += ", ?";
  return out;
}

void append(SqlValues& to, SqlValues from) {
  for (auto& v : from) to.push_back(std::move(v));
}

}  // namespace qm
