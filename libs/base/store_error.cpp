#include "base/store_error.h"

#include <cerrno>

#include <fmt/format.h>

namespace qm {

std::string io_error_message(const std::error_code& error) {
  if (error == std::errc::no_space_on_device || error == std::error_code(EDQUOT, std::generic_category()) ||
      error == std::error_code(EDQUOT, std::system_category())) {
    return std::string(kDiskFullMessage);
  }
  return error.message();
}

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
