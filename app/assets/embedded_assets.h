#pragma once

#include "app/assets/asset_table.h"

namespace qm::app {

// The built front end, embedded by a source generated from web/dist when the program is built.
const AssetTable& embedded_assets();

}  // namespace qm::app
