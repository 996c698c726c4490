#pragma once

namespace qm::app {

struct AppState;
struct FieldAssistRecord;

// Reads the input-field assignments in force, keeps those the privacy settings and the policy
// allow, swaps them in whole, hands the field watch their programs and arms the minute's refresh
// while the list holds something. With assignments off by policy the list and the programs are
// emptied and `WatchListCleared` is posted. A store error keeps the list in force. Reloads never
// overlap: the last one to start is the one in force.
void reload_field_assignments(FieldAssistRecord& record, AppState& state);

}  // namespace qm::app
