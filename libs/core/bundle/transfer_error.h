#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qm {

// The fewest Unicode scalar values a password of a new export may have.
inline constexpr std::size_t kMinExportPasswordLength = 8;

// The one error of export and import.
struct TransferError {
  enum class Kind : std::uint8_t {
    NotAnExport,       // not an export file, or not one this version can read
    TooNew,            // made by a newer version
    WrongPassword,     // the sealed content does not open: a wrong password or a changed file
    PasswordTooShort,  // a new export's password is shorter than the minimum
    Unreadable,        // opened but no readable bundle, or a step of writing failed
  };
  Kind kind = Kind::NotAnExport;
  std::string detail;  // what Unreadable carries

  bool operator==(const TransferError&) const = default;
};

// The display text: "not a Quillmere export file", "the file was made by a newer Quillmere",
// "the password is wrong, or the file was changed", "the password is shorter than 8 characters",
// "the file's content cannot be read: {detail}".
std::string export_error_text(const TransferError& error);

}  // namespace qm
