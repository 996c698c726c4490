#pragma once

// The JSON value of the writer, declared without the library's full header: a header that only
// passes values along includes this one; a source that builds or reads values includes write.h.
#include <nlohmann/json_fwd.hpp>

namespace qm::json {

using Json = nlohmann::ordered_json;

}  // namespace qm::json
