#include "sync_protocol/noise/symmetric_state.h"

#include <algorithm>
#include <array>

namespace qm::noise {
namespace {

// HKDF(ck, ikm) with HMAC-BLAKE2s: two or three outputs of 32 bytes.
struct HkdfOutputs {
  Hash first{};
  Hash second{};
  Hash third{};
  ~HkdfOutputs() {
    wipe(first);
    wipe(second);
    wipe(third);
  }
};

void hkdf(const Hash& chaining_key, ByteView input_key_material, int outputs, HkdfOutputs& out) {
  Hash temp_key = hmac_blake2s(chaining_key, input_key_material);
  const std::uint8_t one = 0x01;
  out.first = hmac_blake2s(temp_key, ByteView(&one, 1));
  std::array<std::uint8_t, kHashBytes + 1> block{};
  std::copy(out.first.begin(), out.first.end(), block.begin());
  block[kHashBytes] = 0x02;
  out.second = hmac_blake2s(temp_key, block);
  if (outputs == 3) {
    std::copy(out.second.begin(), out.second.end(), block.begin());
    block[kHashBytes] = 0x03;
    out.third = hmac_blake2s(temp_key, block);
  }
  wipe(block);
  wipe(temp_key);
}

}  // namespace

SymmetricState::SymmetricState(std::string_view protocol_name) {
  if (protocol_name.size() <= kHashBytes) {
    std::copy(protocol_name.begin(), protocol_name.end(), h_.begin());
  } else {
    h_ = blake2s(as_bytes(protocol_name));
  }
  ck_ = h_;
}

SymmetricState::~SymmetricState() { wipe(ck_); }

std::expected<void, NoiseError> SymmetricState::mix_key(ByteView input_key_material) {
  HkdfOutputs out;
  hkdf(ck_, input_key_material, 2, out);
  ck_ = out.first;
  return cipher_.initialize_key(out.second);
}

void SymmetricState::mix_hash(ByteView data) { h_ = blake2s(h_, data); }

std::expected<void, NoiseError> SymmetricState::mix_key_and_hash(ByteView input_key_material) {
  HkdfOutputs out;
  hkdf(ck_, input_key_material, 3, out);
  ck_ = out.first;
  mix_hash(out.second);
  return cipher_.initialize_key(out.third);
}

std::expected<void, NoiseError> SymmetricState::encrypt_and_hash(ByteView plaintext, Bytes& out) {
  const std::size_t at = out.size();
  out.resize(at + plaintext.size() + (cipher_.has_key() ? kTagBytes : 0));
  if (auto done = cipher_.encrypt_with_ad(h_, plaintext, out.data() + at); !done) return done;
  mix_hash(ByteView(out).subspan(at));
  return {};
}

std::expected<void, NoiseError> SymmetricState::decrypt_and_hash(ByteView ciphertext, Bytes& out) {
  const std::size_t at = out.size();
  if (cipher_.has_key() && ciphertext.size() < kTagBytes) return std::unexpected(NoiseError::MessageTooShort);
  out.resize(at + ciphertext.size() - (cipher_.has_key() ? kTagBytes : 0));
  if (auto done = cipher_.decrypt_with_ad(h_, ciphertext, out.data() + at); !done) {
    out.resize(at);
    return done;
  }
  mix_hash(ciphertext);
  return {};
}

std::expected<std::pair<CipherState, CipherState>, NoiseError> SymmetricState::split() {
  HkdfOutputs out;
  hkdf(ck_, {}, 2, out);
  std::pair<CipherState, CipherState> ciphers;
  if (auto done = ciphers.first.initialize_key(out.first); !done) return std::unexpected(done.error());
  if (auto done = ciphers.second.initialize_key(out.second); !done) return std::unexpected(done.error());
  return ciphers;
}

}  // namespace qm::noise
