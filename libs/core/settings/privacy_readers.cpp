#include "core/settings/privacy_readers.h"

#include "base/expected_macros.h"
#include "base/json/parse.h"
#include "base/json/read.h"
#include "core/settings/lenient_choice.h"
#include "core/settings/settings_read_helpers.h"

namespace qm {

using namespace settings_read;

namespace {

constexpr const char* kUntaggedRepr = "data did not match any variant of untagged enum Repr";

// The record form of an excluded program: {"name": "..."}, other members skipped.
bool read_entry(const json::Node& item, ExcludedApp& app) {
  auto r = record(item, "struct Entry", {"name"});
  if (!r || r.from_array()) return false;
  auto failure = read_fields(r, [&](std::size_t, const json::Node& node) { return assign(app.name, json::read_string(node)); });
  return !failure && r.has(0);
}

}  // namespace

std::expected<PrivacyRule, json::Error> read_privacy_rule(const json::Node& value) {
  auto r = record(value, "struct PrivacyRule", {"pattern", "note", "action"});
  QM_TRY(r);
  PrivacyRule rule;
  auto failure = read_fields(r, [&](std::size_t index, const json::Node& node) -> Failure {
    if (index == 0) return assign(rule.pattern, json::read_string(node));
    if (index == 1) return assign(rule.note, json::read_string(node));
    rule.action = read_privacy_action(json::as_value(node));
    return std::nullopt;
  });
  if (failure) return std::unexpected(*failure);
  if (auto e = r.require({0})) return std::unexpected(*e);
  return rule;
}

std::expected<std::vector<PrivacyRule>, json::Error> deserialize_privacy_rules(const json::Node& value) {
  if (value.kind != json::Kind::Array) return std::unexpected(json::invalid_type(value, "a sequence"));
  std::vector<PrivacyRule> rules;
  rules.reserve(value.items.size());
  for (const auto& item : value.items) {
    QM_ASSIGN_OR_RETURN(auto rule, read_privacy_rule(item));
    rules.push_back(std::move(rule));
  }
  return rules;
}

std::expected<std::vector<ExcludedApp>, json::Error> read_excluded_apps(const json::Node& value) {
  if (value.kind != json::Kind::Array) return std::unexpected(json::invalid_type(value, "a sequence"));
  std::vector<ExcludedApp> apps;
  apps.reserve(value.items.size());
  for (const auto& item : value.items) {
    ExcludedApp app;
    if (item.kind == json::Kind::String) {
      app.name = item.text;
    } else if (item.kind != json::Kind::Object || !read_entry(item, app)) {
      return std::unexpected(json::custom(kUntaggedRepr, item));
    }
    apps.push_back(std::move(app));
  }
  return apps;
}

}  // namespace qm
