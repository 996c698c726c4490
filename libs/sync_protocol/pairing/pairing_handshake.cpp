#include "sync_protocol/pairing/pairing_handshake.h"

#include <utility>

#include "sync_protocol/protocol_constants.h"

namespace qm::sync_protocol {
namespace {

PairingStep failed(PairingError error) { return {PairingStep::Failed{error}}; }

// A random source that fails while the Noise stage draws its ephemeral key is told as such.
PairingError from_noise(noise::NoiseError error) {
  return error == noise::NoiseError::NoRandom ? PairingError::no_random() : PairingError::noise_failure(error);
}

PairingError from_spake(Spake2Failure failure) {
  return failure == Spake2Failure::NoRandom ? PairingError::no_random() : PairingError::unreadable();
}

// The Noise stage over the SPAKE2 key as pre-shared key; the key is wiped here, and the
// handshake wipes its own copy when it goes.
std::expected<noise::HandshakeState, PairingError> noise_stage(const PairingState& state, bool initiator,
                                                               noise::Key& psk) {
  noise::HandshakeSetup setup{.pattern = noise::Pattern::XXpsk0, .initiator = initiator,
                              .local_private = state.private_key, .prologue = as_bytes(kPairingLabel),
                              .psk = psk, .random = state.random};
  noise::wipe(psk);
  auto handshake = noise::HandshakeState::create(std::move(setup));
  if (!handshake) return std::unexpected(from_noise(handshake.error()));
  return std::move(*handshake);
}

PairingStep joiner_spake(PairingState& state, PairingState::Spake& spake, ByteView message) {
  auto key = spake.spake.finish(message);
  if (!key) return failed(PairingError::unreadable());
  auto handshake = noise_stage(state, true, *key);
  if (!handshake) return failed(handshake.error());
  auto first = handshake->write_message({});
  if (!first) return failed(from_noise(first.error()));
  state.stage = PairingState::Noise{std::move(*handshake)};
  return {PairingStep::Send{std::move(*first)}};
}

PairingStep offerer_spake(PairingState& state, ByteView message) {
  const Bytes password = pairing_password(state.secret);
  auto spake = Spake2::start(password, as_bytes(kPairingLabel), state.random);
  if (!spake) return failed(from_spake(spake.error()));
  auto key = spake->finish(message);
  if (!key) return failed(PairingError::unreadable());
  auto handshake = noise_stage(state, false, *key);
  if (!handshake) return failed(handshake.error());
  state.stage = PairingState::Noise{std::move(*handshake)};
  return {PairingStep::Send{spake->message()}};
}

std::expected<noise::Key, PairingError> peer_key(const noise::HandshakeState& handshake) {
  if (!handshake.remote_static()) return std::unexpected(PairingError::unreadable());
  return *handshake.remote_static();
}

PairingStep noise_step(PairingState& state, PairingState::Noise& stage, ByteView message) {
  noise::HandshakeState& handshake = stage.handshake;
  // With different secrets the pre-shared keys differ and the first read fails: every read
  // failure is told as the code not matching.
  auto payload = handshake.read_message(message);
  if (!payload) return failed(PairingError::code_mismatch());
  if (handshake.is_initiator()) {
    auto peer = decode_device_info(as_text(*payload));
    if (!peer) return failed(PairingError::unreadable());
    auto key = peer_key(handshake);
    if (!key) return failed(key.error());
    auto own = encode_device_info(state.own);
    if (!own) return failed(PairingError::unreadable());
    auto last = handshake.write_message(as_bytes(*own));
    if (!last) return failed(from_noise(last.error()));
    return {PairingStep::FinishedWithReply{std::move(*last), std::move(*peer), *key}};
  }
  if (!handshake.is_finished()) {
    auto own = encode_device_info(state.own);
    if (!own) return failed(PairingError::unreadable());
    auto reply = handshake.write_message(as_bytes(*own));
    if (!reply) return failed(from_noise(reply.error()));
    state.stage = std::move(stage);
    return {PairingStep::Send{std::move(*reply)}};
  }
  auto peer = decode_device_info(as_text(*payload));
  if (!peer) return failed(PairingError::unreadable());
  auto key = peer_key(handshake);
  if (!key) return failed(key.error());
  return {PairingStep::Finished{std::move(*peer), *key}};
}

}  // namespace

PairingState::~PairingState() { noise::wipe(private_key); }

Bytes pairing_password(const PairingSecret& secret) {
  if (const auto* code = std::get_if<PairingSecret::Code>(&secret.form)) return to_bytes("code:" + code->text);
  const auto& link = std::get<PairingSecret::Link>(secret.form);
  Bytes password = to_bytes("link:");
  password.insert(password.end(), link.code.raw.begin(), link.code.raw.end());
  return password;
}

std::expected<JoiningStart, PairingError> start_joining(PairingSecret secret, const noise::Key& private_key,
                                                        DeviceInfo own, noise::RandomSource random) {
  PairingState state;
  state.own = std::move(own);
  state.secret = std::move(secret);
  state.private_key = private_key;
  state.random = std::move(random);
  const Bytes password = pairing_password(state.secret);
  auto spake = Spake2::start(password, as_bytes(kPairingLabel), state.random);
  if (!spake) return std::unexpected(from_spake(spake.error()));
  Bytes message = spake->message();
  state.stage = PairingState::Spake{std::move(*spake)};
  return JoiningStart{std::move(state), std::move(message)};
}

PairingState start_offering(PairingSecret secret, const noise::Key& private_key, DeviceInfo own,
                            noise::RandomSource random) {
  PairingState state;
  state.own = std::move(own);
  state.secret = std::move(secret);
  state.private_key = private_key;
  state.random = std::move(random);
  state.stage = PairingState::AwaitingJoiner{};
  return state;
}

PairingStep pairing_step(PairingState& state, ByteView message) {
  auto stage = std::exchange(state.stage, PairingState::Ended{});
  if (auto* spake = std::get_if<PairingState::Spake>(&stage)) return joiner_spake(state, *spake, message);
  if (std::holds_alternative<PairingState::AwaitingJoiner>(stage)) return offerer_spake(state, message);
  if (auto* noise = std::get_if<PairingState::Noise>(&stage)) return noise_step(state, *noise, message);
  return failed(PairingError::after_end());
}

}  // namespace qm::sync_protocol
