#include "sync_protocol/noise/handshake_state.h"

#include <string_view>

namespace qm::noise {
namespace {

constexpr std::string_view kIkName = "Noise_IK_25519_ChaChaPoly_BLAKE2s";
constexpr std::string_view kXxPsk0Name = "Noise_XXpsk0_25519_ChaChaPoly_BLAKE2s";

}  // namespace

HandshakeState::HandshakeState(Pattern pattern, bool initiator, std::string_view name)
    : symmetric_(name), initiator_(initiator), psk_mode_(pattern == Pattern::XXpsk0) {
  using enum Token;
  if (pattern == Pattern::IK) {
    messages_ = {{E, ES, S, SS}, {E, EE, SE}};
  } else {
    messages_ = {{Psk, E}, {E, EE, S, ES}, {S, SE}};
  }
}

HandshakeState::~HandshakeState() {
  if (psk_) wipe(*psk_);
}

std::expected<HandshakeState, NoiseError> HandshakeState::create(HandshakeSetup setup) {
  const bool ik = setup.pattern == Pattern::IK;
  HandshakeState state(setup.pattern, setup.initiator, ik ? kIkName : kXxPsk0Name);
  state.random_ = std::move(setup.random);
  auto s = setup.local_public ? KeyPair::from_keys(setup.local_private, *setup.local_public)
                              : KeyPair::from_private(setup.local_private);
  if (!s) return std::unexpected(s.error());
  state.s_ = std::move(*s);
  if (!ik) {
    if (!setup.psk) return std::unexpected(NoiseError::MissingKey);
    state.psk_ = setup.psk;
    wipe(*setup.psk);  // the one copy left is the state's, wiped with it
  }
  state.symmetric_.mix_hash(setup.prologue);
  if (ik) {
    // IK's pre-message: the responder's static key, known to the initiator beforehand.
    if (setup.initiator) {
      if (!setup.remote_static) return std::unexpected(NoiseError::MissingKey);
      state.rs_ = setup.remote_static;
      state.symmetric_.mix_hash(*state.rs_);
    } else {
      state.symmetric_.mix_hash(state.s_.public_key());
    }
  }
  return state;
}

std::expected<void, NoiseError> HandshakeState::dh_into_key(const KeyPair& local, const std::optional<Key>& remote) {
  if (!remote || local.empty()) return std::unexpected(NoiseError::MissingKey);
  auto shared = local.dh(*remote);
  if (!shared) return std::unexpected(shared.error());
  auto done = symmetric_.mix_key(*shared);
  wipe(*shared);
  return done;
}

// The tokens both sides process alike: the Diffie-Hellman exchanges, seen from this side, and the
// pre-shared key.
std::expected<void, NoiseError> HandshakeState::mix_exchange(Token token) {
  switch (token) {
    case Token::EE: return dh_into_key(e_, re_);
    case Token::ES: return initiator_ ? dh_into_key(e_, rs_) : dh_into_key(s_, re_);
    case Token::SE: return initiator_ ? dh_into_key(s_, re_) : dh_into_key(e_, rs_);
    case Token::SS: return dh_into_key(s_, rs_);
    case Token::Psk: return symmetric_.mix_key_and_hash(*psk_);
    case Token::E:
    case Token::S: break;
  }
  return std::unexpected(NoiseError::Internal);
}

std::expected<Bytes, NoiseError> HandshakeState::write_message(ByteView payload) {
  if (failed_ || is_finished() || !my_turn()) return std::unexpected(NoiseError::WrongTurn);
  failed_ = true;  // until the message is whole
  Bytes out;
  out.reserve(payload.size() + 128);
  for (Token token : messages_[next_]) {
    std::expected<void, NoiseError> done;
    switch (token) {
      case Token::E: {
        Key e_private{};
        if (!random_ || !random_(e_private)) return std::unexpected(NoiseError::NoRandom);
        auto e = KeyPair::from_private(e_private);
        wipe(e_private);
        if (!e) return std::unexpected(e.error());
        e_ = std::move(*e);
        out.insert(out.end(), e_.public_key().begin(), e_.public_key().end());
        symmetric_.mix_hash(e_.public_key());
        if (psk_mode_) done = symmetric_.mix_key(e_.public_key());
        break;
      }
      case Token::S: done = symmetric_.encrypt_and_hash(s_.public_key(), out); break;
      default: done = mix_exchange(token); break;
    }
    if (!done) return std::unexpected(done.error());
  }
  if (out.size() + payload.size() + (symmetric_.has_key() ? kTagBytes : 0) > kMaxMessageBytes) {
    return std::unexpected(NoiseError::MessageTooLong);
  }
  if (auto done = symmetric_.encrypt_and_hash(payload, out); !done) return std::unexpected(done.error());
  ++next_;
  failed_ = false;
  return out;
}

std::expected<Bytes, NoiseError> HandshakeState::read_message(ByteView message) {
  if (failed_ || is_finished() || my_turn()) return std::unexpected(NoiseError::WrongTurn);
  if (message.size() > kMaxMessageBytes) return std::unexpected(NoiseError::MessageTooLong);
  failed_ = true;
  ByteView rest = message;
  Bytes scratch;
  for (Token token : messages_[next_]) {
    std::expected<void, NoiseError> done;
    switch (token) {
      case Token::E: {
        if (rest.size() < kKeyBytes) return std::unexpected(NoiseError::MessageTooShort);
        Key re{};
        std::copy_n(rest.begin(), kKeyBytes, re.begin());
        rest = rest.subspan(kKeyBytes);
        re_ = re;
        symmetric_.mix_hash(re);
        if (psk_mode_) done = symmetric_.mix_key(re);
        break;
      }
      case Token::S: {
        const std::size_t length = kKeyBytes + (symmetric_.has_key() ? kTagBytes : 0);
        if (rest.size() < length) return std::unexpected(NoiseError::MessageTooShort);
        scratch.clear();
        done = symmetric_.decrypt_and_hash(rest.first(length), scratch);
        if (!done) break;
        Key rs{};
        std::copy_n(scratch.begin(), kKeyBytes, rs.begin());
        rs_ = rs;
        rest = rest.subspan(length);
        break;
      }
      default: done = mix_exchange(token); break;
    }
    if (!done) return std::unexpected(done.error());
  }
  Bytes payload;
  payload.reserve(rest.size());
  if (auto done = symmetric_.decrypt_and_hash(rest, payload); !done) return std::unexpected(done.error());
  ++next_;
  failed_ = false;
  return payload;
}

std::expected<std::pair<CipherState, CipherState>, NoiseError> HandshakeState::split() {
  if (failed_ || !is_finished()) return std::unexpected(NoiseError::NotFinished);
  return symmetric_.split();
}

}  // namespace qm::noise
