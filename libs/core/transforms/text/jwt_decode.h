#pragma once

#include <string_view>

#include "core/transforms/text/text_result.h"

namespace qm {

// The header and payload of a JSON Web Token (optionally after "Bearer "), as the pretty-printed
// object {"header": …, "payload": …}. The signature is neither decoded nor verified. Fails with
// invalidJwt.
TextResult jwt_decode_text(std::string_view text);

}  // namespace qm
