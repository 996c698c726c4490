#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

namespace qm {

// A full disk, told as what it is (and the same whichever part of the program meets it): nothing
// is wrong with the data; the program goes on once there is space again.
inline constexpr std::string_view kDiskFullMessage =
    "the disk is full; free some space on the disk of the data folder and try again";

// The system's text for a file error, except that a full disk or an exhausted quota says
// kDiskFullMessage.
std::string io_error_message(const std::error_code& error);

// The error of every store operation, and of the content cipher and the data-folder helpers.
struct StoreError {
  enum class Kind { Database, Io, Crypto, SchemaTooNew, AlreadyPaired };

  Kind kind = Kind::Database;
  std::string message;               // database, io and crypto
  std::int64_t stored_version = 0;   // schema too new
  std::int64_t supported_version = 0;

  static StoreError database(std::string message) { return {Kind::Database, std::move(message)}; }
  static StoreError io(std::string message) { return {Kind::Io, std::move(message)}; }
  static StoreError io(const std::error_code& error) { return io(io_error_message(error)); }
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
