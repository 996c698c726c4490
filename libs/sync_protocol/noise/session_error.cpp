#include "sync_protocol/noise/session_error.h"

#include <fmt/format.h>

#include "sync_protocol/noise/session_transport.h"

namespace qm::sync_protocol {

std::string SessionError::text() const {
  switch (kind) {
    case Kind::NotPaired: return "the device is not paired with this one";
    case Kind::Unreadable: return "a message could not be read";
    case Kind::TooLarge: return fmt::format("a message of {} bytes is over the limit of {}", size, kMaxMessageBytes);
    case Kind::Broken: return "the session is broken";
    case Kind::NoiseFailure: return std::string(noise::describe(noise));
  }
  return "the session is broken";
}

}  // namespace qm::sync_protocol
