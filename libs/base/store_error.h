#pragma once

#include <cstdint>
#include <string>
#include <system_error>

namespace qm {

// The error of every store operation, and of the content cipher and the data-folder helpers.
struct StoreError {
  enum class Kind { Database, Io, Crypto, SchemaTooNew, AlreadyPaired };

  Kind kind = Kind::Database;
  std::string message;               // database, io and crypto
  std::int64_t stored_version = 0;   // schema too new
  std::int64_t supported_version = 0;

  static StoreError database(std::string message) { return {Kind::Database, std::move(message)}; }
  static StoreError io(std::string message) { return {Kind::Io, std::move(message)}; }
  static StoreError io(const std::error_code& error) { return io(error.message()); }
  static StoreError crypto(std::string message) { return {Kind::Crypto, std::move(message)}; }
  static StoreError schema_too_new(std::int64_t stored, std::int64_t supported) {
    return {Kind::SchemaTooNew, {}, stored, supported};
  }
  static StoreError already_paired() { return {Kind::AlreadyPaired, {}}; }

  // "database: {}", "io: {}", "crypto: {}", "schema version {} is newer than supported {}",
  // "this device is already paired; unpair it first".
  std::string text() const;
};

}  // namespace qm
