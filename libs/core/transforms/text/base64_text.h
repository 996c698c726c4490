#pragma once

#include <string_view>

#include "core/transforms/text/text_result.h"

namespace qm {

// The text's UTF-8 bytes in standard Base64 with padding.
std::string base64_encode_text(std::string_view text);

// Base64 read leniently: white space anywhere is dropped, the URL alphabet ("-", "_") is taken
// too, padding may be missing or too long. The bytes must be UTF-8. Fails with invalidBase64.
TextResult base64_decode_text(std::string_view text);

}  // namespace qm
