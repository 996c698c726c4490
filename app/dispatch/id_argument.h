#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/dispatch/call.h"
#include "base/id.h"

namespace qm::app {

// An id argument in any standard UUID text form (32 digits, hyphenated, braced, urn:uuid:); a
// text that is none answers "invalid {kind} id {text}" with the text as sent ("invalid form id
// abc").
std::expected<Id, std::string> parse_id_argument(std::string_view kind, std::string_view text);
// A required text argument read and parsed as above, for a command whose one argument is an id.
std::expected<Id, std::string> required_id_argument(const Call& call, std::string_view key, std::string_view kind);
// Each text in order; the first that is no id answers as above.
std::expected<std::vector<Id>, std::string> parse_id_arguments(std::string_view kind,
                                                               std::span<const std::string> texts);

}  // namespace qm::app
