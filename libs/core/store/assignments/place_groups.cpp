#include "core/store/assignments/place_groups.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <tuple>

#include <fmt/format.h>

#include "base/expected_macros.h"
#include "base/utf8.h"
#include "core/assignments/normalize_target.h"
#include "core/assignments/target_key.h"
#include "core/crypto/content_cipher.h"
#include "core/store/assignments/stored_assignments.h"
#include "core/store/db/query.h"

namespace qm {

namespace {

constexpr std::string_view kAssignedExists =
    "EXISTS (SELECT 1 FROM assignments a WHERE a.clip_id = c.id AND a.target_key = ?)";
constexpr std::string_view kListAssignmentRows =
    "SELECT a.clip_id, a.id, a.data FROM assignments a JOIN clips c ON c.id = a.clip_id "
    "ORDER BY c.created_at DESC, a.clip_id, a.position";

}  // namespace

std::expected<PlaceGroups, StoreError> place_assignment_groups(Connection& db, const ContentCipher& cipher,
                                                               std::string_view key) {
  QM_ASSIGN_OR_RETURN(auto rows, query_rows(db, kListAssignmentRows, {}, read_raw_assignment_row));
  struct Group {
    std::string key;
    std::optional<std::string> label;
    std::uint16_t y = 65535, x = 65535;
    std::vector<std::string> clips;
  };
  std::vector<Group> groups;
  for (const auto& row : rows) {
    auto read = read_assignment(cipher, row.id_text, row.data);
    if (!read) continue;
    const auto* field = read->assignment.target.field();
    if (!field || assignment_target_key_of_input(read->assignment.target) != key) continue;
    std::string own = assignment_target_key(read->assignment.target);
    auto found = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.key == own; });
    if (found != groups.end()) {
      if (std::find(found->clips.begin(), found->clips.end(), row.clip_id_text) == found->clips.end())
        found->clips.push_back(row.clip_id_text);
      continue;
    }
    Group g{std::move(own), std::nullopt, 65535, 65535, {row.clip_id_text}};
    if (field->label) g.label = unicode_lower(*field->label);
    if (field->fingerprint.position) {
      g.x = field->fingerprint.position->x;
      g.y = field->fingerprint.position->y;
    }
    groups.push_back(std::move(g));
  }
  std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
    auto rank = [](const Group& g) {
      return std::make_tuple(!g.label.has_value(), g.label.value_or(std::string()), g.y, g.x, std::cref(g.key));
    };
    return rank(a) < rank(b);
  });
  PlaceGroups out;
  for (auto& g : groups) out.push_back(std::move(g.clips));
  return out;
}

SqlCondition assigned_to_condition(const ContentCipher& cipher, std::string_view key, const PlaceGroups& groups) {
  SqlCondition out;
  out.values.push_back(SqlValue::blob(ByteView(target_key_hash(cipher, key))));
  std::vector<std::string> ids;
  for (const auto& group : groups) ids.insert(ids.end(), group.begin(), group.end());
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  if (ids.empty()) {
    out.where_text = std::string(kAssignedExists);
    return out;
  }
  out.where_text = fmt::format("({} OR c.id IN ({}))", kAssignedExists, placeholder_list(ids.size()));
  for (auto& id : ids) out.values.push_back(SqlValue::text(std::move(id)));
  return out;
}

SqlCondition place_priority(const ContentCipher& cipher, std::string_view target, const PlaceGroups& groups) {
  SqlCondition out;
  out.where_text = "CASE WHEN " + std::string(kAssignedExists) + " THEN 1";
  out.values.push_back(SqlValue::blob(ByteView(target_key_hash(cipher, target))));
  for (std::size_t i = 0; i < groups.size(); ++i) {
    out.where_text += fmt::format(" WHEN c.id IN ({}) THEN {}", placeholder_list(groups[i].size()), i + 2);
    for (const auto& id : groups[i]) out.values.push_back(SqlValue::text(id));
  }
  out.where_text += " ELSE 0 END";
  return out;
}

}  // namespace qm
