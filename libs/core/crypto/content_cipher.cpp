#include "core/crypto/content_cipher.h"

#include <climits>

#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "base/random.h"
#include "base/utf8.h"

namespace qm {

namespace {

// One cipher context per thread, reused for every call on that thread: contexts are not safe to
// share, and making one per call costs an allocation each time.
EVP_CIPHER_CTX* thread_context() {
  struct Holder {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~Holder() { EVP_CIPHER_CTX_free(ctx); }
  };
  thread_local Holder holder;
  return holder.ctx;
}

}  // namespace

struct ContentCipher::State {
  MasterKey key;
  EVP_CIPHER* aes = nullptr;

  ~State() { EVP_CIPHER_free(aes); }

  // Opens ciphertext + tag into `out` (as long as the ciphertext); false when the tag does not match.
  bool open(const std::uint8_t* nonce, const std::uint8_t* sealed, std::size_t n, std::uint8_t* out) const {
    EVP_CIPHER_CTX* ctx = thread_context();
    if (!ctx || n > INT_MAX) return false;
    int len = 0;
    std::uint8_t tag[kTagSize];
    std::copy(sealed + n, sealed + n + kTagSize, tag);
    return EVP_DecryptInit_ex2(ctx, aes, key.bytes.data(), nonce, nullptr) == 1 &&
           (n == 0 || EVP_DecryptUpdate(ctx, out, &len, sealed, static_cast<int>(n)) == 1) &&
           EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, tag) == 1 &&
           EVP_DecryptFinal_ex(ctx, out + n, &len) == 1;
  }
};

ContentCipher::ContentCipher(const MasterKey& key) : state_(std::make_unique<State>()) {
  state_->key = key;
  state_->aes = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
}

ContentCipher::~ContentCipher() = default;

std::expected<Bytes, StoreError> ContentCipher::encrypt(ByteView plain) const {
  EVP_CIPHER_CTX* ctx = thread_context();
  if (!ctx || !state_->aes || plain.size() > INT_MAX) return std::unexpected(StoreError::crypto("encryption failed"));
  Bytes out(plain.size() + kOverhead);
  out[0] = kVersion;
  std::uint8_t* nonce = out.data() + 1;
  fill_random({nonce, kNonceSize});
  std::uint8_t* body = nonce + kNonceSize;
  int len = 0;
  bool ok = EVP_EncryptInit_ex2(ctx, state_->aes, state_->key.bytes.data(), nonce, nullptr) == 1 &&
            (plain.empty() || EVP_EncryptUpdate(ctx, body, &len, plain.data(), static_cast<int>(plain.size())) == 1) &&
            EVP_EncryptFinal_ex(ctx, body + plain.size(), &len) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, body + plain.size()) == 1;
  if (!ok) return std::unexpected(StoreError::crypto("encryption failed"));
  return out;
}

namespace {

std::optional<StoreError> check_blob(ByteView blob) {
  if (blob.size() < ContentCipher::kOverhead) return StoreError::crypto("content blob is truncated");
  if (blob[0] != ContentCipher::kVersion)
    return StoreError::crypto(fmt::format("unknown content blob version {}", blob[0]));
  return std::nullopt;
}

}  // namespace

std::expected<Bytes, StoreError> ContentCipher::decrypt(ByteView blob) const {
  if (auto bad = check_blob(blob)) return std::unexpected(*bad);
  std::size_t n = blob.size() - kOverhead;
  Bytes out(n);
  if (!state_->open(blob.data() + 1, blob.data() + 1 + kNonceSize, n, out.data()))
    return std::unexpected(StoreError::crypto("authentication failed"));
  return out;
}

std::expected<std::string, StoreError> ContentCipher::decrypt_text(ByteView blob) const {
  if (auto bad = check_blob(blob)) return std::unexpected(*bad);
  std::size_t n = blob.size() - kOverhead;
  std::string out(n, '\0');
  if (!state_->open(blob.data() + 1, blob.data() + 1 + kNonceSize, n, reinterpret_cast<std::uint8_t*>(out.data())))
    return std::unexpected(StoreError::crypto("authentication failed"));
  if (auto bad = utf8_error(out)) return std::unexpected(StoreError::crypto(*bad));
  return out;
}

std::expected<Bytes, StoreError> ContentCipher::encrypt_text(std::string_view text) const {
  return encrypt(as_bytes(text));
}

ContentCipher::Hash ContentCipher::keyed_hash(ByteView data) const {
  Hash out{};
  unsigned int len = 0;
  static const std::uint8_t kEmpty = 0;
  HMAC(EVP_sha256(), state_->key.bytes.data(), static_cast<int>(state_->key.bytes.size()),
       data.empty() ? &kEmpty : data.data(), data.size(), out.data(), &len);
  return out;
}

}  // namespace qm
