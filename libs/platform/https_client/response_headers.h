#pragma once

// What the client reads of a response's header lines, one line at a time as libcurl hands them
// over (each with its line end, the status line first): outside bytes, so every line is taken.

#include <string_view>

#include "platform/https_client/https_client.h"

namespace qm::platform {

// A status line starts the head anew (an interim response's headers count for nothing); a
// Location is kept without surrounding white space, a Content-Length only when it is a plain
// decimal number within 64 bits. Every other line is passed over.
void take_response_header(HttpsHead& head, std::string_view line);

}  // namespace qm::platform
