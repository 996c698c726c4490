#include "core/store/search/clip_query_json.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "base/expected_macros.h"
#include "base/json/read.h"
#include "base/utf8.h"
#include "core/store/search/clip_query.h"

namespace qm {

namespace {

template <typename T>
std::expected<void, json::Error> assign(std::expected<T, json::Error> read, T& out) {
  QM_TRY(read);
  out = std::move(*read);
  return {};
}

std::expected<std::optional<ClipKind>, json::Error> read_kind(const json::Node& node) {
  if (node.is_null()) return std::optional<ClipKind>{};
  if (node.kind != json::Kind::String) return std::unexpected(json::invalid_type(node, "variant identifier"));
  if (auto kind = clip_kind_from_name(node.text)) return std::optional<ClipKind>{*kind};
  return std::unexpected(json::unknown_variant(node, {"text", "image", "files"}));
}

std::expected<std::optional<ClipOrigin>, json::Error> read_origin(const json::Node& node) {
  if (node.is_null()) return std::optional<ClipOrigin>{};
  if (node.kind != json::Kind::String) return std::unexpected(json::invalid_type(node, "variant identifier"));
  if (auto origin = clip_origin_from_name(node.text)) return std::optional<ClipOrigin>{*origin};
  return std::unexpected(json::unknown_variant(node, {"copied", "written", "imported", "windowsHistory"}));
}

std::expected<ClipOrder, json::Error> read_order(const json::Node& node) {
  static const std::vector<std::string_view> kNames{"pinnedFirst", "newest", "oldest", "title", "lastPasted"};
  if (node.kind != json::Kind::String) return std::unexpected(json::invalid_type(node, "variant identifier"));
  for (std::size_t i = 0; i < kNames.size(); ++i)
    if (kNames[i] == node.text) return static_cast<ClipOrder>(i);
  return std::unexpected(json::unknown_variant(node, kNames));
}

std::expected<std::optional<TimeMs>, json::Error> read_since(const json::Node& node) {
  if (node.is_null()) return std::optional<TimeMs>{};
  QM_ASSIGN_OR_RETURN(auto text, json::read_string(node));
  auto at = parse_rfc3339(text);
  if (!at) return std::unexpected(json::custom(at.error(), node));
  return std::optional<TimeMs>{*at};
}

std::expected<std::optional<Id>, json::Error> read_collection(const json::Node& node) {
  constexpr std::string_view kExpected = "a UUID string in the simple format";
  if (node.is_null()) return std::optional<Id>{};
  if (node.kind != json::Kind::String) return std::unexpected(json::invalid_type(node, kExpected));
  bool simple = node.text.size() == 32 &&
                std::all_of(node.text.begin(), node.text.end(), [](char c) { return hex_digit_value(c) >= 0; });
  auto id = simple ? Id::parse(node.text) : std::nullopt;
  if (!id) return std::unexpected(json::invalid_value(node, kExpected));
  return std::optional<Id>{*id};
}

auto optional_text = [](const json::Node& n) { return json::read_optional(n, json::read_string); };
auto optional_flag = [](const json::Node& n) { return json::read_optional(n, json::read_bool); };

}  // namespace

std::expected<ClipQuery, json::Error> read_clip_query(const json::Node& node) {
  json::RecordReader record(node, "struct ClipQuery",
                            {"search", "kind", "since", "saved", "place", "order", "limit", "pinned", "origin",
                             "offset", "sourceApp", "sourceSite", "collection", "assignedTo", "withoutOwnRules"});
  QM_TRY(record);
  ClipQuery q;
  for (const auto& field : record.fields()) {
    const json::Node& v = *field.value;
    std::expected<void, json::Error> done;
    switch (field.index) {
      case 0:
        done = assign(optional_text(v), q.search);
        break;
      case 1:
        done = assign(read_kind(v), q.kind);
        break;
      case 2:
        done = assign(read_since(v), q.since);
        break;
      case 3:
        done = assign(optional_flag(v), q.saved);
        break;
      case 4:
        done = assign(optional_text(v), q.place);
        break;
      case 5:
        done = assign(read_order(v), q.order);
        break;
      case 6:
        done = assign(json::read_u64(v), q.limit);
        break;
      case 7:
        done = assign(optional_flag(v), q.pinned);
        break;
      case 8:
        done = assign(read_origin(v), q.origin);
        break;
      case 9:
        done = assign(json::read_u64(v), q.offset);
        break;
      case 10:
        done = assign(optional_text(v), q.source_app);
        break;
      case 11:
        done = assign(optional_text(v), q.source_site);
        break;
      case 12:
        done = assign(read_collection(v), q.collection);
        break;
      case 13:
        done = assign(optional_text(v), q.assigned_to);
        break;
      case 14:
        done = assign(optional_flag(v), q.without_own_rules);
        break;
    }
    QM_TRY(done);
  }
  return q;
}

}  // namespace qm
