#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <expected>
#include <map>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "base/expected_macros.h"
#include "base/json/error.h"
#include "base/json/node.h"

namespace qm::json {

// Strict scalar readers. A value of another kind is "invalid type"; a number out of range or with
// a fraction where an integer is wanted is "invalid value" / "invalid type" as a strict reader
// reports it. The expected texts are "a boolean", "u8", "u16", "u32", "u64", "i32", "i64", "f64",
// "a string", "a sequence", "a map".
std::expected<bool, Error> read_bool(const Node& node);
std::expected<std::uint8_t, Error> read_u8(const Node& node);
std::expected<std::uint16_t, Error> read_u16(const Node& node);
std::expected<std::uint32_t, Error> read_u32(const Node& node);
std::expected<std::uint64_t, Error> read_u64(const Node& node);
std::expected<std::int32_t, Error> read_i32(const Node& node);
std::expected<std::int64_t, Error> read_i64(const Node& node);
std::expected<double, Error> read_f64(const Node& node);
std::expected<std::string, Error> read_string(const Node& node);
// read_string for a node its caller owns and reads once: the text is moved out, not copied.
std::expected<std::string, Error> take_string(Node& node);
std::expected<std::vector<std::string>, Error> read_string_list(const Node& node);
// A map of texts; a repeated name keeps the later value.
std::expected<std::map<std::string, std::string>, Error> read_string_map(const Node& node);

// `null` reads as none, anything else through `read` (which may take from a node the caller owns).
template <typename N, typename Read>
  requires std::same_as<std::remove_cvref_t<N>, Node>
auto read_optional(N&& node, Read read)
    -> std::expected<std::optional<typename decltype(read(node))::value_type>, Error> {
  using T = typename decltype(read(node))::value_type;
  if (node.is_null()) return std::optional<T>{};
  QM_ASSIGN_OR_RETURN(auto value, read(node));
  return std::optional<T>{std::move(value)};
}

// An array read element by element through `read` (which may take from a node the caller owns);
// the first element that does not read fails.
template <typename N, typename Read>
  requires std::same_as<std::remove_cvref_t<N>, Node>
auto read_list(N&& node, Read read)
    -> std::expected<std::vector<typename decltype(read(node.items.front()))::value_type>, Error> {
  using T = typename decltype(read(node.items.front()))::value_type;
  if (node.kind != Kind::Array) return std::unexpected(invalid_type(node, "a sequence"));
  std::vector<T> out;
  out.reserve(node.items.size());
  for (auto& item : node.items) {
    QM_ASSIGN_OR_RETURN(auto value, read(item));
    out.push_back(std::move(value));
  }
  return out;
}

// Reads an object or array the way a record with named fields is read: object members by name
// (unknown names skipped, a known name twice is "duplicate field"), or array items by position.
//
//   RecordReader r(node, "struct SavedWorkArea", {"x", "y", "width", "height"});
//   if (!r) return std::unexpected(r.error());
//   for (auto& [index, value] : r.fields()) { ... }   // each known field once, in document order
//   if (auto e = r.require({0, 1, 2, 3})) return std::unexpected(*e);  // "missing field `x`"
//
// With `ShapeErrors::InOrder` a repeated name or a surplus array item does not fail the reader at
// once: fields() holds the fields before it and late_error() gives it, so a caller that reads the
// fields one by one and then checks late_error() reports errors in document order (an earlier bad
// value before a later repeated name).
enum class ShapeErrors { First, InOrder };

class RecordReader {
 public:
  struct Field {
    std::size_t index;   // position of the name in the field list
    const Node* value;
  };

  // `what` is the serde-style expectation text, e.g. "struct AppSettings".
  RecordReader(const Node& node, std::string_view what, std::vector<std::string_view> names,
               bool allow_array = true, ShapeErrors shape_errors = ShapeErrors::First);
  // The names as a braced list: up to kInline of them (and the fields met) are kept in the reader
  // itself, so reading a small record allocates nothing.
  RecordReader(const Node& node, std::string_view what, std::initializer_list<std::string_view> names,
               bool allow_array = true, ShapeErrors shape_errors = ShapeErrors::First);

  explicit operator bool() const { return !error_; }
  const Error& error() const { return *error_; }
  // The repeated name or surplus item met after fields() (InOrder only).
  const std::optional<Error>& late_error() const { return late_error_; }
  std::span<const Field> fields() const {
    return inline_ ? std::span<const Field>(inline_fields_.data(), field_count_) : std::span<const Field>(fields_);
  }
  // The field's value as part of `node`, the node this reader was made over, for a caller that owns
  // that node and moves texts out of it instead of copying them.
  Node& value_in(Node& node, const Field& field) const;
  bool from_array() const { return from_array_; }
  bool has(std::size_t index) const;
  const Node* get(std::size_t index) const;
  // The first missing field of those listed, as "missing field `{}`"; for the array form
  // "invalid length {n}, expected {what} with {count} elements".
  std::optional<Error> require(std::initializer_list<std::size_t> indexes) const;

 private:
  static constexpr std::size_t kInline = 16;

  // A name kept inline: trivial, so the unused slots are left unwritten.
  struct InlineName {
    const char* data;
    std::size_t size;
  };
  std::size_t name_count() const { return inline_ ? name_count_ : names_.size(); }
  std::string_view name(std::size_t index) const {
    return inline_ ? std::string_view(inline_names_[index].data, inline_names_[index].size) : names_[index];
  }
  bool keep_inline(std::span<const std::string_view> names);
  void add_field(Field field);
  void read(std::string_view what, bool allow_array, ShapeErrors shape_errors);

  const Node& node_;
  std::string what_;
  // Inline while the names fit kInline (the fields then fit too: each name is met at most once).
  bool inline_ = false;
  std::size_t name_count_ = 0;
  std::size_t field_count_ = 0;
  // Only the first name_count_ and field_count_ are set.
  std::array<InlineName, kInline> inline_names_;
  std::array<Field, kInline> inline_fields_;
  std::vector<std::string_view> names_;
  std::vector<Field> fields_;
  std::optional<Error> error_;
  std::optional<Error> late_error_;
  bool from_array_ = false;
};

}  // namespace qm::json
