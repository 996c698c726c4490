#pragma once

// The TLS side of the QUIC transport: each endpoint presents a self-signed Ed25519 certificate
// of its endpoint key, both sides ask for the other's, and a peer is known by the key of the one
// certificate it presents. The library's types stay in the source.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/quic_transport/quic_transport.h"
#include "sync_lan/p2p_transport.h"

struct gnutls_session_int;

namespace qm::platform {

class TlsIdentity;

// What the verify callback of a session concluded about the peer's certificate.
struct PeerCertificate {
  std::optional<sync_lan::EndpointId> key;  // set once a certificate passed
  std::string failure;                      // why one did not
};

// The certificate credentials of an endpoint; `form` is Own except for tests that play a peer
// presenting something else.
std::expected<std::shared_ptr<TlsIdentity>, std::string> make_tls_identity(const sync_lan::EndpointSecret& secret,
                                                                           PresentedCertificate form);

// Makes a TLS 1.3 session for one QUIC connection: the identity's certificate, the peer's
// certificate required, the protocol ids offered (client) or accepted (server), and `app_data`
// (an ngtcp2_crypto_conn_ref) as the session's pointer. `peer` must outlive the session.
std::expected<gnutls_session_int*, std::string> make_tls_session(const std::shared_ptr<TlsIdentity>& identity,
                                                                 bool server, const std::vector<std::string>& alpns,
                                                                 void* app_data, PeerCertificate* peer);
void delete_tls_session(gnutls_session_int* session);
// The protocol id the handshake settled on; empty before.
std::string negotiated_alpn(gnutls_session_int* session);

}  // namespace qm::platform
