#pragma once

// The sync node's failures and the close codes that carry them to the other device, so that
// both devices show the same cause.

#include <cstdint>
#include <string>
#include <string_view>

#include "sync_protocol/noise/session_error.h"
#include "sync_protocol/pairing/pairing_error.h"

namespace qm::sync_lan {

struct NodeError {
  enum class Kind {
    NotPaired,
    NotConnected,
    NoCommonVersion,
    TimedOut,
    ConnectionClosed,
    LanOnly,
    Busy,
    EndpointMismatch,
    Unreachable,     // `detail`: why
    EndpointFailed,  // `detail`: the transport's text
    Session,         // `session`
    Pairing,         // `pairing`
  };
  Kind kind = Kind::ConnectionClosed;
  std::string detail;
  sync_protocol::SessionError session;
  sync_protocol::PairingError pairing;

  static NodeError of(Kind kind, std::string detail = {}) { return {kind, std::move(detail), {}, {}}; }
  static NodeError of(sync_protocol::SessionError error) { return {Kind::Session, {}, error, {}}; }
  static NodeError of(sync_protocol::PairingError error) { return {Kind::Pairing, {}, {}, error}; }
  std::string text() const;
  bool operator==(const NodeError&) const = default;
};

// An application close code and the reason sent with it.
struct CloseCode {
  std::uint64_t code = 0;
  std::string_view reason;
  bool operator==(const CloseCode&) const = default;
};

// An ordinary end: a finished pairing, a replaced or ended session.
inline constexpr CloseCode kClosedNormally{0, ""};
inline constexpr CloseCode kCloseNotPaired{1, "not paired"};
inline constexpr CloseCode kCloseVersion{2, "version"};
inline constexpr CloseCode kCloseLanOnly{3, "lan only"};
inline constexpr CloseCode kCloseEndpoint{4, "endpoint"};
inline constexpr CloseCode kCloseFailed{5, "failed"};
// A session writer's queue the other device never drained.
inline constexpr CloseCode kCloseNotReading{0, "not reading"};

// The code a connection given up on with `error` is closed with: 1 to 4 for the failures the
// other device reports by name, 5 "failed" for any other.
CloseCode close_code_of(const NodeError& error);

}  // namespace qm::sync_lan
