#include "sync_protocol/noise/session_handshake.h"

#include <algorithm>

#include "sync_protocol/protocol_constants.h"

namespace qm::sync_protocol {
namespace {

using Fail = std::unexpected<SessionError>;

noise::HandshakeSetup ik_setup(bool initiator, const StaticKey& local_private, const StaticKey* local_public,
                               noise::RandomSource random) {
  noise::HandshakeSetup setup;
  setup.pattern = noise::Pattern::IK;
  setup.initiator = initiator;
  setup.local_private = local_private;
  if (local_public) setup.local_public = *local_public;
  setup.prologue = as_bytes(kSessionPrologue);
  setup.random = std::move(random);
  return setup;
}

std::expected<Session, SessionError> into_session(noise::HandshakeState& handshake) {
  auto ciphers = handshake.split();
  if (!ciphers) return Fail(SessionError::noise_failure(ciphers.error()));
  Session session;
  if (handshake.is_initiator()) {
    session.send = std::move(ciphers->first);
    session.receive = std::move(ciphers->second);
  } else {
    session.send = std::move(ciphers->second);
    session.receive = std::move(ciphers->first);
  }
  session.peer_key = *handshake.remote_static();
  return session;
}

std::expected<OpenedSession, SessionError> open_ik(const StaticKey& local_private, const StaticKey* local_public,
                                                   const StaticKey& peer_public, const Hello& hello,
                                                   noise::RandomSource random) {
  auto setup = ik_setup(true, local_private, local_public, std::move(random));
  setup.remote_static = peer_public;
  auto handshake = noise::HandshakeState::create(std::move(setup));
  if (!handshake) return Fail(SessionError::noise_failure(handshake.error()));
  auto json = encode_hello(hello);
  if (!json) return Fail(SessionError::unreadable());
  auto message = handshake->write_message(as_bytes(*json));
  if (!message) return Fail(SessionError::noise_failure(message.error()));
  return OpenedSession{PendingSession{std::move(*handshake)}, std::move(*message)};
}

std::expected<AcceptedSession, SessionError> accept_ik(const StaticKey& local_private, const StaticKey* local_public,
                                                       ByteView first_message, const Hello& hello,
                                                       const PairedDevices& paired, std::string_view expected_device_id,
                                                       noise::RandomSource random) {
  auto handshake = noise::HandshakeState::create(ik_setup(false, local_private, local_public, std::move(random)));
  if (!handshake) return Fail(SessionError::noise_failure(handshake.error()));
  auto payload = handshake->read_message(first_message);
  if (!payload) return Fail(SessionError::broken());
  if (!handshake->remote_static()) return Fail(SessionError::unreadable());
  // Who the peer is comes before anything it says: an unpaired key's hello is never read.
  auto device = paired.device_for_key(*handshake->remote_static());
  if (!device || *device != expected_device_id) return Fail(SessionError::not_paired());
  auto peer = decode_hello(as_text(*payload));
  if (!peer) return Fail(SessionError::unreadable());
  auto json = encode_hello(hello);
  if (!json) return Fail(SessionError::unreadable());
  auto reply = handshake->write_message(as_bytes(*json));
  if (!reply) return Fail(SessionError::noise_failure(reply.error()));
  QM_ASSIGN_OR_RETURN(Session session, into_session(*handshake));
  return AcceptedSession{std::move(session), std::move(*reply), std::move(*peer)};
}

}  // namespace

std::expected<OpenedSession, SessionError> open_session(const StaticKey& local_private, const StaticKey& peer_public,
                                                        const Hello& hello, noise::RandomSource random) {
  return open_ik(local_private, nullptr, peer_public, hello, std::move(random));
}

std::expected<OpenedSession, SessionError> open_session(LocalStatic local, const StaticKey& peer_public,
                                                        const Hello& hello, noise::RandomSource random) {
  return open_ik(local.private_key, &local.public_key, peer_public, hello, std::move(random));
}

std::expected<FinishedSession, SessionError> finish_session_open(PendingSession pending, ByteView reply) {
  noise::HandshakeState& handshake = pending.handshake;
  auto payload = handshake.read_message(reply);
  if (!payload) return Fail(SessionError::broken());
  auto peer = decode_hello(as_text(*payload));
  if (!peer || !handshake.remote_static()) return Fail(SessionError::unreadable());
  QM_ASSIGN_OR_RETURN(Session session, into_session(handshake));
  return FinishedSession{std::move(session), std::move(*peer)};
}

std::expected<AcceptedSession, SessionError> accept_session(const StaticKey& local_private, ByteView first_message,
                                                            const Hello& hello, const PairedDevices& paired,
                                                            std::string_view expected_device_id,
                                                            noise::RandomSource random) {
  return accept_ik(local_private, nullptr, first_message, hello, paired, expected_device_id, std::move(random));
}

std::expected<AcceptedSession, SessionError> accept_session(LocalStatic local, ByteView first_message,
                                                            const Hello& hello, const PairedDevices& paired,
                                                            std::string_view expected_device_id,
                                                            noise::RandomSource random) {
  return accept_ik(local.private_key, &local.public_key, first_message, hello, paired, expected_device_id,
                   std::move(random));
}

std::optional<std::uint16_t> agree_protocol_version(const Hello& peer) {
  const std::uint16_t agreed = std::min(peer.protocol, kProtocolVersion);
  const std::uint16_t floor = std::max(peer.min_protocol, kMinProtocolVersion);
  if (agreed < floor) return std::nullopt;
  return agreed;
}

}  // namespace qm::sync_protocol
