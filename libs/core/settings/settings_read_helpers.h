#pragma once

#include <expected>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/error.h"
#include "base/json/read.h"

namespace qm::settings_read {

using Failure = std::optional<json::Error>;

// Stores a read value, or hands its error on.
template <typename T, typename U>
Failure assign(T& out, std::expected<U, json::Error> value) {
  if (!value) return std::move(value.error());
  out = std::move(*value);
  return std::nullopt;
}

// A record reader that reports errors in document order, as a one-pass reader of the text would.
inline json::RecordReader record(const json::Node& node, std::string_view what, std::vector<std::string_view> names) {
  return json::RecordReader(node, what, std::move(names), true, json::ShapeErrors::InOrder);
}

// Reads every field with `read(index, value) -> Failure`, in document order, then reports a
// repeated name or surplus item met after them.
template <typename Read>
Failure read_fields(const json::RecordReader& reader, Read&& read) {
  for (const auto& field : reader.fields())
    if (auto failure = read(field.index, *field.value)) return failure;
  return reader.late_error();
}

}  // namespace qm::settings_read
