#include "app/dispatch/call.h"

#include <fmt/format.h>

namespace qm::app {

std::expected<const json::Node*, std::string> Call::member(std::string_view key, bool required) const {
  if (invoke_.payload.is_bytes())
    return std::unexpected(invalid_args(
        key, fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", command(), key)));
  // Only an object has keys: any other payload lacks every key. The page's objects hold each
  // name once (the page seam refuses a repeated one), so the first is the only one.
  const json::Node* payload = invoke_.payload.json_value();
  const json::Node* value = payload && payload->kind == json::Kind::Object ? payload->find(key) : nullptr;
  if (!value) {
    if (!required) return nullptr;
    return std::unexpected(invalid_args(key, fmt::format("command {} missing required key {}", command(), key)));
  }
  if (!required && value->is_null()) return nullptr;
  return value;
}

std::string Call::invalid_args(std::string_view key, std::string_view reason) const {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command(), reason);
}

std::string Call::missing_state(std::string_view state) const {
  return fmt::format("command {} needs {}, which is not registered yet", command(), state);
}

}  // namespace qm::app
