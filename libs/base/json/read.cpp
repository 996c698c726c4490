#include "base/json/read.h"

#include <algorithm>
#include <cassert>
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
  const char* first = node.text.data();
  const char* last = first + node.text.size();
  double v = 0;
  // from_chars rounds as strtod does at a fraction of its cost; a text it does not take whole (out
  // of its range, say) is read by strtod as before.
  if (const auto [end, ec] = std::from_chars(first, last, v); ec != std::errc() || end != last) {
    char* strtod_end = nullptr;
    v = std::strtod(node.text.c_str(), &strtod_end);
    if (strtod_end != last) return std::unexpected(invalid_type(node, "f64"));
  }
  // "1e400" is valid JSON text, but no double holds it: read as a float it is out of range.
  if (!std::isfinite(v)) return std::unexpected(invalid_value(node, "f64"));
  return v;
}

std::expected<std::string, Error> read_string(const Node& node) {
  if (node.kind != Kind::String) return std::unexpected(invalid_type(node, "a string"));
  return node.text;
}

std::expected<std::string, Error> take_string(Node& node) {
  if (node.kind != Kind::String) return std::unexpected(invalid_type(node, "a string"));
  return std::move(node.text);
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
    : node_(node) {
  if (!keep_inline(names)) names_ = std::move(names);
  read(what, allow_array, shape_errors);
}

RecordReader::RecordReader(const Node& node, std::string_view what, std::initializer_list<std::string_view> names,
                           bool allow_array, ShapeErrors shape_errors)
    : node_(node) {
  if (!keep_inline(names)) names_.assign(names);
  read(what, allow_array, shape_errors);
}

bool RecordReader::keep_inline(std::span<const std::string_view> names) {
  inline_ = names.size() <= kInline;
  if (inline_) {
    for (const std::string_view text : names) inline_names_[name_count_++] = {text.data(), text.size()};
  }
  return inline_;
}

void RecordReader::add_field(Field field) {
  if (inline_) {
    inline_fields_[field_count_++] = field;
  } else {
    fields_.push_back(field);
  }
}

void RecordReader::read(std::string_view what, bool allow_array, ShapeErrors shape_errors) {
  const Node& node = node_;
  const std::size_t count_of_names = name_count();
  auto shape_error = [&](Error e) { (shape_errors == ShapeErrors::InOrder ? late_error_ : error_) = std::move(e); };
  if (node.kind == Kind::Object) {
    if (!inline_) fields_.reserve(std::min(node.members.size(), count_of_names));
    // The names met are marked in one word when they fit, without a heap list.
    constexpr std::size_t kWordNames = 64;
    std::uint64_t seen_word = 0;
    std::vector<bool> seen_list(count_of_names > kWordNames ? count_of_names : 0, false);
    // Writers mostly give the fields in their listed order: the search starts after the last name
    // met and wraps around, so a record in order costs one comparison a member.
    std::size_t next = 0;
    for (const auto& m : node.members) {
      std::size_t index = count_of_names;
      for (std::size_t tried = 0, at = next; tried < count_of_names; ++tried, at = at + 1 == count_of_names ? 0 : at + 1) {
        if (name(at) == m.name) {
          index = at;
          break;
        }
      }
      if (index == count_of_names) continue;
      next = index + 1 == count_of_names ? 0 : index + 1;
      const bool seen = index < kWordNames ? (seen_word >> index) & 1 : seen_list[index];
      if (seen) {
        shape_error(duplicate_field(m));
        return;
      }
      if (index < kWordNames) {
        seen_word |= std::uint64_t{1} << index;
      } else {
        seen_list[index] = true;
      }
      add_field({index, &m.value});
    }
    return;
  }
  if (node.kind == Kind::Array && allow_array) {
    from_array_ = true;
    // Only the array form's length error names the record again.
    what_ = what;
    std::size_t count = std::min(node.items.size(), count_of_names);
    if (node.items.size() > count_of_names) {
      const Node& extra = node.items[count_of_names];
      shape_error(node.end ? custom("trailing characters", extra)
                           : invalid_length(node.items.size(), "fewer elements in array"));
      if (error_) return;
    }
    for (std::size_t i = 0; i < count; ++i) add_field({i, &node.items[i]});
    return;
  }
  error_ = invalid_type(node, what);
}

Node& RecordReader::value_in(Node& node, const Field& field) const {
  // The reader keeps const pointers; they point into `node` itself, which the caller may change.
  assert(&node == &node_);
  return const_cast<Node&>(*field.value);
}

bool RecordReader::has(std::size_t index) const { return get(index) != nullptr; }

const Node* RecordReader::get(std::size_t index) const {
  for (const auto& f : fields())
    if (f.index == index) return f.value;
  return nullptr;
}

std::optional<Error> RecordReader::require(std::initializer_list<std::size_t> indexes) const {
  for (std::size_t index : indexes) {
    if (has(index)) continue;
    if (from_array_)
      return invalid_length(node_.items.size(), fmt::format("{} with {} elements", what_, name_count()), node_.end);
    return missing_field(name(index), node_.end);
  }
  return std::nullopt;
}

}  // namespace qm::json
