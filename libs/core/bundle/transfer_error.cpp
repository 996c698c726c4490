#include "core/bundle/transfer_error.h"

#include <fmt/format.h>

namespace qm {

std::string export_error_text(const TransferError& error) {
  switch (error.kind) {
    case TransferError::Kind::NotAnExport: return "not a Quillmere export file";
    case TransferError::Kind::TooNew: return "the file was made by a newer Quillmere";
    case TransferError::Kind::WrongPassword: return "the password is wrong, or the file was changed";
    case TransferError::Kind::PasswordTooShort:
      return fmt::format("the password is shorter than {} characters", kMinExportPasswordLength);
    case TransferError::Kind::Unreadable: return fmt::format("the file's content cannot be read: {}", error.detail);
  }
  return "not a Quillmere export file";
}

}  // namespace qm
