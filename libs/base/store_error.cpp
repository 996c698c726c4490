#include "base/store_error.h"

#include <fmt/format.h>

namespace qm {

std::string StoreError::text() const {
  switch (kind) {
    case Kind::Database: return "database: " + message;
    case Kind::Io: return "io: " + message;
    case Kind::Crypto: return "crypto: " + message;
    case Kind::SchemaTooNew:
      return fmt::format("schema version {} is newer than supported {}", stored_version, supported_version);
    case Kind::AlreadyPaired: return "this device is already paired; unpair it first";
  }
  return message;
}

}  // namespace qm
