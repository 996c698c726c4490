#include "core/bundle/export_file.h"

#include <argon2.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <limits>
#include <memory>

#include "base/expected_macros.h"
#include "base/random.h"
#include "core/bundle/bundle_json.h"

namespace qm {

namespace {

constexpr std::uint8_t kKdfArgon2id = 1;
constexpr std::uint8_t kNewestVersion = 2;
constexpr std::uint32_t kMaxMemoryKib = 1048576;
constexpr std::uint32_t kMaxPasses = 16;
constexpr std::uint32_t kMaxLanes = 16;
// GCM's limit on one message's plaintext: 2^36 - 32 bytes.
constexpr std::uint64_t kMaxSealedPlaintext = (std::uint64_t{1} << 36) - 32;
// EVP takes lengths as int: a large bundle goes through in pieces.
constexpr std::size_t kPiece = std::size_t{1} << 30;

constexpr std::size_t kVersionAt = 9;
constexpr std::size_t kKdfAt = 10;
constexpr std::size_t kMemoryAt = 11;
constexpr std::size_t kPassesAt = 15;
constexpr std::size_t kLanesAt = 19;
constexpr std::size_t kSaltAt = 23;
constexpr std::size_t kNonceAt = 39;

struct KeyWipe {
  ExportKey& key;
  ~KeyWipe() { OPENSSL_cleanse(key.data(), key.size()); }
};

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

void put_u32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t get_u32(ByteView content, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | content[at + static_cast<std::size_t>(i)];
  return value;
}

bool has_field_targets(const Bundle& bundle) {
  return std::ranges::any_of(bundle.clips, [](const BundleClip& clip) {
    return std::ranges::any_of(clip.assignments, [](const BundleAssignment& a) { return a.target.field() != nullptr; });
  });
}

// The bytes through the cipher's update step in pieces EVP's int lengths can carry.
template <typename Update>
bool update_in_pieces(EVP_CIPHER_CTX* ctx, Update update, const std::uint8_t* in, std::uint8_t* out, std::size_t size) {
  for (std::size_t done = 0; done < size;) {
    const std::size_t piece = std::min(kPiece, size - done);
    int written = 0;
    if (update(ctx, out + done, &written, in + done, static_cast<int>(piece)) != 1) return false;
    done += piece;
  }
  return true;
}

// Seals `plain` into `out` (as long as `plain`) and writes the tag after it.
bool seal(const ExportKey& key, ByteView nonce, ByteView header, std::string_view plain, std::uint8_t* out) {
  CipherContext ctx(EVP_CIPHER_CTX_new());
  int written = 0;
  const auto* in = reinterpret_cast<const std::uint8_t*>(plain.data());
  return ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) == 1 &&
         EVP_EncryptUpdate(ctx.get(), nullptr, &written, header.data(), static_cast<int>(header.size())) == 1 &&
         update_in_pieces(ctx.get(), EVP_EncryptUpdate, in, out, plain.size()) &&
         EVP_EncryptFinal_ex(ctx.get(), out + plain.size(), &written) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kExportTagSize), out + plain.size()) == 1;
}

TransferError error(TransferError::Kind kind, std::string detail = {}) { return TransferError{kind, std::move(detail)}; }

}  // namespace

std::size_t password_scalar_count(std::string_view password) {
  return static_cast<std::size_t>(std::ranges::count_if(password, [](char c) {
    const auto byte = static_cast<std::uint8_t>(c);
    return byte < 0x80 || byte > 0xBF;
  }));
}

std::expected<ExportKey, std::string> derive_export_key(std::string_view password, ByteView salt,
                                                        const ExportCosts& costs) {
  ExportKey key{};
  const int result = argon2id_hash_raw(costs.passes, costs.memory_kib, costs.lanes, password.data(), password.size(),
                                       salt.data(), salt.size(), key.data(), key.size());
  if (result != ARGON2_OK) return std::unexpected(std::string(argon2_error_message(result)));
  return key;
}

std::optional<Bytes> export_bundle_decrypt(const ExportKey& key, ByteView nonce, ByteView sealed, ByteView header) {
  if (sealed.size() < kExportTagSize || nonce.size() != kExportNonceSize) return std::nullopt;
  const std::size_t size = sealed.size() - kExportTagSize;
  std::array<std::uint8_t, kExportTagSize> tag{};
  std::copy_n(sealed.data() + size, kExportTagSize, tag.data());
  Bytes plain(size);
  std::uint8_t none = 0;  // where the final step writes nothing, for an empty output
  CipherContext ctx(EVP_CIPHER_CTX_new());
  int written = 0;
  const bool opened =
      ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) == 1 &&
      EVP_DecryptUpdate(ctx.get(), nullptr, &written, header.data(), static_cast<int>(header.size())) == 1 &&
      update_in_pieces(ctx.get(), EVP_DecryptUpdate, sealed.data(), plain.data(), size) &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tag.size()), tag.data()) == 1 &&
      EVP_DecryptFinal_ex(ctx.get(), size == 0 ? &none : plain.data() + size, &written) == 1;
  if (!opened) {
    OPENSSL_cleanse(plain.data(), plain.size());
    return std::nullopt;
  }
  return plain;
}

std::expected<Bytes, TransferError> export_bundle_write(const Bundle& bundle, std::string_view password,
                                                        const ExportCosts& costs) {
  if (password_scalar_count(password) < kMinExportPasswordLength)
    return std::unexpected(error(TransferError::Kind::PasswordTooShort));

  std::array<std::uint8_t, kExportHeaderSize> header{};
  std::copy(kExportMagic.begin(), kExportMagic.end(), header.begin());
  fill_random(std::span(header).subspan(kSaltAt, kExportSaltSize));
  fill_random(std::span(header).subspan(kNonceAt, kExportNonceSize));
  header[kVersionAt] = has_field_targets(bundle) ? 2 : 1;
  header[kKdfAt] = kKdfArgon2id;
  put_u32(header.data() + kMemoryAt, costs.memory_kib);
  put_u32(header.data() + kPassesAt, costs.passes);
  put_u32(header.data() + kLanesAt, costs.lanes);

  auto derived = derive_export_key(password, ByteView(header).subspan(kSaltAt, kExportSaltSize), costs);
  if (!derived) return std::unexpected(error(TransferError::Kind::Unreadable, derived.error()));
  ExportKey key = *derived;
  KeyWipe wipe{key};
  OPENSSL_cleanse(derived->data(), derived->size());

  std::string text;
  write_bundle_json(bundle, text);
  if (text.size() > kMaxSealedPlaintext) return std::unexpected(error(TransferError::Kind::Unreadable, "sealing failed"));
  // The file in one buffer of its final size: the header, then the JSON sealed into place after it.
  Bytes file(kExportHeaderSize + text.size() + kExportTagSize);
  std::copy(header.begin(), header.end(), file.begin());
  if (!seal(key, ByteView(header).subspan(kNonceAt, kExportNonceSize), header, text, file.data() + kExportHeaderSize))
    return std::unexpected(error(TransferError::Kind::Unreadable, "sealing failed"));
  return file;
}

std::expected<ExportCosts, TransferError> read_export_header(ByteView content) {
  const TransferError not_an_export = error(TransferError::Kind::NotAnExport);
  if (content.size() < kExportHeaderSize || as_text(content.first(kExportMagic.size())) != kExportMagic)
    return std::unexpected(not_an_export);
  const std::uint8_t version = content[kVersionAt];
  // A newer version says so whatever its other fields hold.
  if (version > kNewestVersion) return std::unexpected(error(TransferError::Kind::TooNew));
  if (version == 0 || content[kKdfAt] != kKdfArgon2id) return std::unexpected(not_an_export);
  const ExportCosts costs{get_u32(content, kMemoryAt), get_u32(content, kPassesAt), get_u32(content, kLanesAt)};
  if (costs.memory_kib > kMaxMemoryKib || costs.passes > kMaxPasses || costs.lanes > kMaxLanes)
    return std::unexpected(not_an_export);
  return costs;
}

std::expected<Bundle, TransferError> export_file_open(ByteView content, std::string_view password) {
  QM_ASSIGN_OR_RETURN(const ExportCosts costs, read_export_header(content));
  // Costs the derivation refuses mean a file this version cannot read; its reason is not shown.
  auto derived = derive_export_key(password, content.subspan(kSaltAt, kExportSaltSize), costs);
  if (!derived) return std::unexpected(error(TransferError::Kind::NotAnExport));
  ExportKey key = *derived;
  KeyWipe wipe{key};
  OPENSSL_cleanse(derived->data(), derived->size());

  std::optional<Bytes> plain = export_bundle_decrypt(key, content.subspan(kNonceAt, kExportNonceSize),
                                                     content.subspan(kExportHeaderSize), content.first(kExportHeaderSize));
  if (!plain) return std::unexpected(error(TransferError::Kind::WrongPassword));
  auto bundle = export_bundle_read(*plain);
  OPENSSL_cleanse(plain->data(), plain->size());
  if (!bundle) return std::unexpected(error(TransferError::Kind::Unreadable, bundle.error().text()));
  return std::move(*bundle);
}

}  // namespace qm
