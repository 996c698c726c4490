#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/assignments/stored_assignment.h"
#include "core/store/testing/open_store.h"

namespace qm::testing {

// Writes one assignment row of a clip (sealed record and target hash, as the store keeps them)
// for a target given as its JSON text; returns the assignment's id text.
std::string insert_assignment(OpenStore& store, const std::string& clip_id_text, std::string_view target_json,
                              std::int64_t position, std::string assignment_id_text = {});

// An assignment to the app of that name, with a fresh id and nothing else set.
StoredAssignment app_entry(std::string app);

}  // namespace qm::testing
