#include "base/json/read.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <type_traits>

#include <fmt/format.h>

#include "base/expected_macros.h"

namespace qm::json {

namespace {

bool is_integer_text(const std::string& text) { return text.find_first_of(".eE") == std::string::npos; }

// Integers of any width: the value as i128-ish pair (negative flag, magnitude) when it fits u64.
template <typename T>
std::expected<T, Error> read_integer(const Node& node, std::string_view expected) {
  if (node.kind != Kind::Number || !is_integer_text(node.text)) return std::unexpected(invalid_type(node, expected));
  const std::string& t = node.text;
  if constexpr (std::is_unsigned_v<T>) {
    if (!t.empty() && t[0] == '-') {
      // "-0" is zero
      if (t.find_first_not_of("-0") == std::string::npos) return T{0};
      return std::unexpected(invalid_value(node, expected));
    }
    std::uint64_t v = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || p != t.data() + t.size() || v > std::numeric_limits<T>::max())
      return std::unexpected(invalid_value(node, expected));
    return static_cast<T>(v);
  } else {
    std::int64_t v = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || p != t.data() + t.size() || v > std::numeric_limits<T>::max() ||
        v < std::numeric_limits<T>::min())
      return std::unexpected(invalid_value(node, expected));
    return static_cast<T>(v);
  }
}

}  // namespace

std::expected<bool, Error> read_bool(const Node& node) {
  if (node.kind != Kind::Bool) return std::unexpected(invalid_type(node, "a boolean"));
  return node.boolean;
}

std::expected<std::uint8_t, Error> read_u8(const Node& node) { return read_integer<std::uint8_t>(node, "u8"); }
std::expected<std::uint16_t, Error> read_u16(const Node& node) { return read_integer<std::uint16_t>(node, "u16"); }
std::expected<std::uint32_t, Error> read_u32(const Node& node) { return read_integer<std::uint32_t>(node, "u32"); }
std::expected<std::uint64_t, Error> read_u64(const Node& node) { return read_integer<std::uint64_t>(node, "u64"); }
std::expected<std::int32_t, Error> read_i32(const Node& node) { return read_integer<std::int32_t>(node, "i32"); }
std::expected<std::int64_t, Error> read_i64(const Node& node) { return read_integer<std::int64_t>(node, "i64"); }

std::expected<double, Error> read_f64(const Node& node) {
  if (node.kind != Kind::Number) return std::unexpected(invalid_type(node, "f64"));
  char* end = nullptr;
  double v = std::strtod(node.text.c_str(), &end);
  if (end != node.text.c_str() + node.text.size()) return std::unexpected(invalid_type(node, "f64"));
  // "1e400" is valid JSON text, but no double holds it: read as a float it is out of range.
  if (!std::isfinite(v)) return std::unexpected(invalid_value(node, "f64"));
  return v;
}

std::expected<std::string, Error> read_string(const Node& node) {
  if (node.kind != Kind::String) return std::unexpected(invalid_type(node, "a string"));
  return node.text;
}

std::expected<std::vector<std::string>, Error> read_string_list(const Node& node) {
  return read_list(node, read_string);
}

std::expected<std::map<std::string, std::string>, Error> read_string_map(const Node& node) {
  if (node.kind != Kind::Object) return std::unexpected(invalid_type(node, "a map"));
  std::map<std::string, std::string> out;
  for (const auto& m : node.members) {
    QM_ASSIGN_OR_RETURN(out[m.name], read_string(m.value));
  }
  return out;
}

RecordReader::RecordReader(const Node& node, std::string_view what, std::vector<std::string_view> names,
                           bool allow_array, ShapeErrors shape_errors)
    : node_(node), what_(what), names_(std::move(names)) {
  auto shape_error = [&](Error e) { (shape_errors == ShapeErrors::InOrder ? late_error_ : error_) = std::move(e); };
  if (node.kind == Kind::Object) {
    fields_.reserve(std::min(node.members.size(), names_.size()));
    std::vector<bool> seen(names_.size(), false);
    for (const auto& m : node.members) {
      std::size_t index = 0;
      while (index < names_.size() && names_[index] != m.name) ++index;
      if (index == names_.size()) continue;
      if (seen[index]) {
        shape_error(duplicate_field(m));
        return;
      }
      seen[index] = true;
      fields_.push_back({index, &m.value});
    }
    return;
  }
  if (node.kind == Kind::Array && allow_array) {
    from_array_ = true;
    std::size_t count = std::min(node.items.size(), names_.size());
    if (node.items.size() > names_.size()) {
      const Node& extra = node.items[names_.size()];
      shape_error(node.end ? custom("trailing characters", extra)
                           : invalid_length(node.items.size(), "fewer elements in array"));
      if (error_) return;
    }
    for (std::size_t i = 0; i < count; ++i) fields_.push_back({i, &node.items[i]});
    return;
  }
  error_ = invalid_type(node, what_);
}

bool RecordReader::has(std::size_t index) const { return get(index) != nullptr; }

const Node* RecordReader::get(std::size_t index) const {
  for (const auto& f : fields_)
    if (f.index == index) return f.value;
  return nullptr;
}

std::optional<Error> RecordReader::require(std::initializer_list<std::size_t> indexes) const {
  for (std::size_t index : indexes) {
    if (has(index)) continue;
    if (from_array_)
      return invalid_length(node_.items.size(), fmt::format("{} with {} elements", what_, names_.size()), node_.end);
    return missing_field(names_[index], node_.end);
  }
  return std::nullopt;
}

}  // namespace qm::json
