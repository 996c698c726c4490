#pragma once

#include "sync_protocol/noise/session_handshake.h"

namespace qm::sync_protocol::testing {

// Two ends of one session, made by the real handshake: `a` opened it, `b` accepted it.
struct SessionPair {
  Session a;
  Session b;
};
SessionPair open_session_pair();

}  // namespace qm::sync_protocol::testing
