#pragma once

// The JSON value type of the writer, declared for headers: a header that takes or returns a value
// names it through this without pulling the whole JSON library into everything that includes it.
// Sources that build or read values include base/json/write.h.

#include <nlohmann/json_fwd.hpp>

namespace qm::json {

using Json = nlohmann::ordered_json;

}  // namespace qm::json
