#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "app/field_assist/field_assist_gates.h"
#include "app/windows/popup/popup_record.h"
#include "core/assignments/assignment_target.h"

namespace qm::runtime {
class Runtime;
}

namespace qm::app {

struct AppState;

// True unless the group policy "DisableAssignments" is set (field assignments: field assist's
// `assignments_allowed`).
bool policy_allows_assignments(const AppState& state);

// What the popup's assignment views may name as a target: every assignment's target (fields
// only while field assignments are allowed), every place of every form and every place of every
// collection with places. With assignments disabled by policy only the collections count, and
// none at all is nothing to prepare. None as well when the store cannot list the assignments or
// forms (the collections failing counts as no collections). The assignments come through
// `listing` when one is given.
std::optional<std::vector<AssignmentTarget>> popup_targets(const AppState& state,
                                                           StoredAssignmentsCache* listing = nullptr);

// The remembered target described: its program, whether it is a browser and, when a site could
// matter (a site target, a field target on a site, or excluded sites), the site of its page;
// whether a paste can reach it. None for no target, the program's own window, an opaque program
// with nothing to match, or facts that cannot be read.
std::optional<PopupTargetInfo> describe_popup_target(PopupRecord& popup, const AppState& state,
                                                     std::span<const AssignmentTarget> targets);

// The preparation of the opening numbered `generation`: the description computed once, stored
// unless the opening ended meanwhile, and every waiter woken. Blocks; on the blocking pool.
void prepare_popup_target(PopupRecord& popup, std::uint64_t generation);

// The description for the open opening, by the same protocol: a computed one is taken, one being
// computed is waited for, else it is computed here. None while the popup is not open.
std::optional<PopupTargetInfo> popup_target_info(PopupRecord& popup);

// What the open opening gives its assignment views: its serial, its target's description (none
// without a target) and the clips whose reminders it shows, read together.
struct PopupTargetReading {
  std::uint64_t generation = 0;
  std::optional<PopupTargetInfo> info;
  std::vector<Id> reminded;
};
// As popup_target_info, with the serial; none while the popup is not open or once it reopened.
std::optional<PopupTargetReading> popup_target_reading(PopupRecord& popup);

// Openings prepare their target on `runtime`'s blocking pool (the popup's seam).
void use_popup_target_preparation(const std::shared_ptr<PopupRecord>& popup, runtime::Runtime& runtime);

}  // namespace qm::app
