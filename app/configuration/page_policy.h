#pragma once

#include <string_view>

namespace qm::app {

// The content-security policy of every page served from the embedded files. Scripts come only
// from the program's own origin, so an inline script never runs; the command channel is no
// connection of the page and stays outside the policy.
inline constexpr std::string_view kPagePolicy =
    "default-src 'self'; img-src 'self' data: blob:; style-src 'self' 'unsafe-inline'; font-src 'self' data:";

// Development builds load the pages from the development server and reach its sockets.
inline constexpr std::string_view kDevelopmentPolicy =
    "default-src 'self'; img-src 'self' data: blob:; style-src 'self' 'unsafe-inline'; font-src 'self' data:; "
    "connect-src 'self' quillmere: ws://localhost:1420 ws://localhost:1421 http://localhost:1420 http://localhost:4747";

}  // namespace qm::app
