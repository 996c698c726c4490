#include "app/commands/popup/anchor_argument.h"

#include "base/json/read.h"

namespace qm::app {

std::expected<core::CssRect, json::Error> read_anchor(const json::Node& node) {
  json::RecordReader reader(node, "struct Anchor", {"x", "y", "width", "height"});
  if (!reader) return std::unexpected(reader.error());
  if (auto missing = reader.require({0, 1, 2, 3})) return std::unexpected(*missing);
  double values[4] = {};
  for (const auto& field : reader.fields()) {
    QM_ASSIGN_OR_RETURN(values[field.index], json::read_f64(*field.value));
  }
  return core::CssRect{values[0], values[1], values[2], values[3]};
}

}  // namespace qm::app
