#pragma once

#include <cstddef>
#include <expected>
#include <string_view>

#include "base/json/error.h"
#include "base/json/json_fwd.h"
#include "core/settings/app_settings.h"

namespace qm {

// Reads one settings record from `text` at `offset` (white space before it skipped) and leaves
// `offset` directly after its closing bracket; what follows is not looked at. The record is an
// object of members by name or an array of the 69 members in declaration order. Unknown names are
// skipped, a known name twice fails, and each member is read strictly or leniently as its reader
// says. Errors carry the position " at line {} column {}". Nesting is limited to 128 levels, the
// record counting as one.
std::expected<AppSettings, json::Error> parse_settings_json(std::string_view text, std::size_t& offset);

// A whole settings.json text: one record and nothing but white space after it ("trailing
// characters" otherwise).
std::expected<AppSettings, json::Error> parse_settings_file_text(std::string_view text);

// The same reading of a record that arrives already parsed: the settings page's save, as the page
// seam read it (no positions, each name once), or a record the program built; its errors carry no
// position.
std::expected<AppSettings, json::Error> read_settings_from_ui(const json::Node& record);
std::expected<AppSettings, json::Error> read_settings_from_ui(const json::Json& value);

}  // namespace qm
