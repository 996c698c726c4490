#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/bytes.h"

namespace qm {

// One value bound to a statement parameter. Values always travel as parameters, never in the
// statement text.
struct SqlValue {
  struct Null {};
  std::variant<Null, std::int64_t, double, std::string, Bytes> value;

  static SqlValue null() { return {Null{}}; }
  static SqlValue integer(std::int64_t v) { return {v}; }
  static SqlValue real(double v) { return {v}; }
  static SqlValue text(std::string v) { return {std::move(v)}; }
  static SqlValue blob(ByteView v) { return {Bytes(v.begin(), v.end())}; }
  static SqlValue blob(Bytes v) { return {std::move(v)}; }
  // NULL for none.
  static SqlValue opt_text(const std::optional<std::string>& v) { return v ? text(*v) : null(); }
  static SqlValue opt_blob(std::optional<Bytes> v) { return v ? blob(std::move(*v)) : null(); }
  static SqlValue opt_integer(std::optional<std::int64_t> v) { return v ? integer(*v) : null(); }
  static SqlValue flag(bool v) { return integer(v ? 1 : 0); }
};

using SqlValues = std::vector<SqlValue>;

// Moves the values of `from` to the end of `to`.
void append(SqlValues& to, SqlValues from);

// n times "?" joined by ", "; the empty text for 0.
std::string placeholder_list(std::size_t n);

}  // namespace qm
