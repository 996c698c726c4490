#pragma once

#include <expected>
#include <vector>

#include "base/json/error.h"
#include "base/json/node.h"
#include "core/settings/app_settings.h"

namespace qm {

// `rules`: an array of rules, each an object (pattern required, note empty and action discard when
// missing) or an array of one to three items; the first bad rule fails the whole list.
std::expected<std::vector<PrivacyRule>, json::Error> deserialize_privacy_rules(const json::Node& value);
std::expected<PrivacyRule, json::Error> read_privacy_rule(const json::Node& value);

// `excludedApps`: an array whose items are a program name or an object with a string `name`;
// any other item fails with "data did not match any variant of untagged enum Repr".
std::expected<std::vector<ExcludedApp>, json::Error> read_excluded_apps(const json::Node& value);

}  // namespace qm
