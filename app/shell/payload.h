#pragma once

#include "base/bytes.h"
#include "base/json/node.h"

namespace qm::app {

// The body of an invoke: a JSON value as it was read (for every command of this program an object
// of named arguments), or raw bytes when the page sent a binary body.
class Payload {
 public:
  Payload() = default;  // JSON null
  static Payload json(json::Node value);
  static Payload bytes(Bytes data);

  bool is_bytes() const { return is_bytes_; }
  // The JSON value, or null for a bytes payload.
  const json::Node* json_value() const { return is_bytes_ ? nullptr : &json_; }
  const Bytes& byte_data() const { return bytes_; }

 private:
  json::Node json_;
  Bytes bytes_;
  bool is_bytes_ = false;
};

}  // namespace qm::app
