#pragma once

#include <expected>

// Reads one column (or any step that returns std::expected) into `var`, or ends the calling
// operation with its error: a storage-class mismatch is a database failure, never a silent value.
#define QM_READ(var, expr)                                     \
  auto var##_read = (expr);                                    \
  if (!var##_read) return std::unexpected(var##_read.error()); \
  auto& var = *var##_read
