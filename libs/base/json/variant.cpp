#include "base/json/variant.h"

#include <vector>

#include "base/expected_macros.h"

namespace qm::json {

namespace {

std::expected<std::size_t, Error> index_of(const Node& found, std::span<const std::string_view> names) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == found.text) return i;
  return std::unexpected(unknown_variant(found, std::vector<std::string_view>(names.begin(), names.end())));
}

}  // namespace

std::expected<std::size_t, Error> read_unit_variant(const Node& node, std::span<const std::string_view> names,
                                                    bool empty_object_is_unit) {
  if (node.kind == Kind::String) return index_of(node, names);
  if (node.kind != Kind::Object) return std::unexpected(invalid_type(node, "string or map"));
  if (node.members.size() != 1) return std::unexpected(invalid_value(node, "map with a single key"));
  const Member& member = node.members.front();
  Node name;
  name.kind = Kind::String;
  name.text = member.name;
  name.end = member.name_end;
  QM_ASSIGN_OR_RETURN(auto index, index_of(name, names));
  const Node& value = member.value;
  bool unit = value.is_null() || (empty_object_is_unit && value.kind == Kind::Object && value.members.empty());
  if (!unit) return std::unexpected(invalid_type(value, "unit"));
  return index;
}

std::expected<std::size_t, Error> read_name_variant(const Node& node, std::span<const std::string_view> names) {
  if (node.kind != Kind::String) return std::unexpected(invalid_type(node, "a string"));
  return index_of(node, names);
}

}  // namespace qm::json
