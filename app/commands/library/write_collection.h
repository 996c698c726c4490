#pragma once

#include "base/json/json_fwd.h"

namespace qm {
struct Collection;
}

namespace qm::app {

// A collection as the pages read it: {"id", "name", "count", "places": {"everywhere", "targets"}}.
json::Json write_collection(const Collection& collection);

}  // namespace qm::app
