#include "app/shell/payload.h"

namespace qm::app {

Payload Payload::json(json::Node value) {
  Payload p;
  p.json_ = std::move(value);
  return p;
}

Payload Payload::bytes(Bytes data) {
  Payload p;
  p.is_bytes_ = true;
  p.bytes_ = std::move(data);
  return p;
}

}  // namespace qm::app
