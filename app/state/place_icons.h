#pragma once

#include "app/state/app_state.h"
#include "core/store/library/collection_places.h"

namespace qm::app {

// Asks the program-icon cache for the icon of every program among the places, in order, so the
// icons the pages show beside a form's or a collection's places are there; site targets have
// none. Outcomes are not used.
inline void request_place_icons(const AppState& state, const CollectionPlaces& places) {
  if (!state.app_icon_for_process) return;
  for (const auto& target : places.targets)
    if (const auto* app = target.app()) state.app_icon_for_process(app->name, app->exe);
}

}  // namespace qm::app
