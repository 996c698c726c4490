#include "app/shell/payload.h"

#include <nlohmann/json.hpp>

namespace qm::app {

Payload::Payload() : json_(std::make_unique<json::Json>()) {}
Payload::~Payload() = default;
Payload::Payload(Payload&&) noexcept = default;
Payload& Payload::operator=(Payload&&) noexcept = default;

Payload Payload::json(json::Json value) {
  Payload p;
  *p.json_ = std::move(value);
  return p;
}

Payload Payload::bytes(Bytes data) {
  Payload p;
  p.json_.reset();
  p.is_bytes_ = true;
  p.bytes_ = std::move(data);
  return p;
}

}  // namespace qm::app
