#pragma once

#include "base/json/json_fwd.h"

namespace qm {
struct Form;
}

namespace qm::app {

// A form as the pages read it: {"id", "name", "places": {"everywhere", "targets"}, "fields"},
// each field a clip id (32 lowercase hexadecimal digits) or null for an empty one.
json::Json write_form(const Form& form);

}  // namespace qm::app
