#include "core/json/write.h"

namespace qm::json {

std::string write_compact(const Json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace qm::json
