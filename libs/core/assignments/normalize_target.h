#pragma once

#include <optional>
#include <string>

#include "core/assignments/assignment_target.h"

namespace qm {

// The cleaned target that is stored and compared, or none when nothing usable is left. Texts are
// folded (trimmed, cut to 200 characters), process names lose ".exe", sites become site keys,
// fingerprints keep three title hashes and three ancestors and positions up to 1000. Letter case
// is kept except where site keys lower it.
std::optional<AssignmentTarget> normalize_target(AssignmentTarget target);

// The App or Site target of a clip's source, already normalised, or none: sync sources and
// programs known only by an opaque name give no target.
std::optional<AssignmentTarget> target_from_context(const std::optional<std::string>& app_name,
                                                    const std::optional<std::string>& process,
                                                    const std::optional<std::string>& exe,
                                                    const std::optional<std::string>& site);

}  // namespace qm
