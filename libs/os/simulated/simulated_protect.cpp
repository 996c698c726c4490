#include "os/simulated/simulated_protect.h"

#include <filesystem>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "base/atomic_file.h"
#include "base/expected_macros.h"
#include "base/private_files.h"
#include "base/random.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_memory.h"
#include "os/simulated/state_folders.h"

namespace qm::os {

namespace {

constexpr std::uint8_t kMagic[4] = {'Q', 'M', 'P', '1'};
constexpr std::size_t kNonce = 12;
constexpr std::size_t kTag = 16;
constexpr std::size_t kOverhead = sizeof kMagic + kNonce + kTag;

// The user's secret while a call holds it; wiped when the call is done with it.
struct HeldSecret {
  Bytes bytes;
  ~HeldSecret() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// AES-256-GCM with the entropy as associated data. `in` and `out` have the same length.
bool seal(const Bytes& key, ByteView entropy, const std::uint8_t* nonce, ByteView in, std::uint8_t* out,
          std::uint8_t* tag) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len = 0;
  bool ok = ctx && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), nonce) == 1 &&
            (entropy.empty() || EVP_EncryptUpdate(ctx, nullptr, &len, entropy.data(), static_cast<int>(entropy.size())) == 1) &&
            (in.empty() || EVP_EncryptUpdate(ctx, out, &len, in.data(), static_cast<int>(in.size())) == 1) &&
            EVP_EncryptFinal_ex(ctx, out + in.size(), &len) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTag, tag) == 1;
  EVP_CIPHER_CTX_free(ctx);
  return ok;
}

bool open_sealed(const Bytes& key, ByteView entropy, const std::uint8_t* nonce, ByteView in, std::uint8_t* out,
                 const std::uint8_t* tag) {
  std::uint8_t tag_copy[kTag];
  std::copy(tag, tag + kTag, tag_copy);
  std::uint8_t none = 0;  // where the final step writes nothing, for an empty output
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len = 0;
  bool ok = ctx && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), nonce) == 1 &&
            (entropy.empty() || EVP_DecryptUpdate(ctx, nullptr, &len, entropy.data(), static_cast<int>(entropy.size())) == 1) &&
            (in.empty() || EVP_DecryptUpdate(ctx, out, &len, in.data(), static_cast<int>(in.size())) == 1) &&
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTag, tag_copy) == 1 &&
            EVP_DecryptFinal_ex(ctx, in.empty() ? &none : out + in.size(), &len) == 1;
  EVP_CIPHER_CTX_free(ctx);
  return ok;
}

}  // namespace

std::filesystem::path SimulatedProtect::user_secret_path() const {
  return user_state_folder(desktop_.root(), desktop_.current_user()) / "protect.secret";
}

// The user's secret, made on first use.
std::expected<Bytes, std::uint32_t> SimulatedProtect::user_secret() {
  std::lock_guard lock(secret_mutex_);
  auto path = user_secret_path();
  auto dir = path.parent_path();
  if (auto existing = read_file(path); existing && existing->size() == 32) return std::move(*existing);
  // The secret opens every wrapped key of the user: no other user may reach its folders (a
  // folder another user made first cannot be made ours, and is refused).
  for (const auto& folder : {desktop_.root(), desktop_.root() / "users", dir})
    if (!create_private_folder(folder)) return std::unexpected(kErrorAccessDenied);
  Bytes secret(32);
  fill_random(secret);
  if (!write_file_atomic(path, ByteView(secret))) {
    OPENSSL_cleanse(secret.data(), secret.size());
    return std::unexpected(kErrorAccessDenied);
  }
  return secret;
}

std::expected<bool, std::error_code> SimulatedProtect::remove_user_secret() {
  std::lock_guard lock(secret_mutex_);
  std::error_code ec;
  const bool removed = std::filesystem::remove(user_secret_path(), ec);
  if (ec) return std::unexpected(ec);
  return removed;
}

std::optional<std::uint32_t> SimulatedProtect::injected_failure() const {
  auto v = failure_.load();
  if (v < 0) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

void SimulatedProtect::set_failure(std::optional<std::uint32_t> error) {
  failure_ = error ? static_cast<std::int64_t>(*error) : -1;
}

std::expected<SystemBuffer, std::uint32_t> SimulatedProtect::crypt_protect_data(ByteView data, ByteView entropy,
                                                                                std::uint32_t flags) {
  last_flags_ = flags;
  if (auto f = injected_failure()) return std::unexpected(*f);
  QM_ASSIGN_OR_RETURN(Bytes secret, user_secret());
  HeldSecret key{std::move(secret)};
  SystemBuffer out = desktop_.memory().allocate(Allocator::kLocal, kOverhead + data.size());
  std::uint8_t* p = out.bytes.data();
  std::copy(std::begin(kMagic), std::end(kMagic), p);
  std::uint8_t* nonce = p + sizeof kMagic;
  fill_random({nonce, kNonce});
  std::uint8_t* sealed = nonce + kNonce;
  if (!seal(key.bytes, entropy, nonce, data, sealed, sealed + data.size())) {
    desktop_.memory().discard(out);
    return std::unexpected(kErrorInvalidData);
  }
  return out;
}

std::expected<SystemBuffer, std::uint32_t> SimulatedProtect::crypt_unprotect_data(ByteView blob, ByteView entropy,
                                                                                  std::uint32_t flags) {
  last_flags_ = flags;
  if (auto f = injected_failure()) return std::unexpected(*f);
  if (blob.size() < kOverhead || !std::equal(std::begin(kMagic), std::end(kMagic), blob.begin()))
    return std::unexpected(kErrorInvalidData);
  QM_ASSIGN_OR_RETURN(Bytes secret, user_secret());
  HeldSecret key{std::move(secret)};
  const std::uint8_t* nonce = blob.data() + sizeof kMagic;
  const std::size_t n = blob.size() - kOverhead;
  ByteView sealed(nonce + kNonce, n);
  SystemBuffer out = desktop_.memory().allocate(Allocator::kLocal, n);
  if (!open_sealed(key.bytes, entropy, nonce, sealed, out.bytes.data(), nonce + kNonce + n)) {
    desktop_.memory().discard(out);
    return std::unexpected(kErrorInvalidData);
  }
  return out;
}

namespace {
// The secret descriptor's part of the seal: what the system binds to data it protects for the
// local user, so these blobs and data protection's never open each other.
constexpr std::string_view kSecretDescriptor = "LOCAL=user";
ByteView descriptor_bytes() {
  return ByteView(reinterpret_cast<const std::uint8_t*>(kSecretDescriptor.data()), kSecretDescriptor.size());
}
}  // namespace

Bytes SimulatedProtect::ncrypt_protect_secret(ByteView data) {
  auto sealed = crypt_protect_data(data, descriptor_bytes(), kCryptProtectUiForbidden);
  if (!sealed) return {};
  Bytes out(sealed->bytes.begin(), sealed->bytes.end());
  local_free(*sealed);
  return out;
}

std::expected<SystemBuffer, std::int32_t> SimulatedProtect::ncrypt_unprotect_secret(ByteView blob,
                                                                                    std::uint32_t flags) {
  auto plain = crypt_unprotect_data(blob, descriptor_bytes(), flags);
  if (plain) return *plain;
  return std::unexpected(plain.error() == kErrorInvalidData ? kNteDecryptionFailure : kNteBadData);
}

void SimulatedProtect::local_free(SystemBuffer buffer) { desktop_.memory().release(buffer, Allocator::kLocal); }

}  // namespace qm::os
