#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "base/expected_macros.h"
#include "base/json/error.h"
#include "base/json/node.h"
#include "base/json/read.h"

namespace qm::sync {

// The fields of one sync record or message, as their readers take them: the value must be an
// object (the array form of a record is refused); members in any order, matched by exact name;
// members that are no field are ignored whatever they hold; a field given twice fails.
class RecordFields {
 public:
  RecordFields(const json::Node& node, std::string_view what, std::vector<std::string_view> names)
      : reader_(node, what, std::move(names), /*allow_array=*/false) {}

  std::expected<void, json::Error> shape() const {
    if (!reader_) return std::unexpected(reader_.error());
    return {};
  }

  // A field that must be there.
  template <typename Read>
  auto required(std::size_t index, Read read) const -> decltype(read(std::declval<const json::Node&>())) {
    const json::Node* value = reader_.get(index);
    if (!value) return std::unexpected(*reader_.require({index}));
    return read(*value);
  }

  // A field that may be missing or null, both meaning none.
  template <typename Read>
  auto optional(std::size_t index, Read read) const
      -> std::expected<std::optional<typename decltype(read(std::declval<const json::Node&>()))::value_type>,
                       json::Error> {
    const json::Node* value = reader_.get(index);
    if (!value) return std::nullopt;
    return json::read_optional(*value, read);
  }

  // A field that may be missing, meaning `fallback`; null is no value of it.
  template <typename Read, typename T>
  auto defaulted(std::size_t index, Read read, T fallback) const -> decltype(read(std::declval<const json::Node&>())) {
    const json::Node* value = reader_.get(index);
    if (!value) return fallback;
    return read(*value);
  }

 private:
  json::RecordReader reader_;
};

// The one member `name` of an object that tags its other members ("type" of a message, "kind"
// of a content): it must stand there exactly once.
std::expected<const json::Node*, json::Error> single_tag_member(const json::Node& object, std::string_view name,
                                                                std::string_view what);

}  // namespace qm::sync
