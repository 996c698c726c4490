#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/expected_macros.h"
#include "base/json/error.h"
#include "base/json/node.h"
#include "base/json/read.h"

// Small pieces shared by the record readers of this folder.
namespace qm::assignment_reading {

// Reads `node` with `read` into `out`; the error, if any.
template <typename T, typename Read>
std::optional<json::Error> read_into(T& out, const json::Node& node, Read read) {
  auto value = read(node);
  if (!value) return std::move(value.error());
  out = std::move(*value);
  return std::nullopt;
}

// A text that may be absent: null or a string.
inline std::expected<std::optional<std::string>, json::Error> read_optional_text(
    const json::Node& node) {
  return json::read_optional(node, json::read_string);
}

// Records of the stored assignment name their expectation with their size ("struct Schedule
// with 3 elements") when the value is neither an object nor an array.
inline std::optional<json::Error> require_record_shape(const json::Node& node,
                                                       std::string_view expected) {
  if (node.kind == json::Kind::Object || node.kind == json::Kind::Array) return std::nullopt;
  return json::invalid_type(node, expected);
}

// A record of two required 16-bit integers (a position, a time window), object or array form.
inline std::expected<std::pair<std::uint16_t, std::uint16_t>, json::Error> read_u16_pair(
    const json::Node& node, std::string_view what, std::string_view first,
    std::string_view second) {
  json::RecordReader r(node, what, {first, second});
  QM_TRY(r);
  std::pair<std::uint16_t, std::uint16_t> pair;
  for (const auto& f : r.fields()) {
    auto& slot = f.index == 0 ? pair.first : pair.second;
    if (auto e = read_into(slot, *f.value, json::read_u16)) return std::unexpected(*e);
  }
  if (auto e = r.require({0, 1})) return std::unexpected(*e);
  return pair;
}

}  // namespace qm::assignment_reading
