#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json/json_fwd.h"
#include "core/settings/app_settings.h"

namespace qm {

// The record as one object of its 64 written keys in their order; optional members as null,
// maps in ascending key order, the input-only members never.
json::Json settings_to_json(const AppSettings& settings);

// The text of settings.json: members one per line, indented by two spaces per level, empty objects
// and arrays as "{}" and "[]", only the quotation mark, the backslash and control characters
// escaped, no newline at the end.
std::string settings_file_text(const AppSettings& settings);

// The privacy rules as the record writes its `rules`: objects of "pattern", "note", "action".
json::Json privacy_rules_json(const std::vector<PrivacyRule>& rules);

// Appends the bundle member: ',"settings":' and then null or the compact record.
void serialize_bundle_settings(const std::optional<AppSettings>& settings, std::string& out);

}  // namespace qm
