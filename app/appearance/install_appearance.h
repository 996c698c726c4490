#pragma once

#include "app/appearance/appearance_record.h"

namespace qm::app {

class StateStore;

// The appearance's install step: its record with the seams start-up wired, the windows' theme
// state and the accent watch's empty slot join `records`.
void install_appearance(AppearanceRecord record, StateStore& records);

}  // namespace qm::app
