#include "sync_lan/node_error.h"

namespace qm::sync_lan {

std::string NodeError::text() const {
  switch (kind) {
    case Kind::NotPaired:
      return "the device is not paired";
    case Kind::NotConnected:
      return "the device is not connected";
    case Kind::NoCommonVersion:
      return "the devices share no protocol version";
    case Kind::TimedOut:
      return "the other device took too long";
    case Kind::ConnectionClosed:
      return "the connection closed";
    case Kind::LanOnly:
      return "only possible in the local network";
    case Kind::Busy:
      return "the other device is busy";
    case Kind::EndpointMismatch:
      return "the device's endpoint id does not match its connection";
    case Kind::Unreachable:
      return "the device could not be reached: " + detail;
    case Kind::EndpointFailed:
      return "the network endpoint failed: " + detail;
    case Kind::Session:
      return session.text();
    case Kind::Pairing:
      return pairing.text();
  }
  return "the connection closed";
}

CloseCode close_code_of(const NodeError& error) {
  switch (error.kind) {
    case NodeError::Kind::NotPaired:
      return kCloseNotPaired;
    case NodeError::Kind::NoCommonVersion:
      return kCloseVersion;
    case NodeError::Kind::LanOnly:
      return kCloseLanOnly;
    case NodeError::Kind::EndpointMismatch:
      return kCloseEndpoint;
    default:
      return kCloseFailed;
  }
}

}  // namespace qm::sync_lan
