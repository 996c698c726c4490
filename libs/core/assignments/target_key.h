#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/assignments/assignment_target.h"

namespace qm {

// The key text that names a target's place: "app:" and the name, "site:" and the domain (both
// trimmed and lower-cased), or the field key. Equal keys are the same place.
std::string assignment_target_key(const AssignmentTarget& target);

// "field:", the process trimmed and lower-cased, ":", and 16 hexadecimal digits of a SHA-256 over
// the domain and the identifying parts of the fingerprint.
std::string field_target_key(std::string_view process, const FieldFingerprint& fingerprint,
                             const std::optional<std::string>& domain);

// The place a target counts for: its own key for App and Site targets; for a Field target the
// site key of its page when it has one, else the app key of its program.
std::string assignment_target_key_of_input(const AssignmentTarget& target);

// The key itself, then for a site key the keys of its parent domains (a.b.c gives a.b.c, b.c, c).
std::vector<std::string> parse_target_key(std::string_view key);

}  // namespace qm
