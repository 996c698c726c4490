#pragma once

// The peer-to-peer transport over QUIC on UDP: one IPv4 socket per endpoint, driven by the
// runtime's workers (its datagrams and its connections' timers), TLS 1.3 with both sides'
// self-signed Ed25519 certificates, and the remote endpoint id taken from the certificate the
// peer presents. An endpoint bound with a relay keeps a link to it (relay_link.h) and dials
// through it first when the other side names its relay; a connection carried by the relay moves
// to a direct address of the dial once one answers, and its path watch tells of the move.

#include <chrono>
#include <memory>
#include <string>

#include "runtime/runtime.h"
#include "sync_lan/p2p_transport.h"

namespace qm::platform {

// What an endpoint presents in the handshake. Anything but Own is for tests that play a peer
// the transport must turn away.
enum class PresentedCertificate {
  Own,           // the self-signed certificate of the endpoint key
  OtherKeyType,  // a self-signed certificate of a P-256 key
  Chain,         // the endpoint key's certificate under another key's, both presented
};

struct QuicTransportOptions {
  std::string bind_ip = "0.0.0.0";  // "127.0.0.1" keeps the endpoints on loopback
  std::chrono::milliseconds idle_timeout{30'000};
  std::chrono::milliseconds handshake_timeout{10'000};
  PresentedCertificate certificate = PresentedCertificate::Own;
  // Tests: a PEM certificate trusted for relay servers besides the system's trust store.
  std::string relay_trust_file{};
};

// A transport on `runtime`, which must outlive it and every endpoint it binds, and must not be a
// driven one: QUIC's timers follow the machine's clock.
std::unique_ptr<sync_lan::P2pTransport> make_quic_transport(runtime::Runtime& runtime,
                                                            QuicTransportOptions options = {});

}  // namespace qm::platform
