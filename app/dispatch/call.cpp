#include "app/dispatch/call.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/json/parse.h"

namespace qm::app {

std::expected<std::optional<json::Node>, std::string> Call::member(std::string_view key, bool required) const {
  if (invoke_.payload.is_bytes())
    return std::unexpected(invalid_args(
        key, fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", command(), key)));
  // Only an object has keys: any other payload lacks every key.
  const json::Json* payload = invoke_.payload.json_value();
  const json::Json* value = nullptr;
  if (payload && payload->is_object()) {
    auto it = payload->find(key);
    if (it != payload->end()) value = &*it;
  }
  if (!value) {
    if (!required) return std::optional<json::Node>{};
    return std::unexpected(invalid_args(key, fmt::format("command {} missing required key {}", command(), key)));
  }
  if (!required && value->is_null()) return std::optional<json::Node>{};
  auto node = json::from_value(*value);
  if (!node) return std::unexpected(invalid_args(key, node.error().text()));
  return std::optional<json::Node>{std::move(*node)};
}

std::string Call::invalid_args(std::string_view key, std::string_view reason) const {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command(), reason);
}

std::string Call::missing_state(std::string_view state) const {
  return fmt::format("command {} needs {}, which is not registered yet", command(), state);
}

}  // namespace qm::app
