#include "os/simulated_protect.h"

#include <filesystem>

#include <openssl/evp.h>

#include "base/atomic_file.h"
#include "base/expected_macros.h"
#include "base/random.h"
#include "os/desktop.h"

namespace qm::os {

namespace {

constexpr std::uint8_t kMagic[4] = {'Q', 'M', 'P', '1'};
constexpr std::size_t kNonce = 12;
constexpr std::size_t kTag = 16;

}  // namespace

// The user's secret, made on first use.
std::expected<Bytes, std::uint32_t> SimulatedProtect::user_secret() {
  std::lock_guard lock(secret_mutex_);
  auto dir = desktop_.root() / "users" / desktop_.current_user();
  auto path = dir / "protect.secret";
  if (auto existing = read_file(path); existing && existing->size() == 32) return *existing;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return std::unexpected(kErrorAccessDenied);
  Bytes secret(32);
  fill_random(secret);
  if (!write_file_atomic(path, ByteView(secret))) return std::unexpected(kErrorAccessDenied);
  return secret;
}

std::optional<std::uint32_t> SimulatedProtect::injected_failure() const {
  auto v = failure_.load();
  if (v < 0) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

void SimulatedProtect::set_failure(std::optional<std::uint32_t> error) {
  failure_ = error ? static_cast<std::int64_t>(*error) : -1;
}

std::expected<Bytes, std::uint32_t> SimulatedProtect::crypt_protect_data(ByteView data, ByteView entropy, std::uint32_t) {
  if (auto f = injected_failure()) return std::unexpected(*f);
  QM_ASSIGN_OR_RETURN(auto secret, user_secret());
  Bytes out(sizeof kMagic + kNonce + data.size() + kTag);
  std::copy(std::begin(kMagic), std::end(kMagic), out.begin());
  std::uint8_t* nonce = out.data() + sizeof kMagic;
  fill_random({nonce, kNonce});
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len = 0;
  bool ok =
      ctx && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, secret.data(), nonce) == 1 &&
      (entropy.empty() ||
       EVP_EncryptUpdate(ctx, nullptr, &len, entropy.data(), static_cast<int>(entropy.size())) == 1) &&
      (data.empty() || EVP_EncryptUpdate(ctx, nonce + kNonce, &len, data.data(), static_cast<int>(data.size())) == 1) &&
      EVP_EncryptFinal_ex(ctx, nonce + kNonce + data.size(), &len) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTag, nonce + kNonce + data.size()) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) return std::unexpected(kErrorInvalidData);
  return out;
}

std::expected<Bytes, std::uint32_t> SimulatedProtect::crypt_unprotect_data(ByteView blob, ByteView entropy, std::uint32_t) {
  if (auto f = injected_failure()) return std::unexpected(*f);
  if (blob.size() < sizeof kMagic + kNonce + kTag || !std::equal(std::begin(kMagic), std::end(kMagic), blob.begin()))
    return std::unexpected(kErrorInvalidData);
  QM_ASSIGN_OR_RETURN(auto secret, user_secret());
  const std::uint8_t* nonce = blob.data() + sizeof kMagic;
  std::size_t n = blob.size() - sizeof kMagic - kNonce - kTag;
  Bytes out(n);
  Bytes tag(nonce + kNonce + n, nonce + kNonce + n + kTag);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len = 0;
  bool ok = ctx && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, secret.data(), nonce) == 1 &&
            (entropy.empty() ||
             EVP_DecryptUpdate(ctx, nullptr, &len, entropy.data(), static_cast<int>(entropy.size())) == 1) &&
            (n == 0 || EVP_DecryptUpdate(ctx, out.data(), &len, nonce + kNonce, static_cast<int>(n)) == 1) &&
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTag, tag.data()) == 1 &&
            EVP_DecryptFinal_ex(ctx, out.data() + n, &len) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) return std::unexpected(kErrorInvalidData);
  return out;
}

}  // namespace qm::os
