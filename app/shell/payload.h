#pragma once

#include <memory>

#include "base/bytes.h"
#include "base/json/json_fwd.h"

namespace qm::app {

// The body of an invoke: a JSON value (for every command of this program an object of named
// arguments), or raw bytes when the page sent a binary body.
class Payload {
 public:
  Payload();  // JSON null
  static Payload json(json::Json value);
  static Payload bytes(Bytes data);
  ~Payload();
  Payload(Payload&&) noexcept;
  Payload& operator=(Payload&&) noexcept;

  bool is_bytes() const { return is_bytes_; }
  // The JSON value, or null for a bytes payload.
  const json::Json* json_value() const { return json_.get(); }
  const Bytes& byte_data() const { return bytes_; }

 private:
  std::unique_ptr<json::Json> json_;
  Bytes bytes_;
  bool is_bytes_ = false;
};

}  // namespace qm::app
