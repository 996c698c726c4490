#include "sync_protocol/records/record_fields.h"

namespace qm::sync {

std::expected<const json::Node*, json::Error> single_tag_member(const json::Node& object, std::string_view name,
                                                                std::string_view what) {
  if (object.kind != json::Kind::Object) return std::unexpected(json::invalid_type(object, what));
  const json::Node* found = nullptr;
  for (const auto& member : object.members) {
    if (member.name != name) continue;
    if (found) return std::unexpected(json::duplicate_field(member));
    found = &member.value;
  }
  if (!found) return std::unexpected(json::missing_field(name, object.end));
  return found;
}

}  // namespace qm::sync
