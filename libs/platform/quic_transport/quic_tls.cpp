#include "platform/quic_transport/quic_tls.h"

#include <gnutls/abstract.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <ngtcp2/ngtcp2_crypto_gnutls.h>
#include <sodium.h>

#include <array>
#include <ctime>

#include <fmt/format.h>

namespace qm::platform {

namespace {

// TLS 1.3 alone, without the middlebox compatibility mode QUIC forbids; Ed25519 signatures.
constexpr const char* kPriorities =
    "NORMAL:-VERS-ALL:+VERS-TLS1.3:+SIGN-EDDSA-ED25519:%DISABLE_TLS13_COMPAT_MODE";

std::string tls_error(const char* what, int code) { return fmt::format("{}: {}", what, gnutls_strerror(code)); }

struct Crt {
  gnutls_x509_crt_t crt = nullptr;
  Crt() { gnutls_x509_crt_init(&crt); }
  ~Crt() { gnutls_x509_crt_deinit(crt); }
  Crt(const Crt&) = delete;
  Crt& operator=(const Crt&) = delete;
};

struct Key {
  gnutls_x509_privkey_t key = nullptr;
  Key() { gnutls_x509_privkey_init(&key); }
  ~Key() { gnutls_x509_privkey_deinit(key); }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
};

std::expected<void, std::string> import_ed25519(Key& key, const std::array<std::uint8_t, 32>& seed) {
  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> public_key{};
  std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> signing{};
  crypto_sign_seed_keypair(public_key.data(), signing.data(), seed.data());
  sodium_memzero(signing.data(), signing.size());
  const gnutls_datum_t x{public_key.data(), static_cast<unsigned>(public_key.size())};
  const gnutls_datum_t k{const_cast<std::uint8_t*>(seed.data()), static_cast<unsigned>(seed.size())};
  const int rv = gnutls_x509_privkey_import_ecc_raw(key.key, GNUTLS_ECC_CURVE_ED25519, &x, nullptr, &k);
  if (rv < 0) return std::unexpected(tls_error("the endpoint key could not be imported", rv));
  return {};
}

// A certificate of `key`, signed by `issuer_key` under `issuer` (itself when null). It names no
// one: the peer is known by its key alone.
std::expected<void, std::string> make_certificate(Crt& cert, Key& key, Crt* issuer, Key& issuer_key, bool ca,
                                                  std::string_view name = "quillmere endpoint") {
  std::array<std::uint8_t, 16> serial{};
  randombytes_buf(serial.data(), serial.size());
  serial[0] &= 0x7f;
  const std::time_t now = std::time(nullptr);
  int rv = gnutls_x509_crt_set_version(cert.crt, 3);
  if (rv >= 0) rv = gnutls_x509_crt_set_serial(cert.crt, serial.data(), serial.size());
  if (rv >= 0) rv = gnutls_x509_crt_set_activation_time(cert.crt, now - 24 * 3600);
  if (rv >= 0) rv = gnutls_x509_crt_set_expiration_time(cert.crt, now + 20L * 365 * 24 * 3600);
  if (rv >= 0) rv = gnutls_x509_crt_set_dn_by_oid(cert.crt, GNUTLS_OID_X520_COMMON_NAME, 0, name.data(),
                                                   static_cast<unsigned>(name.size()));
  if (rv >= 0) rv = gnutls_x509_crt_set_key(cert.crt, key.key);
  if (rv >= 0) rv = gnutls_x509_crt_set_basic_constraints(cert.crt, ca ? 1 : 0, -1);
  if (rv >= 0) rv = gnutls_x509_crt_sign2(cert.crt, issuer ? issuer->crt : cert.crt, issuer_key.key, GNUTLS_DIG_SHA512, 0);
  if (rv < 0) return std::unexpected(tls_error("the certificate could not be made", rv));
  return {};
}

// Accepts exactly one certificate, self-signed, of an Ed25519 key; its key becomes the remote
// endpoint id. Anything else fails the handshake.
int verify_peer(gnutls_session_t session) {
  auto* peer = static_cast<PeerCertificate*>(gnutls_transport_get_ptr(session));
  if (!peer) return GNUTLS_E_CERTIFICATE_ERROR;
  unsigned count = 0;
  const gnutls_datum_t* certs = gnutls_certificate_get_peers(session, &count);
  if (!certs || count == 0) {
    peer->failure = "the peer presented no certificate";
    return GNUTLS_E_CERTIFICATE_ERROR;
  }
  if (count != 1) {
    peer->failure = "the peer presented a certificate chain";
    return GNUTLS_E_CERTIFICATE_ERROR;
  }
  Crt cert;
  if (gnutls_x509_crt_import(cert.crt, &certs[0], GNUTLS_X509_FMT_DER) < 0) {
    peer->failure = "the peer's certificate does not parse";
    return GNUTLS_E_CERTIFICATE_ERROR;
  }
  if (gnutls_x509_crt_get_pk_algorithm(cert.crt, nullptr) != GNUTLS_PK_EDDSA_ED25519) {
    peer->failure = "the peer's certificate is not of an Ed25519 key";
    return GNUTLS_E_CERTIFICATE_ERROR;
  }
  // Signed by its own key: trusted as its own issuer, not merely for being in the list.
  unsigned status = 0;
  const unsigned flags = GNUTLS_VERIFY_DO_NOT_ALLOW_SAME | GNUTLS_VERIFY_DISABLE_TIME_CHECKS |
                         GNUTLS_VERIFY_DISABLE_TRUSTED_TIME_CHECKS;
  if (gnutls_x509_crt_check_issuer(cert.crt, cert.crt) == 0 ||
      gnutls_x509_crt_verify(cert.crt, &cert.crt, 1, flags, &status) < 0 || status != 0) {
    peer->failure = "the peer's certificate is not self-signed";
    return GNUTLS_E_CERTIFICATE_ERROR;
  }
  gnutls_ecc_curve_t curve{};
  gnutls_datum_t x{};
  if (gnutls_x509_crt_get_pk_ecc_raw(cert.crt, &curve, &x, nullptr) < 0) {
    peer->failure = "the peer's certificate key cannot be read";
    return GNUTLS_E_CERTIFICATE_ERROR;
  }
  const bool ok = curve == GNUTLS_ECC_CURVE_ED25519 && x.size == 32;
  if (ok) {
    sync_lan::EndpointId id;
    std::copy(x.data, x.data + 32, id.key.begin());
    peer->key = id;
  } else {
    peer->failure = "the peer's certificate key is not an Ed25519 key";
  }
  gnutls_free(x.data);
  return ok ? 0 : GNUTLS_E_CERTIFICATE_ERROR;
}

}  // namespace

class TlsIdentity {
 public:
  TlsIdentity() { gnutls_certificate_allocate_credentials(&credentials); }
  ~TlsIdentity() { gnutls_certificate_free_credentials(credentials); }
  TlsIdentity(const TlsIdentity&) = delete;
  TlsIdentity& operator=(const TlsIdentity&) = delete;

  gnutls_certificate_credentials_t credentials = nullptr;
};

std::expected<std::shared_ptr<TlsIdentity>, std::string> make_tls_identity(const sync_lan::EndpointSecret& secret,
                                                                           PresentedCertificate form) {
  if (sodium_init() < 0) return std::unexpected(std::string("libsodium could not start"));
  auto identity = std::make_shared<TlsIdentity>();
  Key key;
  Crt cert;
  int rv = 0;
  if (form == PresentedCertificate::OtherKeyType) {
    rv = gnutls_x509_privkey_generate(key.key, GNUTLS_PK_ECDSA, GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP256R1), 0);
    if (rv < 0) return std::unexpected(tls_error("the key could not be made", rv));
  } else {
    if (auto imported = import_ed25519(key, secret); !imported) return std::unexpected(imported.error());
  }
  if (form == PresentedCertificate::Chain) {
    // The endpoint's certificate under an issuer of another key, itself under a root: the leaf
    // and the issuer are presented (a self-signed root would be left out of what is sent).
    Key root_key;
    Crt root;
    Key issuer_key;
    Crt issuer;
    for (auto* made_key : {&root_key, &issuer_key}) {
      std::array<std::uint8_t, 32> seed{};
      randombytes_buf(seed.data(), seed.size());
      if (auto imported = import_ed25519(*made_key, seed); !imported) return std::unexpected(imported.error());
    }
    if (auto made = make_certificate(root, root_key, nullptr, root_key, true, "root"); !made) return std::unexpected(made.error());
    if (auto made = make_certificate(issuer, issuer_key, &root, root_key, true, "issuer"); !made)
      return std::unexpected(made.error());
    if (auto made = make_certificate(cert, key, &issuer, issuer_key, false); !made) return std::unexpected(made.error());
    std::array<gnutls_x509_crt_t, 2> chain{cert.crt, issuer.crt};
    rv = gnutls_certificate_set_x509_key(identity->credentials, chain.data(), 2, key.key);
  } else {
    if (auto made = make_certificate(cert, key, nullptr, key, true); !made) return std::unexpected(made.error());
    rv = gnutls_certificate_set_x509_key(identity->credentials, &cert.crt, 1, key.key);
  }
  if (rv < 0) return std::unexpected(tls_error("the certificate could not be set", rv));
  gnutls_certificate_set_verify_function(identity->credentials, verify_peer);
  return identity;
}

std::expected<gnutls_session_int*, std::string> make_tls_session(const std::shared_ptr<TlsIdentity>& identity,
                                                                 bool server, const std::vector<std::string>& alpns,
                                                                 void* app_data, PeerCertificate* peer) {
  gnutls_session_t session = nullptr;
  int rv = gnutls_init(&session, (server ? GNUTLS_SERVER : GNUTLS_CLIENT) | GNUTLS_NO_END_OF_EARLY_DATA);
  if (rv < 0) return std::unexpected(tls_error("the TLS session could not be made", rv));
  auto fail = [session](const char* what, int code) {
    gnutls_deinit(session);
    return std::unexpected(tls_error(what, code));
  };
  rv = gnutls_priority_set_direct(session, kPriorities, nullptr);
  if (rv < 0) return fail("the TLS priorities were refused", rv);
  rv = server ? ngtcp2_crypto_gnutls_configure_server_session(session)
              : ngtcp2_crypto_gnutls_configure_client_session(session);
  if (rv != 0) return fail("the TLS session could not be set up for QUIC", GNUTLS_E_INTERNAL_ERROR);
  gnutls_session_set_ptr(session, app_data);
  gnutls_transport_set_ptr(session, peer);
  rv = gnutls_credentials_set(session, GNUTLS_CRD_CERTIFICATE, identity->credentials);
  if (rv < 0) return fail("the certificate could not be set", rv);
  if (server) gnutls_certificate_server_set_request(session, GNUTLS_CERT_REQUIRE);
  std::vector<gnutls_datum_t> protocols;
  for (const auto& alpn : alpns)
    protocols.push_back({reinterpret_cast<unsigned char*>(const_cast<char*>(alpn.data())),
                         static_cast<unsigned>(alpn.size())});
  rv = gnutls_alpn_set_protocols(session, protocols.data(), static_cast<unsigned>(protocols.size()),
                                 GNUTLS_ALPN_MANDATORY);
  if (rv < 0) return fail("the protocol ids could not be set", rv);
  return session;
}

void delete_tls_session(gnutls_session_int* session) {
  if (session) gnutls_deinit(session);
}

std::string negotiated_alpn(gnutls_session_int* session) {
  gnutls_datum_t selected{};
  if (gnutls_alpn_get_selected_protocol(session, &selected) < 0) return {};
  return std::string(reinterpret_cast<const char*>(selected.data), selected.size);
}

}  // namespace qm::platform
