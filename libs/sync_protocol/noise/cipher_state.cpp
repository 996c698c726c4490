#include "sync_protocol/noise/cipher_state.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace qm::noise {

namespace {

// Named by its legacy handle, the cipher is looked up again (under a lock) at every key; the
// handshake sets five keys on each side.
const EVP_CIPHER* chacha20_poly1305() {
  static EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "ChaCha20-Poly1305", nullptr);
  return cipher;
}

}  // namespace

void CipherState::CtxFree::operator()(evp_cipher_ctx_st* ctx) const { EVP_CIPHER_CTX_free(ctx); }

CipherState::CipherState() = default;
CipherState::~CipherState() = default;
CipherState::CipherState(CipherState&& other) noexcept
    : ctx_(std::move(other.ctx_)), has_key_(std::exchange(other.has_key_, false)), nonce_(other.nonce_) {}
CipherState& CipherState::operator=(CipherState&& other) noexcept {
  ctx_ = std::move(other.ctx_);
  has_key_ = std::exchange(other.has_key_, false);
  nonce_ = other.nonce_;
  return *this;
}

std::expected<void, NoiseError> CipherState::initialize_key(const Key& key) {
  // The context keeps the key schedule, so each message only sets its nonce; freeing the context
  // clears the key.
  ctx_.reset(EVP_CIPHER_CTX_new());
  has_key_ = false;
  nonce_ = 0;
  if (!ctx_ || !chacha20_poly1305() ||
      EVP_CipherInit_ex2(ctx_.get(), chacha20_poly1305(), key.data(), nullptr, 1, nullptr) != 1) {
    ctx_.reset();
    return std::unexpected(NoiseError::Internal);
  }
  has_key_ = true;
  return {};
}

std::expected<void, NoiseError> CipherState::run(bool encrypt, ByteView ad, const std::uint8_t* head, ByteView in,
                                                 std::uint8_t* out) {
  if (nonce_ == kLastNonce) return std::unexpected(NoiseError::NonceExhausted);
  std::array<std::uint8_t, 12> iv{};
  for (int i = 0; i < 8; ++i) iv[4 + i] = static_cast<std::uint8_t>(nonce_ >> (8 * i));
  EVP_CIPHER_CTX* ctx = ctx_.get();
  int length = 0;
  if (EVP_CipherInit_ex2(ctx, nullptr, nullptr, iv.data(), encrypt ? 1 : 0, nullptr) != 1) {
    return std::unexpected(NoiseError::Internal);
  }
  if (!ad.empty() && EVP_CipherUpdate(ctx, nullptr, &length, ad.data(), static_cast<int>(ad.size())) != 1) {
    return std::unexpected(NoiseError::Internal);
  }
  if (head) {
    if (EVP_CipherUpdate(ctx, out, &length, head, 1) != 1) return std::unexpected(NoiseError::Internal);
    ++out;
  }
  const std::size_t body = encrypt ? in.size() : in.size() - kTagBytes;
  if (!encrypt) {
    auto* tag = const_cast<std::uint8_t*>(in.data() + body);
    if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_TAG, kTagBytes, tag) != 1) {
      return std::unexpected(NoiseError::Internal);
    }
  }
  if (body > 0 && EVP_CipherUpdate(ctx, out, &length, in.data(), static_cast<int>(body)) != 1) {
    return std::unexpected(encrypt ? NoiseError::Internal : NoiseError::Decrypt);
  }
  if (EVP_CipherFinal_ex(ctx, out + body, &length) != 1) {
    return std::unexpected(encrypt ? NoiseError::Internal : NoiseError::Decrypt);
  }
  if (encrypt && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, kTagBytes, out + body) != 1) {
    return std::unexpected(NoiseError::Internal);
  }
  ++nonce_;
  return {};
}

std::expected<void, NoiseError> CipherState::encrypt_with_ad(ByteView ad, ByteView plaintext, std::uint8_t* out) {
  if (!has_key_) {
    if (!plaintext.empty()) std::memmove(out, plaintext.data(), plaintext.size());
    return {};
  }
  if (plaintext.size() + kTagBytes > kMaxMessageBytes) return std::unexpected(NoiseError::MessageTooLong);
  return run(true, ad, nullptr, plaintext, out);
}

std::expected<void, NoiseError> CipherState::encrypt_with_ad(ByteView ad, std::uint8_t head, ByteView body,
                                                             std::uint8_t* out) {
  if (!has_key_) return std::unexpected(NoiseError::NoKey);
  if (1 + body.size() + kTagBytes > kMaxMessageBytes) return std::unexpected(NoiseError::MessageTooLong);
  return run(true, ad, &head, body, out);
}

std::expected<void, NoiseError> CipherState::decrypt_with_ad(ByteView ad, ByteView ciphertext, std::uint8_t* out) {
  if (!has_key_) {
    if (!ciphertext.empty()) std::memmove(out, ciphertext.data(), ciphertext.size());
    return {};
  }
  if (ciphertext.size() < kTagBytes) return std::unexpected(NoiseError::MessageTooShort);
  if (ciphertext.size() > kMaxMessageBytes) return std::unexpected(NoiseError::MessageTooLong);
  return run(false, ad, nullptr, ciphertext, out);
}

}  // namespace qm::noise
